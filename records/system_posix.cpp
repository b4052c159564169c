//===- records/system_posix.cpp - The calls that differ, on POSIX ---------===//
//
// The record layer's file calls on POSIX descriptors, the guard of the
// standard descriptors and the signals a run sets aside.
//
#include "records/console.h"
#include "records/posix_calls.h"
#include "records/system_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <string>
#include <string_view>
#include <utility>

namespace quelbrook::records {
namespace detail {

namespace {
constexpr mode_t NEW_FILE_MODE = 0666;  ///< a new file's mode before the umask
constexpr int MAX_LINK_HOPS = 40;       ///< symbolic links followed before ELOOP
}  // namespace

const std::size_t PATH_BYTES = PATH_MAX;

int open_for_reading(const std::string& path, int& fd) {
  fd = open_retrying(path.c_str(), O_RDONLY);
  return fd < 0 ? errno : 0;
}

int open_for_writing(const std::string& path, int& fd) {
  fd = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, NEW_FILE_MODE);
  return fd < 0 ? errno : 0;
}

int facts_of(int fd, file_facts& facts) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return errno;
  facts.regular = S_ISREG(st.st_mode);
  facts.directory = S_ISDIR(st.st_mode);
  facts.size = static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0));
  return 0;
}

std::int64_t read_some(int fd, void* dst, std::size_t n) { return ::read(fd, dst, n); }

std::int64_t read_some_at(int fd, void* dst, std::size_t n, std::uint64_t offset) {
  return ::pread(fd, dst, n, static_cast<off_t>(offset));
}

std::int64_t write_some(int fd, const void* src, std::size_t n) { return ::write(fd, src, n); }

std::int64_t seek(int fd, std::int64_t offset, int whence) {
  return ::lseek(fd, static_cast<off_t>(offset), whence);
}

int sync_file(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }

int close_file(int fd) { return ::close(fd) == 0 ? 0 : errno; }

void close_quietly(int fd) noexcept {
  if (fd >= 0) ::close(fd);
}

std::string absolute_path(const std::string& path) {
  if (path.front() == '/') return path;
  std::string cwd(PATH_MAX, '\0');
  if (::getcwd(cwd.data(), cwd.size()) == nullptr) return path;
  cwd.resize(std::char_traits<char>::length(cwd.c_str()));
  if (cwd.empty() || cwd.back() != '/') cwd += '/';
  return cwd + path;
}

std::string command_word(std::string_view path) {
  // A POSIX shell: plain when every byte is one the shell takes as it
  // stands, else in single quotes, a quote itself as '\''.
  const bool plain = !path.empty() && path.find_first_not_of(
                                          "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                          "abcdefghijklmnopqrstuvwxyz"
                                          "0123456789/._-+,:@%=") == std::string_view::npos;
  if (plain) return std::string(path);
  std::string s = "'";
  for (const char c : path) {
    if (c == '\'') {
      s += "'\\''";
    } else {
      s += c;
    }
  }
  return s + "'";
}

bool identify_file(const std::string& path, file_id& id) {
  // stat() follows symbolic links: a link is the file it names.
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return false;
  id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

int resolve_links(std::string path, std::string& resolved) {
  for (int hop = 0; hop < MAX_LINK_HOPS; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
      resolved = path;
      return 0;
    }
    std::array<char, PATH_MAX> link{};
    const ssize_t n = ::readlink(path.c_str(), link.data(), link.size() - 1);
    if (n < 0) return errno;
    const std::string to(link.data(), static_cast<std::size_t>(n));
    const auto slash = path.rfind('/');
    if (to.front() == '/' || slash == std::string::npos) {
      path = to;
    } else {
      path.resize(slash + 1);
      path += to;
    }
    if (path.size() >= PATH_MAX) return ENAMETOOLONG;
  }
  return ELOOP;
}

std::string directory_of(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool place_of(const std::string& path, output_place& place) {
  std::string target;
  if (resolve_links(path, target) != 0) return false;
  std::string name = base_of(target);
  if (name.empty() || name == "." || name == "..") return false;
  struct stat st {};
  if (::stat(directory_of(target).c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
  place.folder = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  place.name = std::move(name);
  return true;
}

}  // namespace detail

void guard_standard_streams() noexcept {
  // A descriptor 0, 1 or 2 that is closed would be taken by the first file
  // the run opens, and console lines would land in it.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      (void)::dup2(null, fd);
      ::close(null);
    }
  }
}

void utf8_arguments(int& argc, char**& argv) {
  (void)argc;
  (void)argv;
}

void prepare_process() noexcept {
  guard_standard_streams();
  // A write past a file-size limit or to a closed pipe must fail with a
  // status, so that the run ends with its error report, instead of killing
  // the process by signal.
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace quelbrook::records
