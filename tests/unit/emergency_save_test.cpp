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
