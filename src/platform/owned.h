// Owners of what must be given back on every way out of a function: an
// open descriptor, a stream, a heap block, a temporary file, a hold of the
// termination signals. Each gives its resource back when it goes out of
// scope, unless release() took it first; owners move, never copy. Errors
// of a close that matters (a file just written) are still the caller's:
// it closes by hand on the path that succeeds and checks the result.
#pragma once
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/dos.h"

// A block from malloc, strdup, realpath and the like: freed.
struct FreeBlock {
  void operator()(void* block) const { free(block); }
};
template <typename T>
using HeapBlock = std::unique_ptr<T, FreeBlock>;

// A stream from fopen or dos_fopen: closed with fclose.
struct CloseStream {
  void operator()(FILE* file) const { fclose(file); }
};
using OwnedFile = std::unique_ptr<FILE, CloseStream>;

// An open descriptor: closed (errno is kept, so that a failure's cause
// survives the close on its way out).
class OwnedFd {
 public:
  explicit OwnedFd(int fd = -1) : fd_(fd) {}
  OwnedFd(OwnedFd&& other) noexcept : fd_(other.release()) {}
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    reset(other.release());
    return *this;
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  ~OwnedFd() { reset(); }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) {
    if (fd_ >= 0) {
      int cause = errno;
      ::close(fd_);
      errno = cause;
    }
    fd_ = fd;
  }

 private:
  int fd_;
};

// A file made for a while (the filter's input and output): removed with
// dos_remove when the owner ends, unless keep() was called.
class TempFile {
 public:
  TempFile() = default;
  explicit TempFile(std::string name) : name_(std::move(name)) {}
  TempFile(TempFile&& other) noexcept : name_(std::move(other.name_)) { other.name_.clear(); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    if (!name_.empty()) dos_remove(name_.c_str());
  }
  const char* name() const { return name_.c_str(); }
  void keep() { name_.clear(); }

 private:
  std::string name_;
};

// While a file on the disk is being replaced: a termination signal waits
// until the hold ends (dos_hold_termination). Holds nest.
class TerminationHold {
 public:
  TerminationHold() { dos_hold_termination(1); }
  TerminationHold(const TerminationHold&) = delete;
  TerminationHold& operator=(const TerminationHold&) = delete;
  ~TerminationHold() { dos_hold_termination(0); }
};
