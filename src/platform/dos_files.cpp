// File services a writer needs beyond opening and renaming: committing the
// data to disk, telling devices from plain files, and telling whether two
// names are one file.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/dos.h"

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

int dos_same_file(const char* a, const char* b) {
  struct stat first, second;
  if (stat(dos_host_name(a), &first) != 0) return 0;
  if (stat(dos_host_name(b), &second) != 0) return 0;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}
