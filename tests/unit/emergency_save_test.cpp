// The emergency writer on its own: what it writes for a sound buffer, and
// where it stops on one whose links no longer hold together (as after a
// crash in the middle of an edit).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "colon/colon.h"
#include "files/files.h"
#include "text/utf8.h"
#include "unit/buffer_fixture.h"

namespace {

class EmergencyWriter : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/peltix-emergency-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir = folder;
    old_dir = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    load_lines({"alpha", "beta", "gamma", "delta"});
    free(current_file_name);
    current_file_name = strdup("notes.txt");
    buffer_changed = 1;
  }

  void TearDown() override {
    buffer_changed = 0;
    if (chdir(old_dir) != 0) ADD_FAILURE() << "chdir back";
    free(old_dir);
    std::string remove = "rm -rf '" + dir + "'";
    if (system(remove.c_str()) != 0) ADD_FAILURE() << "cleanup";
  }

  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  static TextLine* line(int n) {  // from 1
    TextLine* l = buf_first.line;
    while (--n > 0) l = l->next;
    return l;
  }

  std::string dir;
  char* old_dir = nullptr;
};

const char* const DAMAGED = " (perhaps not all: the buffer was damaged)\n";

}  // namespace

TEST_F(EmergencyWriter, WritesEveryLineOfASoundBuffer) {
  const char* said = emergency_write();
  ASSERT_NE(said, nullptr);
  EXPECT_STREQ(said, "peltix: unsaved changes written to notes.txt.peltix-save\n");
  EXPECT_EQ(read("notes.txt.peltix-save"), "alpha\r\nbeta\r\ngamma\r\ndelta\r\n");
}

TEST_F(EmergencyWriter, WritesNothingWithoutAChange) {
  buffer_changed = 0;
  EXPECT_EQ(emergency_write(), nullptr);
  EXPECT_EQ(read("notes.txt.peltix-save"), "<missing>");
}

TEST_F(EmergencyWriter, StopsAtALinkThatDoesNotHoldTogether) {
  struct Case {
    const char* what;
    void (*damage)();
    std::string written;
  } cases[] = {
      {"next points past a line", [] { line(2)->next = line(4); }, "alpha\r\nbeta\r\n"},
      {"a null next", [] { line(3)->next = nullptr; }, "alpha\r\nbeta\r\ngamma\r\n"},
      {"a null text", [] { line(2)->text = nullptr; }, "alpha\r\n"},
      // A ring whose links agree both ways and never reach the end.
      {"a ring", [] {
         line(4)->next = line(1);
         line(1)->prev = line(4);
       },
       ""},
  };
  for (const Case& c : cases) {
    load_lines({"alpha", "beta", "gamma", "delta"});
    TextLine* saved[4] = {line(1), line(2), line(3), line(4)};
    TextLine keep[4] = {*saved[0], *saved[1], *saved[2], *saved[3]};
    c.damage();
    const char* said = emergency_write();
    for (int i = 0; i < 4; i++) *saved[i] = keep[i];  // links back, so the buffer can be freed
    ASSERT_NE(said, nullptr) << c.what;
    std::string name = said + strlen("peltix: unsaved changes written to ");
    name = name.substr(0, name.find(' '));
    EXPECT_EQ(said, "peltix: unsaved changes written to " + name + DAMAGED) << c.what;
    std::string bytes = read(name);
    if (c.written.empty()) {
      // The ring is noticed within a few turns: the four lines come out at
      // most a few times over.
      EXPECT_EQ(bytes.substr(0, 26), "alpha\r\nbeta\r\ngamma\r\ndelta\r") << c.what;
      EXPECT_LT(bytes.size(), 200u) << c.what;
    } else {
      EXPECT_EQ(bytes, c.written) << c.what;
    }
  }
}

// The names of the files kept beside a file: whole while they fit, else
// cut at a character's end and marked, with every number on one stem.
TEST(SideFileNames, AlwaysFitAndKeepTheirStart) {
  char out[1024];
  ASSERT_TRUE(side_file_name(out, sizeof out, "sub/", "notes.txt", EMERGENCY_SUFFIX, 0));
  EXPECT_STREQ(out, "sub/notes.txt.peltix-save");
  ASSERT_TRUE(side_file_name(out, sizeof out, "", "notes.txt", NEW_TEXT_SUFFIX, 12));
  EXPECT_STREQ(out, "notes.txt.peltix-new.12");
  EXPECT_FALSE(side_file_name(out, 10, "", "notes.txt", EMERGENCY_SUFFIX, 0));

  std::string accents;  // two bytes a character, the cut falling inside one
  for (int i = 0; i < 67; i++) accents += "\xc3\xa9";
  struct Case {
    std::string base;
    bool cut;
  } cases[] = {
      {std::string(239, 'a'), false},  // 239 + 12 + ".999" = 255
      {std::string(240, 'a'), true},
      {std::string(255, 'a'), true},
      {std::string(121, 'x') + accents, true},
  };
  for (const Case& c : cases) {
    std::string stem;
    for (int n : {0, 1, 999}) {
      ASSERT_TRUE(side_file_name(out, sizeof out, "", c.base.c_str(), EMERGENCY_SUFFIX, n)) << c.base.size();
      std::string name = out;
      EXPECT_LE(name.size(), 255u) << c.base.size() << " " << n;
      std::string this_stem = name.substr(0, name.find(EMERGENCY_SUFFIX));
      if (n == 0) stem = this_stem;
      EXPECT_EQ(this_stem, stem) << c.base.size() << " " << n;
    }
    if (!c.cut) {
      EXPECT_EQ(stem, c.base);
      continue;
    }
    size_t mark = stem.rfind('~');
    ASSERT_NE(mark, std::string::npos) << stem;
    EXPECT_EQ(stem.size() - mark, 9u) << stem;
    EXPECT_EQ(c.base.compare(0, mark, stem, 0, mark), 0) << stem;
    EXPECT_TRUE(utf8_valid(stem.data(), stem.size())) << "cut inside a character";
  }
  // Two long names with the same start get names of their own.
  std::string a(250, 'n'), b(250, 'n');
  b.back() = 'm';
  ASSERT_TRUE(side_file_name(out, sizeof out, "", a.c_str(), EMERGENCY_SUFFIX, 0));
  std::string first = out;
  ASSERT_TRUE(side_file_name(out, sizeof out, "", b.c_str(), EMERGENCY_SUFFIX, 0));
  EXPECT_NE(first, std::string(out));
}
