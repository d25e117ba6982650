// The services a writer stands on, through the library: following links,
// one spelling for one file, exclusive creation, rewriting only the file
// that was looked at, writes and opens that a break stops; and write_file
// keeping a file's owner by rewriting it in place when it must.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "buffer/buffer.h"
#include "colon/colon.h"
#include "console/console.h"
#include "display/display.h"
#include "files/files.h"
#include "platform/dos.h"
#include "platform/pc.h"
#include "unit/buffer_fixture.h"
#include "unit/screen_text.h"

namespace {

// Each test runs in a fresh folder of its own.
class WriteServices : public ::testing::Test {
 protected:
  // The working folder is process-wide, so the old one is saved before the chdir for TearDown to
  // restore. The fault list is read once and then kept, so clearing the variable only takes effect
  // with the pc_fault("") after it.
  void SetUp() override {
    // An array and not a pointer to a literal, because mkdtemp writes the chosen name over the
    // X's.
    char folder[] = "/tmp/peltix-write-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    dir = folder;
    // With a null buffer getcwd allocates the result, which TearDown frees.
    old_dir = getcwd(nullptr, 0);
    ASSERT_EQ(chdir(dir.c_str()), 0);
    unsetenv("PELTIX_FAULTS");
    pc_fault("");
  }

  void TearDown() override {
    // Leaves the folder before deleting it, so that the next test does not start in a working
    // folder that is gone.
    if (chdir(old_dir) != 0) ADD_FAILURE() << "chdir back";
    free(old_dir);
    std::string remove = "rm -rf '" + dir + "'";
    if (system(remove.c_str()) != 0) ADD_FAILURE() << "cleanup";
  }

  static void put(const std::string& name, const std::string& data) {
    std::ofstream(name, std::ios::binary) << data;
  }

  // An absent file gives "<missing>", which keeps it distinct from an empty one, which gives "".
  static std::string get(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    if (!in) return "<missing>";
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::string dir;
  char* old_dir = nullptr;
};

// An interrupted() that says stop at its nth call, counting them.
int polls, stop_at;
// Once it has said stop it goes on saying so, because polls never resets itself: with stop_at 3
// the calls give 0, 0, 1, 1. A test that checks the count sets polls to 0 first.
int stop_after_polls() { return ++polls >= stop_at; }

}  // namespace

TEST_F(WriteServices, LinksAreFollowedToTheFileTheyNameAndLoopsStop) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  put("sub/d", "data");
  ASSERT_EQ(symlink("b", "a"), 0);
  ASSERT_EQ(symlink("sub/c", "b"), 0);
  ASSERT_EQ(symlink("d", "sub/c"), 0);  // relative to its own folder
  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  ASSERT_EQ(symlink("y", "x"), 0);
  ASSERT_EQ(symlink("x", "y"), 0);
  struct Case {
    const char* name;
    const char* target;  // null: no target (a loop)
  } cases[] = {
      {"a", "sub/d"}, {"sub/c", "sub/d"}, {"sub/d", "sub/d"}, {"plain", "plain"},
      {"dangling", "nowhere"}, {"x", nullptr},
  };
  for (const auto& c : cases) {
    errno = 0;
    // From "a" the chain runs a, b, sub/c, and then "d" read relative to sub, giving sub/d. A name
    // with nothing behind it is no error: "plain" comes back as it is and "dangling" gives the
    // missing name. Only the loop gives null.
    const char* target = dos_link_target(c.name);
    if (c.target) {
      EXPECT_STREQ(target, c.target) << c.name;
    } else {
      EXPECT_EQ(target, nullptr) << c.name;
      EXPECT_EQ(errno, ELOOP) << c.name;
    }
  }
}

TEST_F(WriteServices, EveryNameOfOneFileHasOneCanonicalSpelling) {
  ASSERT_EQ(mkdir("sub", 0755), 0);
  put("f", "x");
  ASSERT_EQ(symlink("../f", "sub/link"), 0);
  // The folder's own path may pass through a link, so the expected names are built on its resolved
  // form, while dir + "/f" in the list keeps the unresolved one.
  char* real = realpath(".", nullptr);
  std::string here = real;
  free(real);
  for (const std::string& name : std::vector<std::string>{"f", "./f", "sub/../f", dir + "/f", "sub/link"})
    EXPECT_EQ(dos_canonical_name(name.c_str()), here + "/f") << name;
  EXPECT_EQ(dos_canonical_name("new"), here + "/new");  // not there yet
  // No such file is in sub, though f exists one level up, so the folder part must survive in the
  // result.
  EXPECT_EQ(dos_canonical_name("sub/f"), here + "/sub/f");
}

TEST_F(WriteServices, ANewFileIsMadeOnlyWhereNothingIs) {
  put("target", "mine");
  ASSERT_EQ(symlink("target", "link"), 0);
  ASSERT_EQ(symlink("planted", "dangling"), 0);
  for (const char* name : {"target", "link", "dangling"}) {
    errno = 0;
    EXPECT_EQ(dos_create_new(name, 0600), -1) << name;
    EXPECT_EQ(errno, EEXIST) << name;
  }
  EXPECT_EQ(get("target"), "mine");
  // Creating through the dangling link would have made this file.
  EXPECT_EQ(get("planted"), "<missing>");
  int fd = dos_create_new("fresh", 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dos_close(fd), 0);
  struct stat st;
  ASSERT_EQ(stat("fresh", &st), 0);
  // The usual umasks (022, 077) take no bits from 0600, so the mode can be compared exactly.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The one rename that replaces puts the new file in the name's place, a
// link at the name included (the link goes, what it pointed at stays); a
// second link is made only where no name is.
TEST_F(WriteServices, AReplacementTakesTheNameAndALinkTakesOnlyAFreeOne) {
  put("f", "old");
  put("f.new", "new");
  ASSERT_EQ(dos_replace("f.new", "f"), 0);
  EXPECT_EQ(get("f"), "new");
  EXPECT_EQ(get("f.new"), "<missing>");

  put("victim", "theirs");
  ASSERT_EQ(symlink("victim", "planted"), 0);
  put("g.new", "mine");
  ASSERT_EQ(dos_replace("g.new", "planted"), 0);
  EXPECT_EQ(get("planted"), "mine");
  EXPECT_EQ(get("victim"), "theirs");
  struct stat st;
  ASSERT_EQ(lstat("planted", &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));

  ASSERT_EQ(symlink("nowhere", "dangling"), 0);
  for (const char* taken : {"f", "victim", "dangling"}) {
    errno = 0;
    EXPECT_EQ(dos_link("planted", taken), -1) << taken;
    EXPECT_EQ(errno, EEXIST) << taken;
  }
  EXPECT_EQ(get("f"), "new");
  EXPECT_EQ(get("nowhere"), "<missing>");
  ASSERT_EQ(dos_link("planted", "second"), 0);
  ASSERT_EQ(stat("second", &st), 0);
  EXPECT_EQ(st.st_nlink, 2u);
  EXPECT_EQ(dos_sync_folder("second"), 0);
  EXPECT_EQ(dos_sync_folder("no-such-folder/x"), -1);

  setenv("PELTIX_FAULTS", "rename,link", 1);
  pc_fault("");
  put("h.new", "x");
  EXPECT_EQ(dos_replace("h.new", "f"), -1);
  EXPECT_EQ(dos_link("f", "third"), -1);
  EXPECT_EQ(get("f"), "new");
  EXPECT_EQ(get("third"), "<missing>");
  unsetenv("PELTIX_FAULTS");
  pc_fault("");
}

TEST_F(WriteServices, OnlyTheFileLookedAtIsRewrittenInPlace) {
  put("f", "old");
  DosFileInfo seen;
  ASSERT_EQ(dos_file_info("f", &seen), 0);
  EXPECT_TRUE(seen.exists && seen.regular);
  EXPECT_EQ(seen.size, 3);

  // Another file took its name: it is left alone.
  put("other", "theirs");
  // The name stays but the inode is now another, which is what the open has to notice. The content
  // check below shows that it refuses before emptying anything.
  ASSERT_EQ(rename("other", "f"), 0);
  errno = 0;
  EXPECT_EQ(dos_open_in_place("f", &seen), -1);
  EXPECT_EQ(errno, EBUSY);
  EXPECT_EQ(get("f"), "theirs");

  // A link in its place is never followed.
  ASSERT_EQ(dos_file_info("f", &seen), 0);
  // The file seen describes now lies behind the link, so following the link would reach a file of
  // the right identity. Only refusing the link itself keeps it from being emptied.
  ASSERT_EQ(rename("f", "kept"), 0);
  ASSERT_EQ(symlink("kept", "f"), 0);
  EXPECT_EQ(dos_open_in_place("f", &seen), -1);
  EXPECT_EQ(get("kept"), "theirs");

  // The file itself opens, emptied for the new bytes.
  ASSERT_EQ(dos_file_info("kept", &seen), 0);
  int fd = dos_open_in_place("kept", &seen);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(dos_write_all(fd, "new", 3, stop_after_polls), 0);
  EXPECT_EQ(dos_close(fd), 0);
  EXPECT_EQ(get("kept"), "new");
  DosFileInfo after;
  ASSERT_EQ(dos_file_info("kept", &after), 0);
  // The same inode before and after shows that the bytes went into the old file and not into a
  // replacement.
  EXPECT_EQ(after.inode, seen.inode);
}

TEST_F(WriteServices, AVersionIsItsIdentitySizeAndTime) {
  put("f", "one");
  DosFileInfo first, same, grown, touched;
  ASSERT_EQ(dos_file_info("f", &first), 0);
  ASSERT_EQ(dos_file_info("f", &same), 0);
  EXPECT_TRUE(dos_same_version(&first, &same));
  // Rewriting keeps the inode, and the size goes from 3 to 5, so the difference does not hang on
  // how finely the clock ticks.
  put("f", "three");
  ASSERT_EQ(dos_file_info("f", &grown), 0);
  EXPECT_FALSE(dos_same_version(&first, &grown));
  // The first entry, the access time, is left alone; only the modification time moves, with size
  // and inode unchanged.
  struct timespec times[2] = {{0, UTIME_OMIT}, {1000000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, "f", times, 0), 0);
  ASSERT_EQ(dos_file_info("f", &touched), 0);
  EXPECT_EQ(touched.size, grown.size);
  EXPECT_FALSE(dos_same_version(&grown, &touched));
  DosFileInfo none;
  EXPECT_EQ(dos_file_info("missing", &none), -1);
  EXPECT_FALSE(none.exists);
  EXPECT_FALSE(dos_same_version(&none, &first));
}

TEST_F(WriteServices, APipeThatTakesNoMoreStopsAtABreak) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  // A full pipe now refuses more bytes at once and does not block inside write, which leaves room
  // to poll for a break.
  ASSERT_EQ(fcntl(ends[1], F_SETFL, O_NONBLOCK), 0);
  std::string lots(1 << 20, 'x');  // more than any pipe holds
  polls = 0;
  stop_at = 3;
  errno = 0;
  EXPECT_EQ(dos_write_all(ends[1], lots.data(), lots.size(), stop_after_polls), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(polls, 3);

  // The reader goes away: an error, and the program lives on.
  close(ends[0]);
  errno = 0;
  // Writing to a pipe without a reader raises SIGPIPE, which by default kills the process. polls
  // already stands at its limit, so EPIPE rather than EINTR also shows that the error is not taken
  // for a full pipe.
  EXPECT_EQ(dos_write_all(ends[1], "x", 1, stop_after_polls), -1);
  EXPECT_EQ(errno, EPIPE);
  close(ends[1]);
}

TEST_F(WriteServices, APipeWithNoReaderIsWaitedForUntilABreak) {
  ASSERT_EQ(mkfifo("p", 0600), 0);
  polls = 0;
  stop_at = 4;
  errno = 0;
  EXPECT_EQ(dos_open_device("p", stop_after_polls), -1);
  EXPECT_EQ(errno, EINTR);
  EXPECT_EQ(polls, 4);

  // With a reader it opens at once.
  int reader = open("p", O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  polls = 0;
  // The reader was opened non-blocking because a plain open would wait for a writer that this same
  // thread has yet to open.
  int fd = dos_open_device("p", stop_after_polls);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(polls, 0);
  EXPECT_EQ(dos_write_all(fd, "hi", 2, stop_after_polls), 0);
  char got[4] = {};
  EXPECT_EQ(read(reader, got, sizeof got), 2);
  EXPECT_STREQ(got, "hi");
  close(fd);
  close(reader);
}

TEST_F(WriteServices, FaultsReachTheWritersOpens) {
  put("f", "x");
  DosFileInfo seen;
  ASSERT_EQ(dos_file_info("f", &seen), 0);
  ASSERT_EQ(mkfifo("p", 0600), 0);
  setenv("PELTIX_FAULTS", "open-write", 1);
  pc_fault("");
  EXPECT_EQ(dos_create_new("g", 0600), -1);
  // The file still matches seen, so only the fault can make this open fail; f keeping its "x"
  // shows that it failed before emptying.
  EXPECT_EQ(dos_open_in_place("f", &seen), -1);
  EXPECT_EQ(dos_open_device("p", stop_after_polls), -1);
  unsetenv("PELTIX_FAULTS");
  pc_fault("");
  EXPECT_EQ(get("f"), "x");
  EXPECT_EQ(get("g"), "<missing>");
}

// ---- write_file itself

namespace {

class WriteFile : public WriteServices {
 protected:
  void SetUp() override {
    // The base comes first: it makes the folder and clears the faults. The rest resets globals
    // that would otherwise carry over from earlier tests in the same process.
    WriteServices::SetUp();
    pc_reset(PC_IBM);
    console_init();
    screen_enabled = 0;
    got_interrupt = 0;
    buffer_changed = 0;
    free(current_file_name);
    current_file_name = nullptr;
    remember_edited_file(nullptr, -1);
  }
  static std::string bottom() { return screen_row_text(screen_rows - 1); }
};

}  // namespace

TEST_F(WriteFile, AnOwnerTheWriterCannotGiveIsKeptByWritingInPlace) {
  // Another user writes a file of root's that it may write but could never
  // have made: a new file would be the writer's own.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  const uid_t nobody = 65534;
  // mkdtemp makes the folder 0700. Opened to all, it lets the child create files in it, so folder
  // permissions are not what forces the write in place.
  ASSERT_EQ(chmod(".", 0777), 0);
  put("f", "old\n");
  // Set explicitly because the umask would normally have removed the write bit the child needs.
  ASSERT_EQ(chmod("f", 0666), 0);
  struct stat before;
  ASSERT_EQ(stat("f", &before), 0);
  load_lines({"new", "text"});
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = fork();
  // Only the child gives up root. Its checks could not reach the parent's test result, so it
  // reports by exit status (0 written, 1 not written, 2 no change of user, 3 no report) and sends
  // the message through the pipe. _exit skips the test cleanup, which belongs to the parent.
  if (child == 0) {
    close(report[0]);
    // The group goes first, since after seteuid the process may no longer change it.
    if (setegid(nobody) != 0 || seteuid(nobody) != 0) _exit(2);
    int written = write_file("f", nullptr, nullptr, 1);
    std::string shown = bottom();
    if (write(report[1], shown.data(), shown.size()) < 0) _exit(3);
    _exit(written ? 0 : 1);
  }
  // While the parent held this end open, its read would never see the end of the pipe if the child
  // died without writing.
  close(report[1]);
  char shown[200] = {};
  ssize_t got = read(report[0], shown, sizeof shown - 1);
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(got, 0);
  // Each line end counts as one character: 3 + 1 + 4 + 1 = 9, though the file gets CR LF and holds
  // 11 bytes.
  EXPECT_STREQ(shown, "\"f\" 2 lines, 9 characters");
  EXPECT_EQ(get("f"), "new\r\ntext\r\n");
  struct stat after;
  ASSERT_EQ(stat("f", &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_uid, 0u);
  EXPECT_EQ(after.st_mode & 07777, 0666u);
  EXPECT_EQ(get("f.bak"), "<missing>");
  EXPECT_EQ(get("f.$$$"), "<missing>");
}

TEST_F(WriteFile, WithoutForceOnlyTheEditedFileOrANewOneIsWritten) {
  put("f", "old\n");
  put("g", "theirs\n");
  // On the heap, because the fixture's SetUp frees the name before the next test.
  current_file_name = strdup("f");
  remember_edited_file("f", -1);
  load_lines({"buffer"});
  buffer_changed = 1;
  struct Case {
    const char* name;
    int force;
    int written;
    const char* bottom;
    const char* g;  // g afterwards
  } cases[] = {
      {"g", 0, 0, "Not written: \"g\" already exists (use ! to override)", "theirs\n"},
      {"h", 0, 1, "\"h\" 1 line, 7 characters", "theirs\n"},
      {"g", 1, 1, "\"g\" 1 line, 7 characters", "buffer\r\n"},
  };
  // The rows build on each other: the forced write to g comes last because it destroys the content
  // the earlier rows expect.
  for (const auto& c : cases) {
    EXPECT_EQ(write_file(c.name, nullptr, nullptr, c.force), c.written) << c.name << c.force;
    EXPECT_EQ(bottom(), c.bottom) << c.name << c.force;
    EXPECT_EQ(get("g"), c.g) << c.name << c.force;
    EXPECT_EQ(buffer_changed, 1) << c.name << c.force;  // none of them is the edited file
  }
  // f exists just as g did, but it is the edited file, so no force is needed, and this write
  // clears the changed flag.
  EXPECT_EQ(write_file("f", nullptr, nullptr, 0), 1);
  EXPECT_EQ(get("f"), "buffer\r\n");
  EXPECT_EQ(buffer_changed, 0);
}

TEST_F(WriteServices, ASocketIsNeverWaitedFor) {
  int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  // A relative name keeps the address within the short sun_path; bind creates the socket file in
  // the test's folder.
  strcpy(address.sun_path, "s");
  ASSERT_EQ(bind(listener, (sockaddr*)&address, sizeof address), 0);
  polls = 0;
  stop_at = 1000000;
  errno = 0;
  EXPECT_EQ(dos_open_device("s", stop_after_polls), -1);
  // On Linux a non-blocking open for writing gives ENXIO for a FIFO without a reader too, so the
  // error alone cannot decide whether to wait. The zero polls show that no waiting was tried.
  EXPECT_EQ(errno, ENXIO);
  EXPECT_EQ(polls, 0);
  close(listener);
}

// The filter's input goes only into the file its maker made: when another
// file has taken the name since (removed and made again, or a link put in
// its place), nothing is written, and the other file is untouched.
TEST_F(WriteFile, TheFiltersInputGoesOnlyIntoTheFileThatWasMade) {
  load_lines({"secret", "lines"});
  Position first = buf_first, last = {buf_end.line->prev, 0};
  {
    char name[] = "viXXXXXX";
    DosFileInfo made;
    ASSERT_EQ(dos_make_temp(name, &made), 0);
    EXPECT_EQ(write_temp_file(name, &made, &first, &last), 1);
    EXPECT_EQ(get(name), "secret\nlines\n");
  }
  struct Swap {
    const char* how;
  } swaps[] = {{"remade"}, {"link"}};
  for (const auto& swap : swaps) {
    char name[] = "viXXXXXX";
    DosFileInfo made;
    ASSERT_EQ(dos_make_temp(name, &made), 0);
    ASSERT_EQ(unlink(name), 0);
    if (std::string(swap.how) == "remade") {
      put(name, "another file\n");
    } else {
      put("victim", "another file\n");
      ASSERT_EQ(symlink("victim", name), 0);
    }
    EXPECT_EQ(write_temp_file(name, &made, &first, &last), 0) << swap.how;
    EXPECT_EQ(get(name), "another file\n") << swap.how;
  }
}
