//===- records/posix_calls.h - POSIX calls shared by the buffers ----------===//
//
// Internal to the record layer's POSIX files: opening with retries on EINTR,
// and the parts of a path an output is put in place by.
//
#pragma once

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>
#include <cerrno>
#include <string>

namespace quelbrook::records::detail {

inline int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

/// As open_retrying(), of `path` in the folder open as `folder`.
inline int openat_retrying(int folder, const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::openat(folder, path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

/// The path with its symbolic links followed to the file they name (which
/// need not exist): the links of the last part only, the folders above it
/// are left as they are spelled. 0 or an errno.
[[nodiscard]] int resolve_links(std::string path, std::string& resolved);
/// The folder part of a path ("." when it has none, "/" for the root).
[[nodiscard]] std::string directory_of(const std::string& path);
/// The last part of a path, after its last slash.
[[nodiscard]] std::string base_of(const std::string& path);

}  // namespace quelbrook::records::detail
