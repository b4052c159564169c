//===- records/posix_calls.h - POSIX calls shared by the buffers ----------===//
//
// Internal to the record layer's POSIX files: opening with retries on EINTR.
//
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>

namespace quelbrook::records::detail {

inline int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace quelbrook::records::detail
