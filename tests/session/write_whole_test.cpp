// A write never leaves its file half written or missing: another program
// reading the file while it is written finds the old text or the new, whole;
// an editor killed in the middle of a write leaves the file whole under its
// name (or, for a file rewritten in place, says where the old bytes are);
// a file-size limit is a write error, never an end.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "session/session.h"

namespace {

const char* const NO_WRITE = "No write since last change (use ! to override)";
const char* const PLAIN_CRASH =
    "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:handle_sigill=0";

// The whole file, or "<missing>"; a read error counts as missing.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

bool still_running(pid_t pid) {
  siginfo_t info{};
  return waitid(P_PID, (id_t)pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
}

// "line 1" ... "line n" with the line ends given.
std::string lines(int n, const char* end) {
  std::string text;
  for (int i = 1; i <= n; i++) text += "line " + std::to_string(i) + end;
  return text;
}

// Waits for an event of the mask (IN_CREATE, IN_MODIFY) on the name in the
// watched folder; false when the editor ended first. A file to be made that
// is there already (made before the watch began) counts as made.
bool wait_for_event(int inotify_fd, const std::string& folder, const std::string& name, uint32_t mask, pid_t pid) {
  struct stat st;
  if (mask == IN_CREATE && stat((folder + "/" + name).c_str(), &st) == 0) return true;
  char events[4096] __attribute__((aligned(alignof(inotify_event))));
  for (int waited = 0; waited < 20000 && still_running(pid);) {
    pollfd ready{inotify_fd, POLLIN, 0};
    if (poll(&ready, 1, 10) <= 0) {
      waited += 10;
      continue;
    }
    ssize_t got = read(inotify_fd, events, sizeof events);
    for (ssize_t at = 0; at < got;) {
      const inotify_event* e = (const inotify_event*)(events + at);
      if ((e->mask & mask) && e->len && name == e->name) return true;
      at += (ssize_t)(sizeof(inotify_event) + e->len);
    }
  }
  return false;
}

}  // namespace

// Another program reading the file again and again while the editor writes
// it ten times finds every time one of the texts written, whole.
TEST(WriteWhole, AReaderNeverFindsTheFileMissingOrPartlyWritten) {
  const int count = 120000;  // about 1.5 MB
  const int writes = 10;
  std::map<size_t, std::string> versions;  // by size: each write is a byte shorter
  const std::string top = "abcdefghijklmnopqrst";  // room for every x
  std::string first = top + "\n" + lines(count, "\n");
  versions[first.size()] = first;
  std::string now = top + "\n" + lines(count, "\n");
  for (int w = 1; w <= writes; w++) {
    now.erase(0, 1);
    versions[now.size()] = now;
  }
  std::string keys;
  for (int w = 0; w < writes; w++) keys += "x:w<CR>";
  for (bool linked : {false, true}) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", first}};
    s.keys = linked ? ":!ln -s f link<CR><CR>:e! link<CR>" + keys : keys;
    long reads = 0, missing = 0, partial = 0, changes = 0;
    size_t last_size = first.size();
    s.while_running = [&](pid_t pid) {
      std::string path = s.path("f");
      while (still_running(pid)) {
        std::this_thread::sleep_for(std::chrono::microseconds(200));  // the machine is shared
        std::string got = read_file(path);
        reads++;
        if (got == "<missing>") {
          missing++;
          continue;
        }
        auto v = versions.find(got.size());
        if (v == versions.end() || v->second != got) {
          partial++;
          continue;
        }
        if (got.size() != last_size) changes++;
        last_size = got.size();
      }
    };
    ASSERT_TRUE(s.run());
    EXPECT_EQ(missing, 0) << linked << ": of " << reads << " reads";
    EXPECT_EQ(partial, 0) << linked << ": of " << reads << " reads";
    EXPECT_GT(reads, writes) << linked;
    EXPECT_GT(changes, 0) << linked;  // the reader saw the file change
    EXPECT_TRUE(s.file("f") == now) << linked;
    EXPECT_EQ(s.bottom(), "\"" + std::string(linked ? "link" : "f") + "\" " + std::to_string(count + 1) +
                              " lines, " + std::to_string(now.size()) + " characters")
        << linked;
    EXPECT_FALSE(s.file_exists("f.peltix-new")) << linked;
  }
}

// kill -SEGV in the middle of :w of a large file: the file stays whole
// under its name, the unfinished new file goes, the changes are saved and
// the error stream says all of it. The signal may come too late (the write
// done): every outcome keeps the file whole, and a few tries give one in
// the middle.
TEST(WriteWhole, ACrashInTheMiddleOfAWriteLeavesTheFileWhole) {
  const int count = 400000;  // about 5 MB
  const std::string old_text = lines(count, "\n");
  const std::string new_text = "x" + lines(count, "\n");
  bool in_the_middle = false;
  for (int attempt = 0; attempt < 5 && !in_the_middle; attempt++) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", old_text}};
    s.keys = "ix<Esc>:w<CR>";
    s.may_die = true;
    s.env["ASAN_OPTIONS"] = PLAIN_CRASH;
    bool seen = false;
    int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    s.while_running = [&](pid_t pid) {
      inotify_add_watch(watch, s.dir.c_str(), IN_CREATE);
      seen = wait_for_event(watch, s.dir, "f.peltix-new", IN_CREATE, pid);
      kill(pid, SIGSEGV);
    };
    ASSERT_TRUE(s.run());
    close(watch);
    // (Not seen: the write was over before the watch began.)
    if (seen) {
      EXPECT_EQ(s.killed_by, SIGSEGV);
    }
    std::string on_disk = s.file("f");
    EXPECT_TRUE(on_disk == old_text || on_disk == new_text) << on_disk.size() << " bytes";
    EXPECT_FALSE(s.file_exists("f.peltix-new"));
    if (on_disk != old_text) continue;  // too late: the write was done
    in_the_middle = true;
    EXPECT_TRUE(s.file("f.peltix-save") == new_text) << s.file("f.peltix-save").size() << " bytes";
    EXPECT_EQ(s.err,
              "peltix: f is as it was: the write had not finished\n"
              "peltix: unsaved changes written to f.peltix-save\n");
  }
  EXPECT_TRUE(in_the_middle) << "the signal never came during the write";
}

// The same for a file that must be rewritten in place (a second link): the
// old bytes are in f.peltix-old (copied there before the rewrite or, when
// no copy could be made, written there from memory as the editor ends),
// and the error stream and the next start say so.
TEST(WriteWhole, ACrashInTheMiddleOfARewriteNamesTheOldBytes) {
  const int count = 400000;
  const std::string old_text = lines(count, "\n");
  const std::string new_text = "x" + lines(count, "\n");
  // No copy: the first two files the write would make (beside the file,
  // in the home folder) cannot be made.
  for (const char* faults : {"", "open-write:1,open-write:2"}) {
    bool copied = !*faults;
    bool in_the_middle = false;
    for (int attempt = 0; attempt < 5 && !in_the_middle; attempt++) {
      Session s;
      s.args = {"f"};
      s.files = {{"f", old_text}};
      s.keys = ":!ln f other<CR><CR>ix<Esc>:w<CR>";
      s.env["PELTIX_FAULTS"] = faults;
      s.may_die = true;
      s.env["ASAN_OPTIONS"] = PLAIN_CRASH;
      int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
      ASSERT_GE(watch, 0);
      bool seen = false;
      s.while_running = [&](pid_t pid) {
        inotify_add_watch(watch, s.dir.c_str(), IN_CREATE | IN_MODIFY);
        // The copy is made first, then the file is cut and written.
        seen = (!copied || wait_for_event(watch, s.dir, "f.peltix-old", IN_CREATE, pid)) &&
               wait_for_event(watch, s.dir, "f", IN_MODIFY, pid);
        kill(pid, SIGSEGV);
      };
      ASSERT_TRUE(s.run());
      close(watch);
      // (Not seen: the rewrite was over before the watch began.)
      if (seen) {
        EXPECT_EQ(s.killed_by, SIGSEGV) << faults;
      }
      std::string on_disk = s.file("f");
      if (on_disk == new_text) {
        EXPECT_FALSE(s.file_exists("f.peltix-old")) << faults;
        continue;  // too late
      }
      in_the_middle = true;
      EXPECT_TRUE(s.file("f.peltix-old") == old_text) << faults << ": " << s.file("f.peltix-old").size() << " bytes";
      EXPECT_TRUE(s.file("f.peltix-save") == new_text) << faults << ": " << s.file("f.peltix-save").size() << " bytes";
      EXPECT_EQ(s.err,
                "peltix: the write of f had not finished: its old contents are in f.peltix-old\n"
                "peltix: unsaved changes written to f.peltix-save\n")
          << faults;
    }
    EXPECT_TRUE(in_the_middle) << faults << ": the signal never came during the rewrite";
  }

  Session next;
  next.args = {"f"};
  next.files = {{"f", "cut\n"}, {"f.peltix-old", "old\n"}, {"f.peltix-save", "saved\n"}};
  ASSERT_TRUE(next.run());
  // Both named, tersely: the read message gives them the row.
  EXPECT_EQ(next.bottom(), ".peltix-save: unsaved changes; .peltix-old: the text before an unfinished write");
}

// Under a file-size limit the write fails with the system's cause; the
// file, the buffer and the changed mark stay; the editor goes on. (The
// limit lets the old bytes be written, as a copy or back in place, and
// stops the new ones, which :set cr makes longer by their carriage returns.)
TEST(WriteWhole, AFileSizeLimitIsAWriteError) {
  const std::string old_text = lines(20000, "\n");  // about 240 KB
  // As it is, rewritten in place (a second link), after a new file failed.
  for (const char* setup : {"", ":!ln f other<CR><CR>", ":w! g<CR>"}) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", old_text}};
    s.file_size_limit = (long long)old_text.size() + 10000;
    s.keys = std::string(":set cr<CR>") + setup + "ix<Esc>:w<CR>:q<CR>";
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.killed_by, 0) << setup;
    EXPECT_FALSE(s.exited) << setup;
    EXPECT_TRUE(s.file("f") == old_text) << setup << ": " << s.file("f").size() << " bytes";
    EXPECT_FALSE(s.file_exists("f.peltix-new")) << setup;
    EXPECT_FALSE(s.file_exists("f.peltix-old")) << setup;
    // A new file too large for the limit is never made, not even in part.
    EXPECT_FALSE(s.file_exists("g")) << setup;
    EXPECT_FALSE(s.file_exists("g.peltix-new")) << setup;
    EXPECT_EQ(s.row(0), "xline 1") << setup;
    EXPECT_EQ(s.bottom(), NO_WRITE) << setup;

    Session shown;
    shown.args = {"f"};
    shown.files = {{"f", old_text}};
    shown.file_size_limit = (long long)old_text.size() + 10000;
    shown.keys = std::string(":set cr<CR>") + setup + "ix<Esc>:w<CR>";
    ASSERT_TRUE(shown.run());
    EXPECT_EQ(shown.bottom(), "Write error: \"f\" not written (File too large)") << setup;
  }
}

// A whole unnamed buffer written to a new name is saved (the buffer keeps
// no name); part of it is not.
TEST(WriteWhole, AnUnnamedBufferWrittenWholeIsSaved) {
  struct Case {
    const char* keys;
    bool quits;
    const char* file;
  } cases[] = {
      {"ione<CR>two<Esc>:w new.txt<CR>:q<CR>", true, "one\r\ntwo\r\n"},
      {"ione<CR>two<Esc>:1,$w new.txt<CR>:q<CR>", true, "one\r\ntwo\r\n"},
      {"ione<CR>two<Esc>:1w new.txt<CR>:q<CR>", false, "one\r\n"},
      {"ione<CR>two<Esc>:w new.txt<CR>othree<Esc>:q<CR>", false, "one\r\ntwo\r\n"},
  };
  for (const Case& c : cases) {
    Session s;
    s.keys = c.keys;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.exited, c.quits) << c.keys;
    EXPECT_EQ(s.file("new.txt"), c.file) << c.keys;
    if (!c.quits) {
      EXPECT_EQ(s.bottom(), NO_WRITE) << c.keys;
    }
  }
}

// Whatever allocation fails while the file is opened and read, a write
// over it then says what the read missed, or writes it when the read was
// whole; it never calls the edited file another file.
TEST(WriteWhole, AReadThatRanOutOfMemoryIsNeverAnotherFile) {
  const std::string text = "one\ntwo\n";
  int refused = 0, written = 0;
  for (int n = 1; n <= 40; n++) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", text}};
    s.env = {{"PELTIX_FAULTS", "alloc:" + std::to_string(n)}};
    s.keys = ":w<CR>";
    ASSERT_TRUE(s.run());
    std::string bottom = s.bottom();
    EXPECT_EQ(bottom.find("already exists"), std::string::npos) << n << ": " << bottom;
    if (bottom.find("Not written: \"f\" would lose") == 0) {
      refused++;
      EXPECT_EQ(s.file("f"), text) << n;
    } else if (bottom == "\"f\" 2 lines, 8 characters") {
      written++;
      EXPECT_EQ(s.file("f"), text) << n;
    } else {
      // No memory to start or to write: the file stays as it was.
      EXPECT_EQ(s.file("f"), text) << n << ": " << bottom;
    }
  }
  EXPECT_GT(refused, 0);
  EXPECT_GT(written, 0);
}
