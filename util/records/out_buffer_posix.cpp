//===- util/records/out_buffer_posix.cpp - Atomic outputs on POSIX --------===//
//
// An atomic output's temporary is an unnamed O_TMPFILE in the target's
// directory where the file system has it, linked under a unique name only to
// be renamed over the target; elsewhere a file made by mkostemp. Names of
// temporaries that exist are kept in a fixed table that the handler of
// SIGINT, SIGTERM and SIGHUP can read without allocating: it removes them and
// then lets the signal end the process as it would have.
//
#include "util/records/out_buffer.h"

#include "util/records/in_buffer.h"
#include "util/records/posix_calls.h"
#include "util/records/status.h"
#include "util/records/system_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <random>

namespace quelbrook::records {

using detail::close_quietly;
using detail::open_retrying;

namespace {

constexpr int MAX_LINK_HOPS = 40;         ///< symbolic links followed before ELOOP
constexpr std::size_t TEMP_SLOTS = 16;    ///< named temporaries that can exist at once
constexpr unsigned NEW_FILE_MODE = 0666;  ///< a new file's mode before the umask
constexpr unsigned MODE_BITS = 07777;     ///< the permission bits a temporary takes over
constexpr int NAME_ATTEMPTS = 100;        ///< unique names tried for an unnamed temporary

// The names of the temporaries that exist now, for the signal handler.
std::array<std::array<char, PATH_MAX>, TEMP_SLOTS> temp_names{};
std::array<std::atomic<bool>, TEMP_SLOTS> temp_used{};
std::atomic<bool> handlers_installed{false};

extern "C" void remove_temporaries(int sig) {
  for (std::size_t i = 0; i < TEMP_SLOTS; ++i) {
    if (temp_used[i].load()) ::unlink(temp_names[i].data());
  }
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void install_handlers() {
  if (handlers_installed.exchange(true)) return;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) != 0) continue;
    // A signal the caller chose to ignore stays ignored.
    if (now.sa_handler == SIG_IGN) continue;
    struct sigaction act {};
    act.sa_handler = remove_temporaries;
    sigemptyset(&act.sa_mask);
    (void)::sigaction(sig, &act, nullptr);
  }
}

/// Notes a temporary's name for the signal handler; the slot, or TEMP_SLOTS
/// when the table is full (the name is then only removed by the program).
std::size_t note_temporary(const std::string& name) {
  install_handlers();
  if (name.size() >= PATH_MAX) return TEMP_SLOTS;
  for (std::size_t i = 0; i < TEMP_SLOTS; ++i) {
    if (temp_used[i].load()) continue;
    std::memcpy(temp_names[i].data(), name.c_str(), name.size() + 1);
    temp_used[i].store(true);
    return i;
  }
  return TEMP_SLOTS;
}

void forget_temporary(const std::string& name) noexcept {
  for (std::size_t i = 0; i < TEMP_SLOTS; ++i) {
    if (temp_used[i].load() && name == temp_names[i].data()) temp_used[i].store(false);
  }
}

/// The path with its symbolic links followed to the file they name (which
/// need not exist). 0 or an errno.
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

/// Syncs a directory, so that a rename in it lasts. Failures are not
/// reported: the file itself is safe, and some file systems refuse it.
void sync_directory(const std::string& dir) noexcept {
  const int fd = open_retrying(dir.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return;
  (void)::fsync(fd);
  close_quietly(fd);
}

}  // namespace

int out_buffer::open_atomic(const std::string& path, bool deferred) {
  buf_.resize(detail::BUFFER_BYTES);
  used_ = 0;
  failed_ = 0;
  unnamed_ = finished_ = false;
  not_kept_.clear();
  if (const int e = resolve_links(path, target_); e != 0) {
    why_ = detail::system_text(e);
    return IOSTAT_CANNOT_WRITE;
  }
  struct stat st {};
  const bool exists = ::stat(target_.c_str(), &st) == 0;
  if (exists && S_ISDIR(st.st_mode)) {
    why_ = detail::system_text(EISDIR);
    return IOSTAT_CANNOT_WRITE;
  }
  if (exists && !S_ISREG(st.st_mode)) {
    // A device, a FIFO or a socket is no file to replace: write to it.
    atomic_ = deferred_ = false;
    fd_ = open_retrying(target_.c_str(), O_WRONLY);
    if (fd_ < 0) {
      why_ = detail::system_text(errno);
      return IOSTAT_CANNOT_WRITE;
    }
    return IOSTAT_OK;
  }
  atomic_ = true;
  deferred_ = deferred;
  unsigned mode = 0;
  if (exists) {
    // Refused exactly where a plain open for writing would be refused.
    const int probe = open_retrying(target_.c_str(), O_WRONLY);
    if (probe < 0) {
      why_ = detail::system_text(errno);
      return IOSTAT_CANNOT_WRITE;
    }
    close_quietly(probe);
    mode = static_cast<unsigned>(st.st_mode) & MODE_BITS;
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    mode = NEW_FILE_MODE & ~static_cast<unsigned>(mask);
  }
  dir_ = directory_of(target_);
  if (const int status = open_temporary(mode); status != IOSTAT_OK) return status;
  if (::fchmod(fd_, static_cast<mode_t>(mode)) != 0) {
    why_ = detail::system_text(errno);
    abandon();
    return IOSTAT_CANNOT_WRITE;
  }
  if (exists && (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) &&
      ::fchown(fd_, st.st_uid, st.st_gid) != 0) {
    // Only the owner's group, or nothing, may be kept: say what is lost.
    if (::fchown(fd_, static_cast<uid_t>(-1), st.st_gid) != 0) {
      not_kept_ = "its owner and group";
    } else {
      not_kept_ = "its owner";
    }
    // A set-user or set-group bit is not carried to a file of another owner.
    (void)::fchmod(fd_, static_cast<mode_t>(mode & 0777));
  }
  return IOSTAT_OK;
}

int out_buffer::open_temporary(unsigned mode) {
#ifdef O_TMPFILE
  fd_ = open_retrying(dir_.c_str(), O_TMPFILE | O_WRONLY, static_cast<mode_t>(mode));
  if (fd_ >= 0) {
    unnamed_ = true;
    return IOSTAT_OK;
  }
#endif
  // No unnamed temporaries here: a file of a unique name beside the target.
  temp_ = dir_ + "/." + base_of(target_) + ".XXXXXX";
  if (temp_.size() >= PATH_MAX) {
    why_ = detail::system_text(ENAMETOOLONG);
    return IOSTAT_CANNOT_WRITE;
  }
  std::vector<char> templ(temp_.begin(), temp_.end());
  templ.push_back('\0');
  install_handlers();
  fd_ = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd_ < 0) {
    why_ = detail::system_text(errno);
    temp_.clear();
    return IOSTAT_CANNOT_WRITE;
  }
  temp_.assign(templ.data());
  (void)note_temporary(temp_);
  return IOSTAT_OK;
}

int out_buffer::name_unnamed() {
  // The unnamed temporary is linked under a unique name beside the target,
  // and that name is renamed over the target at once.
  std::random_device device;
  std::mt19937_64 gen(device());
  const std::string proc = "/proc/self/fd/" + std::to_string(fd_);
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%016llx", static_cast<unsigned long long>(gen()));
    const std::string name = dir_ + "/." + base_of(target_) + suffix;
    if (name.size() >= PATH_MAX) return fail(IOSTAT_IO, ENAMETOOLONG);
    (void)note_temporary(name);
    if (::linkat(AT_FDCWD, proc.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_ = name;
      return IOSTAT_OK;
    }
    const int e = errno;
    forget_temporary(name);
    if (e != EEXIST) return fail(IOSTAT_IO, e);
  }
  return fail(IOSTAT_IO, EEXIST);
}

void out_buffer::abandon() noexcept {
  close_quietly(fd_);
  fd_ = -1;
  if (!temp_.empty()) {
    ::unlink(temp_.c_str());
    forget_temporary(temp_);
  }
  temp_.clear();
  used_ = 0;
  finished_ = false;
}

int out_buffer::commit() {
  if (!finished_) return IOSTAT_NOT_OPEN;
  int st = unnamed_ ? name_unnamed() : IOSTAT_OK;
  if (st == IOSTAT_OK && ::rename(temp_.c_str(), target_.c_str()) != 0) {
    st = fail(IOSTAT_IO, errno);
  }
  if (st != IOSTAT_OK) {
    abandon();
    return st;
  }
  forget_temporary(temp_);
  temp_.clear();
  finished_ = false;
  const int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) st = fail(IOSTAT_IO, errno);
  sync_directory(dir_);
  return st;
}

}  // namespace quelbrook::records
