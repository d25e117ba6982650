// The two long options: --help and --version answer on the standard output
// and exit 0 before the screen is touched; every other option keeps the
// usage error.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>

#include "session/session.h"

static const char* const USAGE =
    "usage: peltix [file ...]\n"
    "       peltix -t tag\n"
    "       peltix +[num] file\n"
    "       peltix +/pat  file\n";

// "peltix 3.69b (" [a commit of 7 or more hex digits and a blank]
// a date as 2026-12-18, then ")" and the line end.
static bool is_version_line(const std::string& text) {
  const std::string head = "peltix 3.69b (";
  if (text.rfind(head, 0) != 0 || text.size() < head.size() + 12) return false;
  std::string build = text.substr(head.size(), text.size() - head.size() - 2);
  if (text.substr(text.size() - 2) != ")\n") return false;
  size_t blank = build.find(' ');
  if (blank != std::string::npos) {
    if (blank < 7) return false;
    for (size_t i = 0; i < blank; i++)
      if (!isxdigit((unsigned char)build[i])) return false;
    build = build.substr(blank + 1);
  }
  const char* shape = "dddd-dd-dd";
  if (build.size() != strlen(shape)) return false;
  for (size_t i = 0; i < build.size(); i++)
    if (shape[i] == 'd' ? !isdigit((unsigned char)build[i]) : build[i] != '-') return false;
  return true;
}

TEST(Options, TheVersionLineIsRecognised) {
  EXPECT_TRUE(is_version_line("peltix 3.69b (ec2fb27 2026-12-18)\n"));
  EXPECT_TRUE(is_version_line("peltix 3.69b (2026-12-18)\n"));
  EXPECT_FALSE(is_version_line("peltix 3.69b (ec2f 2026-12-18)\n"));
  EXPECT_FALSE(is_version_line("peltix 3.69b (unknown build)\n"));
  EXPECT_FALSE(is_version_line("peltix 3.69b (2026-12-18)"));
}

static bool screen_untouched(const Session& s) {
  return s.screen() == std::string(s.rows.size() - 1, '\n');
}

TEST(Options, HelpPrintsTheUsageAndASummaryOnTheStandardOutput) {
  Session s;
  s.args = {"--help"};
  s.keys = ":q<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_TRUE(s.exited);
  EXPECT_EQ(s.exit_status, 0);
  EXPECT_EQ(s.err, "");
  EXPECT_EQ(s.out.rfind(USAGE, 0), 0u) << s.out;
  EXPECT_NE(s.out.find("       peltix --help | --version\n"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("set nocr"), std::string::npos) << s.out;
  EXPECT_NE(s.out.find("PELTIX_FIXED_SCREEN"), std::string::npos) << s.out;
  EXPECT_TRUE(screen_untouched(s));
}

TEST(Options, VersionNamesTheReleaseAndTheBuild) {
  Session s;
  s.args = {"--version"};
  s.keys = ":q<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_TRUE(s.exited);
  EXPECT_EQ(s.exit_status, 0);
  EXPECT_EQ(s.err, "");
  // The commit is there when the build was configured in a git checkout.
  EXPECT_TRUE(is_version_line(s.out)) << s.out;
  EXPECT_TRUE(screen_untouched(s));
}

TEST(Options, OnlyTheExactOptionsAsFirstArgumentAnswer) {
  const std::vector<std::vector<std::string>> cases = {
      {"--helpx"}, {"--versions"}, {"-help"}, {"-h"}, {"-v"}, {"--"}, {"--version", "--help"}};
  for (const auto& args : cases) {
    Session s;
    s.args = args;
    s.keys = ":q<CR>";
    ASSERT_TRUE(s.run());
    if (args[0] == "--version") {
      // A later argument is ignored, as for every other form.
      EXPECT_EQ(s.exit_status, 0);
      EXPECT_EQ(s.out.rfind("peltix 3.69b (", 0), 0u) << s.out;
      continue;
    }
    EXPECT_TRUE(s.exited) << args[0];
    EXPECT_EQ(s.exit_status, 1) << args[0];
    EXPECT_EQ(s.err, USAGE) << args[0];
    EXPECT_EQ(s.out, "") << args[0];
    EXPECT_TRUE(screen_untouched(s)) << args[0];
  }
}

TEST(Options, AfterAFileNameTheyAreFileNames) {
  Session s;
  s.args = {"f", "--help"};
  s.files = {{"f", "text\n"}, {"--help", "other\n"}};
  s.keys = ":n<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.err, "2 files to edit\n");
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.row(0), "other");
  EXPECT_FALSE(s.exited);
}
