// The emergency save: a hangup, SIGTERM, SIGQUIT, the end of the terminal's
// input or a crash signal writes a changed buffer to a new file, and never
// touches any file that is there; the editor started on a file with such a
// copy says so.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <vector>
#include <set>
#include <string>

#include "session/session.h"

namespace {

const std::string TEXT = "one\ntwo\n";
const std::string CHANGED = "onehello\ntwo\n";  // after "Ahello<Esc>", as :w would write it

std::string said(const std::string& path) { return "peltix: unsaved changes written to " + path + "\n"; }

// After the editor's own handling a crash signal goes on to what handled it
// before: in a sanitizer build the sanitizer would report it as a crash.
const char* const PLAIN_CRASH = "detect_leaks=0:handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_abort=0:handle_sigill=0";

// A folder of its own, removed with everything in it at the end.
struct TempFolder {
  std::string path;
  TempFolder() {
    char name[] = "/tmp/peltix-home-XXXXXX";
    if (mkdtemp(name)) path = name;
  }
  ~TempFolder() {
    if (!path.empty()) {
      std::string cmd = "rm -rf '" + path + "'";
      if (std::system(cmd.c_str()) != 0) {
      }
    }
  }
  std::string read(const std::string& name) const {
    std::ifstream in(path + "/" + name, std::ios::binary);
    if (!in) return "<missing>";
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
};

std::set<std::string> names_in(const std::string& dir) {
  std::set<std::string> names;
  if (DIR* d = opendir(dir.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n != "." && n != ".." && n[0] != '.') names.insert(n);
    }
    closedir(d);
  }
  return names;
}

int mode_of(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0 ? (int)(st.st_mode & 07777) : -1;
}

}  // namespace

TEST(EmergencySave, EverySignalAndTheEndOfInputSaveTheChanges) {
  struct Case {
    const char* event;
    int exit_status;  // from the dump; -1: ended by the signal, no dump
    int killed_by;
  } cases[] = {
      {"<SIGHUP>", 129, 0},     {"<SIGTERM>", 143, 0},    {"<SIGQUIT>", 131, 0},
      {"<SIGUSR1>", 128 + SIGUSR1, 0}, {"<SIGUSR2>", 128 + SIGUSR2, 0},
      {"<SIGXCPU>", 128 + SIGXCPU, 0}, {"<SIGALRM>", 128 + SIGALRM, 0},
      {"<SIGVTALRM>", 128 + SIGVTALRM, 0}, {"<SIGPROF>", 128 + SIGPROF, 0},
      {"<SIGPWR>", 128 + SIGPWR, 0}, {"<SIGIO>", 128 + SIGIO, 0},
      {"<SIGRTMIN>", 128 + SIGRTMIN, 0},
      {"<EOF>", 1, 0},          {"<SIGSEGV>", -1, SIGSEGV}, {"<SIGBUS>", -1, SIGBUS},
      {"<SIGABRT>", -1, SIGABRT}, {"<SIGFPE>", -1, SIGFPE}, {"<SIGILL>", -1, SIGILL},
      {"<SIGSYS>", -1, SIGSYS},
  };
  for (const Case& c : cases) {
    Session s;
    s.may_die = c.exit_status < 0;
    if (s.may_die) s.env["ASAN_OPTIONS"] = PLAIN_CRASH;
    ASSERT_TRUE(s.edit(TEXT, std::string("Ahello<Esc>") + c.event));
    EXPECT_EQ(s.file("f.peltix-save"), CHANGED) << c.event;
    EXPECT_EQ(mode_of(s.path("f.peltix-save")), 0600) << c.event;
    EXPECT_EQ(s.file("f"), TEXT) << c.event;
    EXPECT_EQ(s.err, said("f.peltix-save")) << c.event;
    EXPECT_EQ(names_in(s.dir), (std::set<std::string>{"f", "f.peltix-save"})) << c.event;
    if (c.exit_status >= 0) {
      EXPECT_TRUE(s.exited) << c.event;
      EXPECT_EQ(s.exit_status, c.exit_status) << c.event;
      EXPECT_EQ(s.process_exit, c.exit_status) << c.event;
    } else {
      EXPECT_EQ(s.killed_by, c.killed_by) << c.event;
    }
  }
}

// A reader gone and a file-size limit are errors of a write, never an end:
// the signals that tell of them are ignored.
TEST(EmergencySave, SigpipeAndSigxfszEndNothing) {
  for (const char* event : {"<SIGPIPE>", "<SIGXFSZ>"}) {
    Session s;
    ASSERT_TRUE(s.edit(TEXT, std::string("Ahello<Esc>") + event + ":q<CR>"));
    EXPECT_FALSE(s.exited) << event;
    EXPECT_EQ(s.bottom(), "No write since last change (use ! to override)") << event;
    EXPECT_EQ(s.err, "") << event;
    EXPECT_EQ(names_in(s.dir), std::set<std::string>{"f"}) << event;
  }
  // A program the editor runs gets them back at their defaults.
  Session child;
  child.keys = ":!grep -E '^Sig(Ign|Cgt)' /proc/self/status >masks<CR><CR>";
  ASSERT_TRUE(child.run());
  std::string masks = child.file("masks");
  ASSERT_NE(masks.find("SigIgn:"), std::string::npos) << masks;
  unsigned long long ignored = std::stoull(masks.substr(masks.find("SigIgn:") + 7), nullptr, 16);
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << masks;
  EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << masks;
}

TEST(EmergencySave, NothingIsWrittenWithoutUnsavedChanges) {
  struct Case {
    const char* keys;
    int exit_status;
  } cases[] = {
      {"<SIGHUP>", 129},
      {"jx<Esc>:w<CR><SIGTERM>", 143},  // the change was written
      {"<EOF>", 1},
  };
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit(TEXT, c.keys));
    EXPECT_EQ(s.err, "") << c.keys;
    EXPECT_EQ(names_in(s.dir), std::set<std::string>{"f"}) << c.keys;
    EXPECT_TRUE(s.exited) << c.keys;
    EXPECT_EQ(s.exit_status, c.exit_status) << c.keys;
  }
  Session crash;
  crash.may_die = true;
  crash.env["ASAN_OPTIONS"] = PLAIN_CRASH;
  ASSERT_TRUE(crash.edit(TEXT, "<SIGSEGV>"));
  EXPECT_EQ(crash.killed_by, SIGSEGV);
  EXPECT_EQ(crash.err, "");
  EXPECT_EQ(names_in(crash.dir), std::set<std::string>{"f"});
}

TEST(EmergencySave, TheLineEndsFollowReturn) {
  struct Case {
    const char* set;
    const char* bytes;
  } cases[] = {{"", "a\n\nb\n"}, {":se return<CR>", "a\r\n\r\nb\r\n"}};
  for (const Case& c : cases) {
    Session s;
    ASSERT_TRUE(s.edit("a\n", std::string(c.set) + "o<CR>b<Esc><SIGHUP>"));
    EXPECT_EQ(s.file("f.peltix-save"), c.bytes) << c.set;
  }
}

// Every existing file stays as it was: the edited one (odd bytes, read-only),
// earlier copies, and a link in the way, which is not followed.
TEST(EmergencySave, ANameThatIsTakenGetsTheNextNumber) {
  const std::string odd = "a\x01\r\n\tb\r\n";
  Session s;
  s.args = {"f"};
  s.files = {{"f", odd}, {"f.peltix-save", "old copy\n"}, {"f.peltix-save.1", "older copy\n"},
             {"victim", "not to be touched\n"}};
  s.keys = "Ax<Esc>:!ln -s victim f.peltix-save.2 && chmod 444 f<CR><CR><SIGHUP>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.err, said("f.peltix-save.3"));
  EXPECT_EQ(s.file("f.peltix-save.3"), "a\x01x\r\n\tb\r\n");
  EXPECT_EQ(s.file("f"), odd);
  EXPECT_EQ(mode_of(s.path("f")), 0444);
  EXPECT_EQ(s.file("f.peltix-save"), "old copy\n");
  EXPECT_EQ(s.file("f.peltix-save.1"), "older copy\n");
  EXPECT_EQ(s.file("victim"), "not to be touched\n");
  struct stat st;
  ASSERT_EQ(lstat(s.path("f.peltix-save.2").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST(EmergencySave, AnUnnamedBufferGetsANameOfItsOwn) {
  Session s;
  s.keys = "ihello<Esc><SIGTERM>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.file("peltix-unnamed.peltix-save"), "hello\r\n");
  EXPECT_EQ(s.err, said("peltix-unnamed.peltix-save"));
  EXPECT_EQ(s.exit_status, 143);
}

// The file's folder taking no new file sends the copy to the home folder.
// A folder removed while the editor ran fails for everyone, root included.
TEST(EmergencySave, TheHomeFolderWhenTheFileFolderIsGone) {
  TempFolder home;
  ASSERT_FALSE(home.path.empty());
  Session s;
  s.env["HOME"] = home.path;
  s.args = {"sub/f"};
  s.files = {{"sub/f", TEXT}};
  s.keys = "Ahello<Esc>:!rm -r sub<CR><CR><SIGHUP>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(home.read("f.peltix-save"), CHANGED);
  EXPECT_EQ(s.err, said(home.path + "/f.peltix-save"));
  EXPECT_EQ(s.exit_status, 129);
}

TEST(EmergencySave, TheHomeFolderWhenTheFileFolderIsReadOnly) {
  TempFolder home, folder;
  ASSERT_FALSE(home.path.empty() || folder.path.empty());
  std::ofstream(folder.path + "/f", std::ios::binary) << TEXT;
  bool mounted = false;
  if (geteuid() == 0) {
    // Permissions do not stop root: a read-only file system does.
    mounted = mount(folder.path.c_str(), folder.path.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
              mount(nullptr, folder.path.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    if (!mounted) {
      umount(folder.path.c_str());
      GTEST_SKIP() << "running as root and no read-only bind mount can be made here";
    }
  } else {
    ASSERT_EQ(chmod(folder.path.c_str(), 0555), 0);
  }
  Session s;
  s.env["HOME"] = home.path;
  s.args = {folder.path + "/f"};
  s.keys = "Ahello<Esc><SIGTERM>";
  ASSERT_TRUE(s.run());
  if (mounted) umount(folder.path.c_str());
  chmod(folder.path.c_str(), 0755);
  EXPECT_EQ(home.read("f.peltix-save"), CHANGED);
  EXPECT_EQ(s.err, said(home.path + "/f.peltix-save"));
  EXPECT_EQ(names_in(folder.path), std::set<std::string>{"f"});
  EXPECT_EQ(folder.read("f"), TEXT);
}

// A copy that cannot be written whole beside the file (the disk is full) is
// removed and written in the home folder instead.
TEST(EmergencySave, AFullDiskSendsTheCopyHome) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a small file system needs root";
  TempFolder home, folder;
  ASSERT_FALSE(home.path.empty() || folder.path.empty());
  if (mount("tmpfs", folder.path.c_str(), "tmpfs", 0, "size=64k") != 0) GTEST_SKIP() << "no tmpfs here";
  std::string text = numbered(2000);  // far more than the room left
  std::ofstream(folder.path + "/f", std::ios::binary) << "short\n";
  {
    std::ofstream filler(folder.path + "/filler", std::ios::binary);
    std::string block(512, 'f');
    while (filler.write(block.data(), (std::streamsize)block.size()) && filler.flush()) {
    }
  }
  Session s;
  s.env["HOME"] = home.path;
  s.args = {folder.path + "/f"};
  s.files = {{"text", text}};
  s.keys = ":r text<CR>Gox<Esc><SIGHUP>";
  ASSERT_TRUE(s.run());
  std::set<std::string> left = names_in(folder.path);
  std::string kept = folder.read("f");
  umount(folder.path.c_str());
  EXPECT_EQ(left, (std::set<std::string>{"f", "filler"}));
  EXPECT_EQ(kept, "short\n");
  EXPECT_EQ(s.err, said(home.path + "/f.peltix-save"));
  std::string expected = "short\n";
  for (int i = 1; i <= 2000; i++) expected += "line " + std::to_string(i) + "\n";
  expected += "x\n";
  EXPECT_TRUE(home.read("f.peltix-save") == expected) << home.read("f.peltix-save").substr(0, 80);
}

TEST(EmergencySave, NowhereToWriteSaysSo) {
  Session s;
  s.env["HOME"] = "/nonexistent/peltix-home";
  s.args = {"sub/f"};
  s.files = {{"sub/f", TEXT}};
  s.keys = "Ahello<Esc>:!rm -r sub<CR><CR><SIGHUP>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.err,
            "peltix: unsaved changes lost: no new file could be written beside the file or in the home "
            "folder\n");
  EXPECT_EQ(s.exit_status, 129);
}

// A signal that arrives while a search runs is acted on at the search's
// next break poll, without waiting for the search to end.
TEST(EmergencySave, ALongOperationStopsAtItsNextPoll) {
  Session s;
  ASSERT_TRUE(s.edit(numbered(3000), "Gox<Esc>gg/nowhere<CR><SIGTERM>"));
  EXPECT_EQ(s.exit_status, 143);
  std::string expected;
  for (int i = 1; i <= 3000; i++) expected += "line " + std::to_string(i) + "\n";
  EXPECT_TRUE(s.file("f.peltix-save") == expected + "x\n") << s.file("f.peltix-save").substr(0, 80);
  // The search never got to say it found nothing.
  EXPECT_EQ(s.bottom().find("Pattern not found"), std::string::npos);
}

// A second signal before the editor got back to a safe point writes from
// inside the handler; the copy and the status are the same.
TEST(EmergencySave, ASecondSignalWritesAtOnce) {
  Session s;
  s.may_die = true;
  ASSERT_TRUE(s.edit(TEXT, "Ahello<Esc><SIGTERM><SIGHUP>"));
  EXPECT_EQ(s.process_exit, 143);
  EXPECT_TRUE(s.rows.empty());  // ended in the handler: no screen dump
  EXPECT_EQ(s.file("f.peltix-save"), CHANGED);
  EXPECT_EQ(s.err, said("f.peltix-save"));
}

TEST(EmergencySave, StartingOnAFileWithASavedCopySaysSo) {
  const std::string counts = "\"f\" 2 lines, 8 characters";
  struct Case {
    std::vector<std::string> saves;  // files there besides f
    const char* machine;
    std::string bottom;
  } cases[] = {
      {{}, "ibm", counts},
      {{"f.peltix-save"}, "ibm", counts + "; f.peltix-save holds unsaved changes"},
      {{"f.peltix-save"}, "ti", counts + "; f.peltix-save holds unsaved changes"},
      {{"f.peltix-save", "f.peltix-save.1", "f.peltix-save.2"}, "ibm",
       counts + "; f.peltix-save.2 holds unsaved changes"},
      {{"f.peltix-save.1"}, "ibm", counts},  // numbered copies follow the first
  };
  for (const Case& c : cases) {
    Session s;
    s.files["f"] = TEXT;
    for (const std::string& name : c.saves) s.files[name] = "saved\n";
    s.args = {"f"};
    s.machine = c.machine;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.bottom(), c.bottom) << c.saves.size() << " " << c.machine;
    EXPECT_EQ(s.row(0), "one");
  }
}

TEST(EmergencySave, TheNoticeFollowsTheReadMessageInTheRoomThereIs) {
  Session fresh;
  fresh.args = {"new.txt"};
  fresh.files = {{"new.txt.peltix-save", "saved\n"}};
  ASSERT_TRUE(fresh.run());
  EXPECT_EQ(fresh.bottom(), "\"new.txt\" [New File]; new.txt.peltix-save holds unsaved changes");

  // Less room: the copy named by its suffix, since the file was just named.
  Session longer;
  longer.args = {"verylong.txt"};
  longer.files = {{"verylong.txt", numbered(300)}, {"verylong.txt.peltix-save", "saved\n"}};
  ASSERT_TRUE(longer.run());
  EXPECT_EQ(longer.bottom(), "\"verylong.txt\" 300 lines, 2592 characters; .peltix-save holds unsaved changes");

  // Still less: the read message keeps its end, the counts, behind "...".
  const std::string folder(60, 'd');
  Session wide;
  wide.args = {folder + "/f"};
  wide.files = {{folder + "/f", TEXT}, {folder + "/f.peltix-save", "saved\n"}};
  ASSERT_TRUE(wide.run());
  EXPECT_EQ(wide.bottom(), "..." + std::string(15, 'd') + "/f\" 2 lines, 8 characters; .peltix-save holds unsaved changes");
  EXPECT_EQ(wide.bottom().size(), 79u);
}

// The notice is an ordinary message: the next message replaces it.
TEST(EmergencySave, TheNoticeGoesWithTheNextMessage) {
  Session s;
  s.args = {"f"};
  s.files = {{"f", TEXT}, {"f.peltix-save", "saved\n"}};
  s.keys = "<C-g>";
  ASSERT_TRUE(s.run());
  EXPECT_EQ(s.bottom().find("peltix-save"), std::string::npos) << s.bottom();
  EXPECT_EQ(s.bottom().substr(0, 3), "\"f\"");
}

// A name too long for NAME.peltix-save is cut, keeps its start and is told
// from another long name with the same start; beside the file and in the
// home folder alike. The next start on the file finds the copy again.
TEST(EmergencySave, ALongNameGetsACopyNameThatFits) {
  const std::string start(230, 'n');
  for (size_t length : {240u, 243u, 250u, 255u}) {
    for (bool home_only : {false, true}) {
      TempFolder home;
      ASSERT_FALSE(home.path.empty());
      std::string name = start + std::string(length - start.size() - 1, 'a') + "b";
      std::string other = start + std::string(length - start.size(), 'c');
      Session s;
      s.env["HOME"] = home.path;
      s.args = {"sub/" + name};
      s.files = {{"sub/" + name, TEXT}, {"sub/" + other, TEXT}};
      s.keys = std::string("Ahello<Esc>") + (home_only ? ":!rm -r sub<CR><CR>" : "") + "<SIGHUP>";
      ASSERT_TRUE(s.run());
      EXPECT_EQ(s.exit_status, 129) << length;
      std::string folder = home_only ? home.path + "/" : s.path("sub/");
      std::set<std::string> made = names_in(folder);
      made.erase(name);
      made.erase(other);
      ASSERT_EQ(made.size(), 1u) << length << " " << home_only << ": " << s.err;
      std::string copy = *made.begin();
      EXPECT_LE(copy.size(), 255u) << length;
      EXPECT_EQ(copy.substr(0, start.size()), start) << length;
      EXPECT_EQ(copy.substr(copy.size() - 12), ".peltix-save") << length;
      std::ifstream in(folder + copy, std::ios::binary);
      EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()), CHANGED);
      EXPECT_EQ(s.err, said((home_only ? home.path + "/" : "sub/") + copy)) << length;
      if (home_only) continue;

      // The other long name gets a copy of its own, and each start finds
      // only its own.
      Session t;
      t.env["HOME"] = home.path;
      t.args = {"sub/" + other};
      t.files = {{"sub/" + other, TEXT}, {"sub/" + copy, "saved\n"}};
      t.keys = "Ax<Esc><SIGHUP>";
      ASSERT_TRUE(t.run());
      std::set<std::string> both = names_in(t.path("sub"));
      EXPECT_EQ(both.size(), 3u) << length;
      EXPECT_EQ(t.file("sub/" + copy), "saved\n") << length;

      Session again;
      again.env["HOME"] = home.path;
      again.args = {"sub/" + name};
      again.files = {{"sub/" + name, TEXT}, {"sub/" + copy, "saved\n"}};
      ASSERT_TRUE(again.run());
      EXPECT_NE(again.bottom().find(".peltix-save holds unsaved changes"), std::string::npos) << again.bottom();
    }
  }
}

// Wherever the copy went, the next start on the file says so: beside it,
// in the home folder, and for an unnamed buffer started without a file.
TEST(EmergencySave, EveryCopyIsAnnouncedWhereverItWent) {
  TempFolder home;
  ASSERT_FALSE(home.path.empty());
  std::ofstream(home.path + "/f.peltix-save", std::ios::binary) << "saved\n";
  std::ofstream(home.path + "/peltix-unnamed.peltix-save", std::ios::binary) << "saved\n";
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> files;
    std::string bottom;
  } cases[] = {
      {{"sub/f"}, {{"sub/f", TEXT}}, "\"sub/f\" 2 lines, 8 characters; ~/f.peltix-save holds unsaved changes"},
      {{}, {}, "Empty Buffer; ~/peltix-unnamed.peltix-save holds unsaved changes"},
      // Two of a kind are named together, the first by its suffix alone.
      {{}, {{"peltix-unnamed.peltix-save", "here\n"}},
       "Empty Buffer; .peltix-save, ~/peltix-unnamed.peltix-save hold unsaved changes"},
  };
  for (const Case& c : cases) {
    Session s;
    s.env["HOME"] = home.path;
    s.args = c.args;
    s.files = c.files;
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.bottom(), c.bottom) << c.bottom;
  }
  // The session's own folder is its home: a copy there is named once.
  Session same;
  same.args = {"f"};
  same.files = {{"f", TEXT}, {"f.peltix-save", "saved\n"}};
  ASSERT_TRUE(same.run());
  EXPECT_EQ(same.bottom(), "\"f\" 2 lines, 8 characters; f.peltix-save holds unsaved changes");
}

// The files a write that did not finish leaves (the editor killed without a
// chance to clean up) are named at the next start with what they hold.
TEST(EmergencySave, ALeftoverOfAnUnfinishedWriteIsNamed) {
  struct Case {
    std::string leftover;
    std::string bottom;
  } cases[] = {
      {"f.peltix-new", "\"f\" 2 lines, 8 characters; f.peltix-new holds the text of an unfinished write"},
      // A shorter read message makes room for the notice's whole text.
      {"f.peltix-old", "...2 lines, 8 characters; .peltix-old holds the text before an unfinished write"},
  };
  for (const Case& c : cases) {
    Session s;
    s.args = {"f"};
    s.files = {{"f", TEXT}, {c.leftover, "part\n"}};
    ASSERT_TRUE(s.run());
    EXPECT_EQ(s.bottom(), c.bottom) << c.leftover;
    EXPECT_EQ(s.file(c.leftover), "part\n") << c.leftover;
  }
}
