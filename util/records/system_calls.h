//===- util/records/system_calls.h - POSIX calls shared by the buffers ----===//
//
// Internal to the record layer: opening with retries on EINTR, and closing
// when nothing can be done about a failure.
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

inline void close_quietly(int fd) noexcept {
  if (fd >= 0) ::close(fd);
}

}  // namespace quelbrook::records::detail
