// Writing on a real POSIX file system: what a file is survives a write
// (links, hard links, mode, owner), nothing is written over text on the
// disk without "!", pipes and devices never hang the editor, and the
// system's own failures (a full device, a full or read-only file system)
// lose no byte. Each case looks at the bytes on the disk, the buffer and
// the message.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "session/session.h"

namespace {

// This is the bottom row after a refused :q. Seeing it proves that the buffer still counts as
// changed.
const char* const NO_WRITE = "No write since last change (use ! to override)";
// Added to a run's keys as a probe of the changed mark: the editor exits if the last write cleared
// the mark, and stays with NO_WRITE on the bottom row if not.
const char* const TRY_QUIT = ":q<CR>";

// A shell command run from the editor, and the key that ends its wait.
std::string shell(const std::string& command) { return ":!" + command + "<CR><CR>"; }

// Uses lstat, so a symbolic link is described itself and not its target. For a name that cannot be
// looked up every field is zero, including st_nlink, which is at least 1 for a file found by name.
struct stat stat_of(const Session& s, const std::string& name) {
  struct stat st {};
  if (lstat(s.path(name).c_str(), &st) != 0) st.st_nlink = 0;
  return st;
}

// readlink puts no terminating NUL after the target, so the string is built from the returned
// length. A name that is missing or is no link gives "<no link>", which matches none of the
// targets used here.
std::string link_of(const Session& s, const std::string& name) {
  char target[4096];
  ssize_t n = readlink(s.path(name).c_str(), target, sizeof target);
  return n < 0 ? "<no link>" : std::string(target, (size_t)n);
}

// The file's contents, waiting up to ten seconds for them to become what
// is expected (a reader in the background writes it).
std::string wait_for_file(const Session& s, const std::string& name, const std::string& expected) {
  // Kept outside the loop so that, on a timeout, the caller's EXPECT_EQ shows what the file really
  // held last.
  std::string got;
  for (int i = 0; i < 200; i++) {
    got = s.file(name);
    if (got == expected) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return got;
}

}  // namespace

// A write that replaced the name "link" would leave a regular file there and the old bytes in the
// target. So each case checks both ends: the link still names its target, and the target has the
// new line. With `backup` set, the copy takes the target's name with .bak for its ending, as in
// sub/real.txt to sub/real.bak.
TEST(WriteHost, ASymbolicLinkIsWrittenThroughAndStaysALink) {
  struct Case {
    const char* target;  // where the link points
    bool keep;           // `backup` set
    const char* backup;  // beside the target, not the link; null: none
  } cases[] = {
      {"real.txt", false, nullptr},
      {"real.txt", true, "real.bak"},
      {"sub/real.txt", true, "sub/real.bak"},
  };
  for (const auto& c : cases) {
    Session s;
    s.files = {{c.target, "old\n"}};
    // The link can only be made once the session has laid out its files, so a shell command makes
    // it and :e then opens it. The new line goes below "old", which gives 4 + 4 = 8 characters
    // with the line ends.
    s.keys = shell(std::string("ln -s ") + c.target + " link") + ":e link<CR>" + (c.keep ? ":se bk<CR>" : "") +
             "onew<Esc>:w<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(link_of(s, "link"), c.target) << c.target;
    EXPECT_EQ(s.file(c.target), "old\nnew\n") << c.target;
    EXPECT_EQ(s.bottom(), "\"link\" 2 lines, 8 characters") << c.target;
    EXPECT_FALSE(s.file_exists("link.bak")) << c.target;
    if (c.backup) {
      EXPECT_EQ(s.file(c.backup), "old\n") << c.target;
    }
    EXPECT_EQ(text_of(s), "old\nnew") << c.target;
  }
  // The write went to the edited file: the changed mark is clear.
  Session q;
  q.files = {{"real.txt", "old\n"}};
  q.keys = shell("ln -s real.txt link") + ":e link<CR>onew<Esc>:w<CR>" + TRY_QUIT;
  ASSERT_TRUE(q.run());
  EXPECT_TRUE(q.exited);
}

// Replacing the file by a rename would give "a" a new inode and leave "b" with the old text. Equal
// inode numbers and a link count still at 2 show that the bytes were rewritten in the file both
// names share.
TEST(WriteHost, AFileWithSeveralLinksIsRewrittenInPlace) {
  for (bool keep : {false, true}) {
    Session s;
    s.args = {"a"};
    s.files = {{"a", "old\n"}};
    // The mode belongs to the inode, so setting it before ln gives both names 4750.
    s.keys = shell("chmod 4750 a; ln a b") + (keep ? ":se bk<CR>" : "") + "onew<Esc>:w<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.file("a"), "old\nnew\n") << keep;
    EXPECT_EQ(s.file("b"), "old\nnew\n") << keep;
    EXPECT_EQ(stat_of(s, "a").st_ino, stat_of(s, "b").st_ino) << keep;
    EXPECT_EQ(stat_of(s, "a").st_nlink, 2u) << keep;
    // On Linux a write by an unprivileged process clears the set-user bit, so finding the full
    // 04750 here means more than that nobody called chmod.
    EXPECT_EQ(stat_of(s, "a").st_mode & 07777, 04750u) << keep;
    EXPECT_EQ(s.bottom(), "\"a\" 2 lines, 8 characters") << keep;
    // The copy of the old bytes made before the rewrite stays only as the backup.
    if (keep) {
      EXPECT_EQ(s.file("a.bak"), "old\n");
      EXPECT_EQ(stat_of(s, "a.bak").st_mode & 07777, 0750u);  // readable as it was, never set-user
    } else {
      EXPECT_FALSE(s.file_exists("a.bak"));
    }
    EXPECT_FALSE(s.file_exists("a.$$$")) << keep;
  }
}

TEST(WriteHost, FaultsInPlaceAndThroughALinkLoseNothing) {
  struct Case {
    const char* faults;
    const char* message;  // how the bottom row starts
  } cases[] = {
      {"write", "Write error: \"a\" not written (Input/output error)"},
      {"write:2", "Write error: \"a\" not written (Input/output error)"},
      {"flush", "Write error: \"a\" not written (Input/output error)"},
      {"commit", "Write error: \"a\" not written (Input/output error)"},
      {"close", "Write error: \"a\" not written (Input/output error)"},
      {"open-write", "Can't open file for writing! \"a\": Permission denied"},
  };
  // In the first setup "a" and "b" are two names of one inode; in the second "a" is a symbolic
  // link to "b". Either way both names reach the same bytes, so damage done through one shows
  // under the other.
  for (const char* setup : {"ln a b", "mv a b; ln -s b a"}) {
    for (const auto& c : cases) {
      Session s;
      s.args = {"a"};
      s.files = {{"a", "old 1\nold 2\n"}};
      // :e! reads "a" again after the shell has rearranged the names. The cursor is then on the
      // first line, so the new line lands between "old 1" and "old 2". `backup` is set, yet a
      // failed write must leave no .bak behind either.
      s.keys = shell(setup) + ":e! a<CR>:se bk<CR>onew<Esc>:w<CR>";
      s.env = {{"PELTIX_FAULTS", c.faults}};
      ASSERT_TRUE(s.run());
      EXPECT_EQ(s.bottom(), c.message) << setup << ": " << c.faults;
      EXPECT_EQ(s.file("a"), "old 1\nold 2\n") << setup << ": " << c.faults;
      EXPECT_EQ(s.file("b"), "old 1\nold 2\n") << setup << ": " << c.faults;
      EXPECT_FALSE(s.file_exists("a.bak") || s.file_exists("b.bak")) << setup << ": " << c.faults;
      EXPECT_FALSE(s.file_exists("a.$$$") || s.file_exists("b.$$$")) << setup << ": " << c.faults;
      // The buffer still holds the edit after the failure, so the user can write it again.
      EXPECT_EQ(text_of(s), "old 1\nnew\nold 2") << setup << ": " << c.faults;
    }
  }
}

TEST(WriteHost, ModeAndOwnerAreKept) {
  // Mode 444 gives nobody write permission, yet a plain :w is expected to succeed and to leave the
  // mode at 444.
  for (const char* mode : {"600", "640", "755", "444", "4755"}) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", "old\n"}};
    s.keys = shell(std::string("chmod ") + mode + " f") + "onew<Esc>:w<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.file("f"), "old\nnew\n") << mode;
    // The same string serves chmod and the check, so it is read in base 8: "640" becomes 0640.
    EXPECT_EQ(stat_of(s, "f").st_mode & 07777, std::stoul(mode, nullptr, 8)) << mode;
  }
  // GTEST_SKIP returns from the test here, after the mode cases have run for every user. A failure
  // recorded in the loop still fails the test.
  if (geteuid() != 0) GTEST_SKIP() << "giving a file to another owner needs root";
  Session s;
  s.args = {"f"};
  s.files = {{"f", "old\n"}};
  s.keys = shell("chown 1234:2345 f; chmod 640 f") + "onew<Esc>:w<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.file("f"), "old\nnew\n");
  struct stat st = stat_of(s, "f");
  EXPECT_EQ(st.st_uid, 1234u);
  EXPECT_EQ(st.st_gid, 2345u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

// The refusal does not depend on different contents: a new time stamp alone, or a copy moved over
// the name, is enough. A deleted file leaves nothing to protect, so a plain :w creates it again.
// The editor's own write must not count as a change on the disk, which "written twice" checks.
TEST(WriteHost, AFileChangedOnDiskIsNotWrittenOver) {
  const std::string refused = "Not written: \"f\" has changed on disk (use ! to override)";
  struct Case {
    const char* what;
    std::string keys;     // after the file was read and changed in the buffer
    const char* on_disk;  // f afterwards
    const char* bottom;   // null: the refusal
    bool quits;           // :q afterwards leaves
    // The x typed first turns "one" into "ne", 3 characters with its line end. Cases that type a
    // second x end with "e" and 2 characters.
    const char* buffer = "ne";
  } cases[] = {
      {"rewritten", shell("echo changed >f") + ":w<CR>", "changed\n", nullptr, false},
      {"only touched", shell("touch -d 2001-01-01 f") + ":w<CR>", "one\n", nullptr, false},
      {"replaced", shell("cp f g; mv g f") + ":w<CR>", "one\n", nullptr, false},
      {"changed after a write", ":w<CR>" + shell("echo changed >f") + "x:w<CR>", "changed\n", nullptr, false,
       "e"},
      {"deleted", shell("rm f") + ":w<CR>", "ne\n", "\"f\" 1 line, 3 characters", true},
      {"written twice", ":w<CR>x:w<CR>", "e\n", "\"f\" 1 line, 2 characters", true, "e"},
      {"forced", shell("echo changed >f") + ":w!<CR>", "ne\n", "\"f\" 1 line, 3 characters", true},
      {"forced by :wq!", shell("echo changed >f") + ":wq!<CR>", "ne\n", nullptr, true},
      {"forced by :x!", shell("echo changed >f") + ":x!<CR>", "ne\n", nullptr, true},
      {"refused by ZZ", shell("echo changed >f") + "ZZ", "changed\n", nullptr, false},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", "one\n"}};
    s.keys = "x" + c.keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.file("f"), c.on_disk) << c.what;
    // Keys such as :wq! leave the editor by themselves, so there is no message or buffer to
    // compare and no need for the :q run below.
    if (s.exited) {
      EXPECT_TRUE(c.quits) << c.what;
      continue;
    }
    EXPECT_EQ(s.bottom(), c.bottom ? c.bottom : refused) << c.what;
    EXPECT_EQ(text_of(s), c.buffer) << c.what;
    // A second session repeats the keys with :q added. In the first run that :q would have
    // replaced the message being checked.
    Session q;
    q.args = {"f"};
    q.files = {{"f", "one\n"}};
    q.keys = "x" + c.keys + TRY_QUIT;
    ASSERT_TRUE(q.run());
    EXPECT_EQ(q.exited, c.quits) << c.what;
  }
}

TEST(WriteHost, OtherFilesAndRangesNeedTheForcedWrite) {
  struct Case {
    const char* keys;     // after x on the first line
    const char* f;        // the edited file afterwards
    const char* g;        // the other file afterwards
    const char* bottom;
    bool quits;           // :q afterwards leaves
  } cases[] = {
      {":w g<CR>", "1\n2\n3\n", "mine\n", "Not written: \"g\" already exists (use ! to override)", false},
      {":w! g<CR>", "1\n2\n3\n", "\n2\n3\n", "\"g\" 3 lines, 5 characters", false},
      {":2,3w g<CR>", "1\n2\n3\n", "mine\n", "Not written: \"g\" already exists (use ! to override)", false},
      {":w new<CR>", "1\n2\n3\n", "mine\n", "\"new\" 3 lines, 5 characters", false},
      {":1w<CR>", "1\n2\n3\n", "mine\n", "Not written: \"f\" would hold only line 1 (use ! to override)", false},
      {":1,2w<CR>", "1\n2\n3\n", "mine\n", "Not written: \"f\" would hold only lines 1-2 (use ! to override)",
       false},
      {":2,3w ./f<CR>", "1\n2\n3\n", "mine\n",
       "Not written: \"./f\" would hold only lines 2-3 (use ! to override)", false},
      {":1,2w!<CR>", "\n2\n", "mine\n", "\"f\" 2 lines, 3 characters", false},
      {":1,$w<CR>", "\n2\n3\n", "mine\n", "\"f\" 3 lines, 5 characters", true},
      {":w ./f<CR>", "\n2\n3\n", "mine\n", "\"./f\" 3 lines, 5 characters", true},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", "1\n2\n3\n"}, {"g", "mine\n"}};
    s.keys = std::string("x") + c.keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.file("f"), c.f) << c.keys;
    EXPECT_EQ(s.file("g"), c.g) << c.keys;
    EXPECT_EQ(s.bottom(), c.bottom) << c.keys;
    EXPECT_EQ(text_of(s), "\n2\n3") << c.keys;
    Session q;
    q.args = {"f"};
    q.files = {{"f", "1\n2\n3\n"}, {"g", "mine\n"}};
    q.keys = std::string("x") + c.keys + TRY_QUIT;
    ASSERT_TRUE(q.run());
    EXPECT_EQ(q.exited, c.quits) << c.keys;
  }
}

TEST(WriteHost, AForcedWriteOverAPartlyReadFileEndsTheRefusal) {
  // The length is passed because the constructor from a bare literal would stop at the NUL: 2 + 1
  // + 2 + 1 + 5 = 11 bytes.
  const std::string original = std::string("kk\0kk\ntail\n", 11);
  Session s;
  ASSERT_TRUE(s.edit(original, ":w<CR>"));
  EXPECT_EQ(s.file("f"), original);
  EXPECT_EQ(s.bottom(), "Not written: \"f\" would lose NUL bytes (use ! to override)");

  Session forced;
  // The read drops the NUL and joins the row to "kkkk". One x and :w! put "kkk" on the disk; after
  // the second x a plain :w passes, since the file no longer holds anything the buffer lacks. "kk"
  // and "tail" make 3 + 5 = 8 characters.
  ASSERT_TRUE(forced.edit(original, "x:w!<CR>x:w<CR>"));
  EXPECT_EQ(forced.file("f"), "kk\ntail\n");
  EXPECT_EQ(forced.bottom(), "\"f\" 2 lines, 8 characters");
}

TEST(WriteHost, AFullDevice) {
  // /dev/full is a Linux device on which every write fails with "No space left on device".
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
  Session s;
  s.keys = "itext<Esc>:w /dev/full<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.bottom(), "Write error: \"/dev/full\" not written (No space left on device)");
  EXPECT_EQ(s.row(0), "text");

  // Through a link, named as the edited file: the link stays.
  Session l;
  // The name is given with :f and not :e, as a read of /dev/full delivers NUL bytes without end.
  l.keys = shell("ln -s /dev/full full") + ":f full<CR>itext<Esc>:w<CR>" + TRY_QUIT;
  ASSERT_TRUE(l.run());
  EXPECT_FALSE(l.exited);
  EXPECT_EQ(l.bottom(), NO_WRITE);
  EXPECT_EQ(link_of(l, "full"), "/dev/full");
  EXPECT_EQ(l.row(0), "text");
}

TEST(WriteHost, APipeWithoutAReaderStopsAtABreak) {
  Session s;
  // Opening a pipe for writing normally blocks until some process opens it for reading. None does
  // here, so the Break key has to end the wait.
  s.keys = shell("mkfifo p") + ":e f<CR>itext<Esc>:w p<CR><Break>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.bottom(), "Interrupt: \"p\" not written");
  EXPECT_EQ(s.row(0), "text");
  // The interrupted write must not have put a regular file in the pipe's place.
  EXPECT_TRUE(S_ISFIFO(stat_of(s, "p").st_mode));

  Session q;
  q.keys = shell("mkfifo p") + ":e f<CR>itext<Esc>:w p<CR><Break>:q<CR>";
  ASSERT_TRUE(q.run());
  EXPECT_FALSE(q.exited);
  EXPECT_EQ(q.bottom(), NO_WRITE);
}

TEST(WriteHost, APipeWithAReaderGetsTheLines) {
  Session s;
  // The reader runs in the background so that the shell command returns before :w p. It collects
  // into out.tmp and renames that when cat has finished, so "out" never appears half written.
  s.keys = shell("mkfifo p; (cat p >out.tmp; mv out.tmp out) &") + "ione<CR>two<Esc>:w p<CR>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.bottom(), "\"p\" 2 lines, 8 characters");
  // This buffer was not read from a file, and its lines go out with CR LF: 10 bytes, though the
  // message counts each line end as one and says 8.
  EXPECT_EQ(wait_for_file(s, "out", "one\r\ntwo\r\n"), "one\r\ntwo\r\n");
}

namespace {

// A small tmpfs of its own, unmounted again however the test ends.
class SmallFileSystem {
 public:
  // Stays empty if no folder could be made, which tells the destructor that there is nothing to
  // remove.
  std::string dir;
  bool mounted = false;

  SmallFileSystem() {
    char folder[] = "/tmp/peltix-fs-XXXXXX";
    if (!mkdtemp(folder)) return;
    dir = folder;
    // Only root may mount, so for other users `mounted` stays false and the tests skip. The 64k
    // limit lets fill() reach the end quickly.
    mounted = geteuid() == 0 && mount("tmpfs", folder, "tmpfs", 0, "size=64k") == 0;
  }
  ~SmallFileSystem() {
    // The unmount comes first: a folder cannot be removed while something is mounted on it, and
    // rmdir needs it empty. The files put there vanish with the tmpfs.
    if (mounted) umount(dir.c_str());
    if (!dir.empty()) rmdir(dir.c_str());
  }
  void put(const std::string& file, const std::string& text) const {
    std::ofstream(dir + "/" + file, std::ios::binary) << text;
  }
  std::string read(const std::string& file) const {
    std::ifstream in(dir + "/" + file, std::ios::binary);
    // Tells an absent file from an empty one, which gives "".
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  void fill() const {
    FILE* filler = fopen((dir + "/filler").c_str(), "wb");
    std::string block(512, 'f');
    // Each block is flushed at once. Otherwise fwrite would report success for bytes still in the
    // stdio buffer, and the lack of space would show only later.
    while (filler && fwrite(block.data(), 1, block.size(), filler) == block.size() && fflush(filler) == 0) {
    }
    if (filler) fclose(filler);
  }
  // A remount changes the flags of the existing mount and keeps its files, so whatever a test
  // needs there must be put in first.
  bool read_only() const { return mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
};

}  // namespace

TEST(WriteHost, AFullFileSystemLosesNoByte) {
  // 3000 bytes fill one page; ten more copies of them cannot fit even in
  // the space the old bytes free when the file is rewritten in place.
  std::string old_text;
  // Ten lines of 30 bytes and ninety of 31 make 3090 bytes, which fit in one 4096-byte page.
  for (int i = 0; i < 100; i++) old_text += "line " + std::to_string(i) + std::string(23, '.') + "\n";
  for (bool linked : {false, true}) {
    SmallFileSystem fs;
    if (!fs.mounted) GTEST_SKIP() << "no tmpfs of our own here (needs root)";
    fs.put("foo.c", old_text);
    if (linked) {
      ASSERT_EQ(link((fs.dir + "/foo.c").c_str(), (fs.dir + "/other").c_str()), 0);
    }
    // Filling comes last, once the file and its second name are in place.
    fs.fill();
    Session s;
    s.args = {fs.dir + "/foo.c"};
    s.keys = "yGG10p1G:w<CR>";
    ASSERT_TRUE(s.run());
    std::string shown = s.bottom();
    EXPECT_EQ(shown.substr(0, 13), "Write error: ") << linked;
    EXPECT_NE(shown.find("not written (No space left on device)"), std::string::npos) << shown;
    EXPECT_EQ(fs.read("foo.c"), old_text) << linked;
    if (linked) {
      EXPECT_EQ(fs.read("other"), old_text);
    }
    EXPECT_EQ(fs.read("foo.bak"), "<missing>") << linked;
    EXPECT_EQ(fs.read("foo.$$$"), "<missing>") << linked;
    EXPECT_EQ(s.row(0), "line 0" + std::string(23, '.')) << linked;
  }
}

TEST(WriteHost, AReadOnlyFileSystemLosesNoByte) {
  SmallFileSystem fs;
  if (!fs.mounted) GTEST_SKIP() << "no tmpfs of our own here (needs root)";
  fs.put("foo.c", "old\n");
  if (!fs.read_only()) GTEST_SKIP() << "the tmpfs cannot be made read-only";
  // The "!" lifts the editor's own refusals but not the system's, so the forced writes fail as the
  // plain one does, also for a name that does not exist yet.
  for (const std::string& keys : std::vector<std::string>{"onew<Esc>:w<CR>", "onew<Esc>:w!<CR>",
                                                         "onew<Esc>:w! " + fs.dir + "/bar.c<CR>"}) {
    Session s;
    s.args = {fs.dir + "/foo.c"};
    s.keys = keys;
    ASSERT_TRUE(s.run());
    std::string shown = s.bottom();
    // The message contains the folder's random name, so only its fixed start (29 characters) and
    // fixed end (23) are compared.
    EXPECT_EQ(shown.substr(0, 29), "Can't open file for writing! ") << keys;
    EXPECT_EQ(shown.substr(shown.size() - 23), ": Read-only file system") << shown;
    EXPECT_EQ(fs.read("foo.c"), "old\n") << keys;
    EXPECT_EQ(fs.read("bar.c"), "<missing>") << keys;
    EXPECT_EQ(text_of(s), "old\nnew") << keys;
  }
}

TEST(WriteHost, AFolderThatTakesNoNewNameRewritesInPlace) {
  // Root may create names in any folder it can reach: only another user
  // meets a folder that refuses them.
  if (geteuid() == 0) GTEST_SKIP() << "root ignores a folder's permissions";
  Session s;
  s.args = {"sub/f"};
  s.files = {{"sub/f", "old\n"}};
  // Without write permission on "sub" neither a temporary file nor a backup can be created there,
  // while the file itself can still be written. The missing backup must not stop the write, even
  // with `backup` set. The last command gives the permission back; without it an ordinary user
  // could not delete sub/f.
  s.keys = shell("chmod 600 sub/f; chmod a-w sub") + ":se bk<CR>onew<Esc>:w<CR>" + shell("chmod u+w sub");
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.file("sub/f"), "old\nnew\n");
  EXPECT_EQ(stat_of(s, "sub/f").st_mode & 07777, 0600u);
  EXPECT_FALSE(s.file_exists("sub/f.bak"));
}

TEST(WriteHost, WhatAReadCouldNotKeepIsNamedAndOnlyAForcedWriteDropsIt) {
  struct Case {
    const char* what;
    std::string text;          // the file
    std::map<std::string, std::string> env;
    const char* lost;          // as the refusal names it
    std::string forced;        // the file after :w!
  } cases[] = {
      {"nulls", std::string("a\0b\n", 4), {}, "NUL bytes", "ab\n"},
      {"text after a Ctrl-Z", "a\n\x1a" "b\n", {}, "the text after a Ctrl-Z", "a\n"},
      {"a file that cannot be read", "secret\n", {{"PELTIX_FAULTS", "open-read:1"}}, "the whole file", "\r\n"},
  };
  for (const auto& c : cases) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", c.text}};
    s.env = c.env;
    // Nothing is edited before this :w, so the refusal rests only on what the read had to leave
    // out.
    s.keys = ":w<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.bottom(), std::string("Not written: \"f\" would lose ") + c.lost + " (use ! to override)") << c.what;
    EXPECT_EQ(s.file("f"), c.text) << c.what;

    Session forced;
    forced.args = {"f"};
    forced.files = {{"f", c.text}};
    forced.env = c.env;
    // The :q shows that the forced write also cleared the changed mark. For the unreadable file
    // the buffer is one empty line, so "\r\n" is what replaces its contents.
    forced.keys = ":w!<CR>:q<CR>";
    ASSERT_TRUE(forced.run());
    EXPECT_TRUE(forced.exited) << c.what;
    EXPECT_EQ(forced.file("f"), c.forced) << c.what;
  }
}

TEST(WriteHost, EveryByteARowCanHoldIsWrittenBackAsItWas) {
  std::string high;
  // The counter is an int because a char could not reach 256. A byte 0x80 cannot start a UTF-8
  // character, so the file is read as single bytes and not as UTF-8.
  for (int b = 128; b < 256; b++) high += (char)b;
  const std::string text = "x" + high + "\n" + high + "\n";
  for (const char* set : {"noreturn", "return"}) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", text}};
    s.keys = std::string(":se ") + set + "<CR>x:w<CR>";
    ASSERT_TRUE(s.run());
    std::string end = std::string(set) == "return" ? "\r\n" : "\n";
    EXPECT_EQ(s.file("f"), high + end + high + end) << set;
    // Each row counts 128 bytes and one line end, 2 * 129 = 258. The number is the same with
    // `return` set, as the added CR is not counted.
    EXPECT_EQ(s.bottom(), "\"f\" 2 lines, 258 characters") << set;
  }
}
