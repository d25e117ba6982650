// Writing files end to end: the bytes written, the messages, the backup
// copy, the attribute kept, and every way a write can fail without losing
// a byte of the file it was to replace.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "session/session.h"

namespace {

const char* const NO_WRITE = "No write since last change (use ! to override)";

// Keys that end a session by asking to quit: when the buffer is still
// marked changed, the refusal is the last thing on the bottom row.
const char* const TRY_QUIT = ":q<CR>";

bool read_only(const Session& s, const std::string& name) {
  struct stat st;
  return stat(s.path(name).c_str(), &st) == 0 && (st.st_mode & 0222) == 0;
}

}  // namespace

TEST(Write, BytesAndMessages) {
  struct Case {
    const char* text;    // typed into an empty buffer
    const char* set;     // parameters set first
    std::string bytes;   // the file written
    const char* counts;  // the end of the message
  } cases[] = {
      {"a<CR>b", "", "a\r\nb\r\n", "2 lines, 4 characters"},
      {"a<CR>b", "noreturn", "a\nb\n", "2 lines, 4 characters"},
      {"", "", "\r\n", "1 line, 1 character"},
      {"", "noreturn", "\n", "1 line, 1 character"},
      {"x", "", "x\r\n", "1 line, 2 characters"},
      {"<xe1><x01>z", "noreturn", "\xe1\x01z\n", "1 line, 4 characters"},  // bytes as stored
  };
  for (const auto& c : cases) {
    Session s;
    s.keys = std::string(":se ") + (*c.set ? c.set : "ts=8") + "<CR>i" + c.text + "<Esc>:w out<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.file("out"), c.bytes) << c.text << " " << c.set;
    EXPECT_EQ(s.bottom(), std::string("\"out\" ") + c.counts) << c.text << " " << c.set;
  }
}

TEST(Write, RangesAreWrittenAndKeepTheChangedMark) {
  // The rest of the buffer is still unsaved: only a whole write to the
  // file being edited clears the mark.
  Session s;
  ASSERT_TRUE(s.edit("1\n2\n3\n4\n", "x:2,3w part<CR>:q<CR>"));
  EXPECT_EQ(s.file("part"), "2\n3\n");
  EXPECT_FALSE(s.exited);
  EXPECT_EQ(s.bottom(), NO_WRITE);
  EXPECT_EQ(s.file("f"), "1\n2\n3\n4\n");
}

TEST(Write, BackupCopies) {
  struct Case {
    const char* name;
    const char* backup;
    int writes;        // each one adds a line
    bool keep;         // `backup` set
    const char* kept;  // what the backup holds afterwards; null: not there
  } cases[] = {
      {"foo.c", "foo.bak", 1, true, "old\n"},
      {"foo.c", "foo.bak", 1, false, nullptr},
      // The second write cannot rename over foo.bak: it keeps the first's old text.
      {"foo.c", "foo.bak", 2, true, "old\n"},
      {"foo.c", "foo.bak", 2, false, nullptr},
      {"notes.old.txt", "notes.bak", 1, true, "old\n"},
      {"readme", "readme.bak", 1, true, "old\n"},
      {"verylongname.text", "verylongname.bak", 1, true, "old\n"},
      // Only the last component gives the backup name: it stays in the folder.
      {"dir.d/main.c", "dir.d/main.bak", 1, true, "old\n"},
      {".profile", ".profile.bak", 1, true, "old\n"},
      {"sub/.config.yaml", "sub/.config.bak", 1, true, "old\n"},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = {c.name};
    s.files = {{c.name, "old\n"}};
    s.keys = c.keep ? ":se bk<CR>" : "";
    std::string expected = "old\n";
    for (int i = 0; i < c.writes; i++) {
      s.keys += "onew<Esc>:w<CR>";
      expected += "new\n";
    }
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.file(c.name), expected) << c.name << " " << c.writes;
    if (c.kept) {
      EXPECT_EQ(s.file(c.backup), c.kept) << c.name << " " << c.writes;
    } else {
      EXPECT_FALSE(s.file_exists(c.backup)) << c.name << " " << c.writes;
    }
    EXPECT_FALSE(s.file_exists("foo.$$$"));
  }
}

TEST(Write, AUsersOwnBackupNameIsNeverTouched) {
  for (const char* keys : {"onew<Esc>:w<CR>", ":se bk<CR>onew<Esc>:w<CR>"}) {
    Session s;
    s.args = {"foo.c"};
    s.files = {{"foo.c", "old\n"}, {"foo.bak", "mine\n"}};
    s.keys = keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.file("foo.c"), "old\nnew\n") << keys;
    EXPECT_EQ(s.file("foo.bak"), "mine\n") << keys;
  }
}

TEST(Write, AReadOnlyFileStaysReadOnly) {
  Session s;
  s.args = {"ro.txt"};
  s.files = {{"ro.txt", "old\n"}};
  s.keys = ":!chmod a-w ro.txt<CR><CR>onew<Esc>:w<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.file("ro.txt"), "old\nnew\n");
  EXPECT_TRUE(read_only(s, "ro.txt"));
  EXPECT_FALSE(s.file_exists("ro.bak"));
}

TEST(Write, NamesWithEnvironmentReferences) {
  Session s;
  s.files = {{"sub/keep", ""}};
  s.env = {{"WHERE", "sub"}};
  s.keys = "itext<Esc>:w $HOME/out.txt<CR>:w $WHERE/x.txt<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.file("out.txt"), "text\r\n");
  EXPECT_EQ(s.file("sub/x.txt"), "text\r\n");
  EXPECT_EQ(s.bottom(), "\"sub/x.txt\" 1 line, 5 characters");
}

TEST(Write, WithoutAnyRenameTheFileIsRewrittenInPlace) {
  for (const char* keys : {"onew<Esc>:w<CR>", ":se bk<CR>onew<Esc>:w<CR>"}) {
    Session s;
    s.args = {"foo.c"};
    s.files = {{"foo.c", "old\n"}};
    s.env = {{"PELTIX_FAULTS", "rename"}};
    s.keys = keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.file("foo.c"), "old\nnew\n") << keys;
    EXPECT_FALSE(s.file_exists("foo.bak")) << keys;
    EXPECT_EQ(s.bottom(), "\"foo.c\" 2 lines, 8 characters") << keys;
  }
}

TEST(Write, DevicesAndFoldersAreNeverMoved) {
  // A link to the null device stands for a device such as NUL.
  Session s;
  s.keys = ":!ln -s /dev/null nul<CR><CR>itext<Esc>:w nul<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.bottom(), "\"nul\" 1 line, 5 characters");
  struct stat st;
  ASSERT_EQ(lstat(s.path("nul").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_FALSE(s.file_exists("nul.bak"));

  Session d;
  d.files = {{"sub/keep", "kept\n"}};
  d.keys = "itext<Esc>:w sub<CR>";
  ASSERT_TRUE(d.run());
  EXPECT_EQ(d.bottom(), "Can't open file for writing! \"sub\": Is a directory");
  EXPECT_EQ(d.file("sub/keep"), "kept\n");
  EXPECT_FALSE(d.file_exists("sub.bak"));
}

TEST(Write, FaultsLoseNoByteOfTheOldFile) {
  struct Case {
    const char* faults;
    const char* message;  // how the bottom row starts after the write
    bool keep = false;    // `backup` set
  } cases[] = {
      {"write", "Write error: \"foo.c\" not written"},
      {"write:2", "Write error: \"foo.c\" not written"},
      {"write:3", "Write error: \"foo.c\" not written", true},
      {"flush", "Write error: \"foo.c\" not written"},
      {"commit", "Write error: \"foo.c\" not written"},
      {"close", "Write error: \"foo.c\" not written"},
      // Emulating a read-only folder: nothing can be created or renamed.
      {"open-write,rename", "Can't open file for writing!"},
      {"open-write", "Can't open file for writing!"},
      // No rename at all: the file is rewritten in place from a copy in memory.
      {"rename,write:1", "Write error: \"foo.c\" not written"},
      {"rename,close", "Write error: \"foo.c\" not written", true},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = {"foo.c"};
    s.files = {{"foo.c", "old 1\nold 2\nold 3\n"}};
    s.env = {{"PELTIX_FAULTS", c.faults}};
    s.keys = std::string(c.keep ? ":se bk<CR>" : "") + "onew<Esc>:w<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.bottom().substr(0, strlen(c.message)), c.message) << c.faults;
    EXPECT_EQ(s.file("foo.c"), "old 1\nold 2\nold 3\n") << c.faults;
    EXPECT_FALSE(s.file_exists("foo.bak")) << c.faults;
    EXPECT_FALSE(s.file_exists("foo.$$$")) << c.faults;

    // Still marked changed: quitting is refused.
    Session q;
    q.args = {"foo.c"};
    q.files = {{"foo.c", "old 1\nold 2\nold 3\n"}};
    q.env = {{"PELTIX_FAULTS", c.faults}};
    q.keys = std::string("onew<Esc>:w<CR>") + TRY_QUIT;
    ASSERT_TRUE(q.run());
    EXPECT_FALSE(q.exited) << c.faults;
    EXPECT_EQ(q.bottom(), NO_WRITE) << c.faults;
  }
}

TEST(Write, FaultsBesideAnExistingBackup) {
  for (const char* faults : {"write", "close", "rename,write:1"}) {
    Session s;
    s.args = {"foo.c"};
    s.files = {{"foo.c", "old\n"}, {"foo.bak", "mine\n"}};
    s.env = {{"PELTIX_FAULTS", faults}};
    s.keys = "onew<Esc>:w<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.file("foo.c"), "old\n") << faults;
    EXPECT_EQ(s.file("foo.bak"), "mine\n") << faults;
    EXPECT_FALSE(s.file_exists("foo.$$$")) << faults;
  }
}

TEST(Write, AnOldFileThatCannotBePutBackIsNamed) {
  // Replaced by a rename, the old file never leaves its name: a failure
  // after the first step finds it there whole.
  for (const char* faults : {"write,rename:2", "close,rename:2", "rename,write"}) {
    Session s;
    s.args = {"foo.c"};
    s.files = {{"foo.c", "old\n"}};
    s.env = {{"PELTIX_FAULTS", faults}};
    s.keys = ":se bk<CR>onew<Esc>:w<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.bottom().substr(0, 31), "Write error: \"foo.c\" not writte") << faults;
    EXPECT_EQ(s.bottom().find("old file is"), std::string::npos) << faults;
    EXPECT_EQ(s.file("foo.c"), "old\n") << faults;
    EXPECT_FALSE(s.file_exists("foo.bak")) << faults;
    EXPECT_FALSE(s.file_exists("foo.c.peltix-new")) << faults;
  }
  // Rewritten in place (a second link), the bytes cannot be written back:
  // the message names the copy made before the rewrite.
  // (The third open for writing: the copy, the rewrite, the way back.)
  Session s;
  s.args = {"f"};
  s.files = {{"f", "old\n"}};
  s.env = {{"PELTIX_FAULTS", "write,open-write:3"}};
  s.keys = ":!ln f other<CR><CR>onew<Esc>:w<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.bottom(), "Write error: \"f\" not written (Input/output error); old file is f.peltix-old");
  EXPECT_EQ(s.file("f.peltix-old"), "old\n");
}

TEST(Write, ANewFileThatFailsLeavesNothing) {
  Session s;
  s.env = {{"PELTIX_FAULTS", "write"}};
  s.keys = "itext<Esc>:w new.txt<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.bottom(), "Write error: \"new.txt\" not written (Input/output error)");
  EXPECT_FALSE(s.file_exists("new.txt"));
}

// A tmpfs of 64 KiB, filled up but for the file given; unmounted again
// however the test ends.
class FullFileSystem {
 public:
  std::string dir;
  bool mounted = false;

  FullFileSystem(const std::string& file, const std::string& text) {
    char folder[] = "/tmp/peltix-full-XXXXXX";
    if (!mkdtemp(folder)) return;
    dir = folder;
    mounted = mount("tmpfs", folder, "tmpfs", 0, "size=64k") == 0;
    if (!mounted) return;
    std::ofstream(dir + "/" + file, std::ios::binary) << text;
    FILE* filler = fopen((dir + "/filler").c_str(), "wb");
    std::string block(512, 'f');
    while (filler && fwrite(block.data(), 1, block.size(), filler) == block.size() && fflush(filler) == 0) {
    }
    if (filler) fclose(filler);
  }
  ~FullFileSystem() {
    if (mounted) umount(dir.c_str());
    if (!dir.empty()) rmdir(dir.c_str());
  }
  std::string read(const std::string& file) const {
    std::ifstream in(dir + "/" + file, std::ios::binary);
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

TEST(Write, AFullFileSystem) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  const std::string old_text = "old 1\nold 2\n";
  FullFileSystem full("foo.c", old_text);
  if (!full.mounted) GTEST_SKIP() << "no tmpfs here";
  for (const char* set : {"nobk", "bk"}) {
    Session s;
    s.args = {full.dir + "/foo.c"};
    s.keys = std::string(":se ") + set + "<CR>onew<Esc>:w<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.bottom().substr(0, 12), "Write error:") << set;
    EXPECT_EQ(full.read("foo.c"), old_text) << set;
    EXPECT_EQ(full.read("foo.bak"), "<missing>") << set;

    Session q;
    q.args = {full.dir + "/foo.c"};
    q.keys = std::string(":se ") + set + "<CR>onew<Esc>:w<CR>" + TRY_QUIT;
    ASSERT_TRUE(q.run());
    EXPECT_FALSE(q.exited) << set;
    EXPECT_EQ(q.bottom(), NO_WRITE) << set;
  }
}

TEST(Write, NoOtherSpellingWritesOverAFileReadInPart) {
  // The NUL cannot be kept; every name of the same file is refused.
  const std::string original = std::string("kk\0kk\ntail line\n", 16);
  for (const std::string command : {":w ./f<CR>", ":w $HOME/f<CR>", ":w ./link<CR>"}) {
    Session s;
    ASSERT_TRUE(s.edit(original, "<Esc>:!ln -s f link<CR><CR>x" + command));
    EXPECT_EQ(s.file("f"), original) << command;
    EXPECT_NE(s.bottom().find("would lose NUL bytes (use ! to override)"), std::string::npos)
        << command << ": " << s.bottom();
  }
}

TEST(Write, NamesAreWrittenAsGiven) {
  // No name is shortened: each write makes the file it names, and the
  // message names that file; look-alike short names are never touched.
  struct Case {
    const char* command;
    const char* written;
  } cases[] = {
      {":w %.bak<CR>", "notes.txt.bak"},
      {":w notes.txt.orig<CR>", "notes.txt.orig"},
      {":w report-final.txt<CR>", "report-final.txt"},
      {":w CMakeLists.txt<CR>", "CMakeLists.txt"},
      {":w readme<CR>", "readme"},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = {"notes.txt"};
    s.files = {{"notes.txt", "original\n"}, {"report-f.txt", "report\n"}, {"notes.bak", "b\n"}};
    s.keys = c.command;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.file(c.written), "original\n") << c.command;
    EXPECT_EQ(s.bottom(), std::string("\"") + c.written + "\" 1 line, 9 characters") << c.command;
    EXPECT_EQ(s.file("notes.txt"), "original\n") << c.command;
    EXPECT_EQ(s.file("report-f.txt"), "report\n") << c.command;
    EXPECT_EQ(s.file("notes.bak"), "b\n") << c.command;
    EXPECT_FALSE(s.file_exists("readme.")) << c.command;
  }
}
