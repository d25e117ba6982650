// File services a writer needs beyond opening and renaming: committing the
// data to disk, telling devices from plain files and one file from another,
// following links, creating files exclusively, keeping a file's mode and
// owner, and writes that a break can stop.
//
// Invariants:
//  1. A file is created only with O_CREAT|O_EXCL|O_NOFOLLOW: never through
//     a link, never over a file that appeared meanwhile.
//  2. A file rewritten in place is opened without following a link and
//     only when it is still the file that was looked at (device and inode).
//  3. No write can block for ever: devices and pipes are written without
//     blocking, and every wait asks the caller's interrupted() in turn.
//  4. SIGPIPE never ends the editor: a reader that went away is EPIPE.
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/dos.h"
#include "platform/host.h"
#include "platform/owned.h"

namespace {

// How long one wait for a pipe or device lasts before the break flag is
// looked at again.
constexpr int WAIT_MS = 50;
// As the system's own limit on links followed in one name.
constexpr int MAX_LINKS = 40;

void fill_info(const struct stat& st, DosFileInfo* info) {
  info->exists = 1;
  info->regular = S_ISREG(st.st_mode);
  info->device = (unsigned long long)st.st_dev;
  info->inode = (unsigned long long)st.st_ino;
  info->size = (long long)st.st_size;
  info->mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  info->links = (unsigned)st.st_nlink;
  info->uid = (unsigned)st.st_uid;
  info->gid = (unsigned)st.st_gid;
  info->mode = (unsigned)(st.st_mode & 07777);
}

}  // namespace

bool dos_wait_ready(int fd, int events, int* waits) {
  struct pollfd p = {fd, (short)events, 0};
  if (poll(&p, 1, *waits ? WAIT_MS : 0) > 0) return true;
  if ((*waits)++ == 0 && host) host->present();
  return false;
}

namespace {

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// Runs with SIGPIPE ignored, so that writing to a pipe whose reader has
// gone gives EPIPE instead of ending the program.
class PipeSignalIgnored {
 public:
  PipeSignalIgnored() {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    sigaction(SIGPIPE, &ignore, &old_);
  }
  ~PipeSignalIgnored() { sigaction(SIGPIPE, &old_, nullptr); }

 private:
  struct sigaction old_ {};
};

}  // namespace

int dos_commit_file(FILE* file) {
  if (pc_fault("flush") || fflush(file) != 0) return -1;
  if (pc_fault("commit")) return -1;
  // EINVAL: a device or pipe, which has nothing to put on a disk.
  if (fsync(fileno(file)) != 0 && errno != EINVAL) return -1;
  return 0;
}

int dos_is_device(const char* name) {
  struct stat st;
  if (stat(dos_host_name(name), &st) != 0) return 0;
  return !S_ISREG(st.st_mode);
}

// ---- what a file is

int dos_file_info(const char* name, DosFileInfo* info) {
  *info = {};
  struct stat st;
  if (stat(dos_host_name(name), &st) != 0) return -1;
  fill_info(st, info);
  return 0;
}

int dos_open_file_info(int fd, DosFileInfo* info) {
  *info = {};
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  fill_info(st, info);
  return 0;
}

int dos_same_version(const DosFileInfo* a, const DosFileInfo* b) {
  return a->exists == b->exists && a->device == b->device && a->inode == b->inode &&
         a->size == b->size && a->mtime_ns == b->mtime_ns;
}

const char* dos_link_target(const char* name) {
  static std::string path;
  path = dos_host_name(name);
  for (int hops = 0;; hops++) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path.c_str();
    if (hops == MAX_LINKS) {
      errno = ELOOP;
      return nullptr;
    }
    std::string points(PATH_MAX, '\0');
    ssize_t length = readlink(path.c_str(), points.data(), points.size());
    if (length < 0) return nullptr;
    points.resize((size_t)length);
    if (!points.empty() && points[0] != '/' && path.find('/') != std::string::npos)
      points = folder_of(path) + "/" + points;
    path = points;
  }
}

const char* dos_canonical_name(const char* name) {
  static std::string canonical;
  const char* target = dos_link_target(name);
  std::string path = target ? target : dos_host_name(name);
  size_t slash = path.rfind('/');
  std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
  HeapBlock<char> folder(realpath(folder_of(path).c_str(), nullptr));
  if (!folder || last.empty() || last == "." || last == "..") {
    HeapBlock<char> whole(realpath(path.c_str(), nullptr));
    canonical = whole ? whole.get() : path;
    return canonical.c_str();
  }
  canonical = folder.get();
  if (canonical != "/") canonical += "/";
  canonical += last;
  return canonical.c_str();
}

int dos_may_keep_owner(const DosFileInfo* info) {
  uid_t me = geteuid();
  if (me == 0) return 1;
  if (info->uid != me) return 0;
  if (info->gid == getegid()) return 1;
  int count = getgroups(0, nullptr);
  std::vector<gid_t> groups(count > 0 ? (size_t)count : 0);
  if (count > 0) count = getgroups(count, groups.data());
  for (int i = 0; i < count; i++)
    if (groups[i] == info->gid) return 1;
  return 0;
}

// ---- opening

int dos_create_new(const char* name, unsigned mode) {
  if (pc_fault("open-write")) {
    errno = EACCES;
    return -1;
  }
  return open(dos_host_name(name), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode_t)mode);
}

int dos_create_new_noted(const char* name, unsigned mode, void (*created)(const char* name, void* context),
                         void* context) {
  sigset_t all, before;
  sigfillset(&all);
  sigprocmask(SIG_BLOCK, &all, &before);
  int fd = dos_create_new(name, mode);
  int saved = errno;
  if (fd >= 0) created(name, context);
  sigprocmask(SIG_SETMASK, &before, nullptr);
  errno = saved;
  return fd;
}

int dos_open_made(const char* name, const DosFileInfo* made) {
  if (pc_fault("open-write")) {
    errno = EACCES;
    return -1;
  }
  int fd = open(dos_host_name(name), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return -1;
  DosFileInfo now;
  if (dos_open_file_info(fd, &now) != 0 || !now.regular || !dos_same_version(&now, made) ||
      now.uid != made->uid || now.mode != made->mode || now.links != 1) {
    close(fd);
    errno = EBUSY;  // another file took its place
    return -1;
  }
  return fd;
}

int dos_open_in_place(const char* name, const DosFileInfo* expected) {
  if (pc_fault("open-write")) {
    errno = EACCES;
    return -1;
  }
  OwnedFd fd(open(dos_host_name(name), O_WRONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) return -1;
  struct stat st;
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || (unsigned long long)st.st_dev != expected->device ||
      (unsigned long long)st.st_ino != expected->inode) {
    errno = EBUSY;  // another file took its place
    return -1;
  }
  if (ftruncate(fd.get(), 0) != 0) return -1;  // (the close keeps the cause)
  return fd.release();
}

int dos_open_device(const char* name, int (*interrupted)()) {
  if (pc_fault("open-write")) {
    errno = EACCES;
    return -1;
  }
  for (int waits = 0;;) {
    int fd = open(dos_host_name(name), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0 || errno != ENXIO) return fd;
    // A pipe that nobody reads yet is waited for; a socket never opens.
    struct stat st;
    if (stat(dos_host_name(name), &st) != 0 || !S_ISFIFO(st.st_mode)) {
      errno = ENXIO;
      return -1;
    }
    if (interrupted()) {
      errno = EINTR;
      return -1;
    }
    dos_wait_ready(-1, 0, &waits);
  }
}

// ---- keeping what the file was

int dos_keep_mode(int fd, const DosFileInfo* info) { return fchmod(fd, (mode_t)info->mode); }

int dos_keep_owner(int fd, const DosFileInfo* info) {
  struct stat st;
  if (fstat(fd, &st) != 0) return -1;
  if (st.st_uid == info->uid && st.st_gid == info->gid) return 0;
  if (fchown(fd, (uid_t)info->uid, (gid_t)info->gid) != 0) return -1;
  // A change of owner may clear the set-id bits: give them back.
  return fchmod(fd, (mode_t)info->mode);
}

// ---- writing

int dos_write_all(int fd, const char* data, unsigned long length, int (*interrupted)()) {
  PipeSignalIgnored pipe_signal;
  int waits = 0;
  while (length > 0) {
    ssize_t wrote = write(fd, data, length);
    if (wrote > 0) {
      data += wrote;
      length -= (unsigned long)wrote;
      continue;
    }
    if (wrote < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) return -1;
    if (interrupted()) {
      errno = EINTR;
      return -1;
    }
    dos_wait_ready(fd, POLLOUT, &waits);
  }
  return 0;
}

int dos_commit_fd(int fd) {
  // EINVAL: a device or pipe, which has nothing to put on a disk.
  if (fsync(fd) != 0 && errno != EINVAL) return -1;
  return 0;
}

int dos_close(int fd) { return close(fd) == 0 ? 0 : -1; }

// ---- names

// A service on two names, failing as told when its fault is injected.
static int on_two_names(const char* fault, int (*service)(const char*, const char*), const char* from,
                        const char* to) {
  if (pc_fault(fault)) {
    errno = EPERM;
    return -1;
  }
  std::string source = dos_host_name(from);
  return service(source.c_str(), dos_host_name(to)) == 0 ? 0 : -1;
}

int dos_replace(const char* from, const char* to) { return on_two_names("rename", rename, from, to); }

// (link() never follows a link at the source, as linkat() without flags.)
int dos_link(const char* from, const char* to) { return on_two_names("link", link, from, to); }

int dos_sync_folder(const char* name) {
  int fd = open(folder_of(dos_host_name(name)).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return -1;
  // EINVAL: a file system that keeps nothing to sync.
  int ok = fsync(fd) == 0 || errno == EINVAL;
  close(fd);
  return ok ? 0 : -1;
}
