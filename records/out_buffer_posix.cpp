//===- records/out_buffer_posix.cpp - Atomic outputs on POSIX -------------===//
//
// An atomic output's temporary is an unnamed O_TMPFILE in the target's
// directory where the file system has it, linked under a unique name (through
// its descriptor's entry in /proc/self/fd) only to be renamed over the
// target; elsewhere a file made by mkostemp. Where that link fails (no /proc
// mounted, as in many chroots and containers, or a system that refuses it),
// the finished temporary is copied into a file made by mkostemp, with its
// mode and owner, and the outputs opened later in the process take such
// files from the start. Names of temporaries that exist are kept in a fixed
// table that the handler of SIGINT, SIGTERM and SIGHUP can read without
// allocating: it removes them and then lets the signal end the process as it
// would have.
//
#include "records/out_buffer.h"

#include "records/in_buffer.h"
#include "records/posix_calls.h"
#include "records/status.h"
#include "records/system_calls.h"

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
#include <string>
#include <utility>
#include <vector>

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
// The runs of the process, in whatever threads, note and forget their
// temporaries one at a time, under this lock; the handler takes no lock and
// only reads: a slot's name is written while the slot is unused, and it is
// marked used only once the name is whole.
std::atomic_flag temp_lock{};

/// Holds temp_lock for its lifetime (a few compares and a copy of a name).
class temp_table_guard {
 public:
  temp_table_guard() noexcept {
    while (temp_lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~temp_table_guard() { temp_lock.clear(std::memory_order_release); }
  temp_table_guard(const temp_table_guard&) = delete;
  temp_table_guard& operator=(const temp_table_guard&) = delete;
};

/// The folder of the process's descriptor entries, through which an unnamed
/// temporary is linked under a name.
std::string& descriptor_links() {
  static std::string folder = "/proc/self/fd";
  return folder;
}
/// Set when an unnamed temporary could not be linked: the later outputs take
/// named temporaries at once rather than be copied at the end.
std::atomic<bool> links_refused{false};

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
  const temp_table_guard guard;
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
  const temp_table_guard guard;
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

/// Makes a file of a unique name beside `target` in `dir` (".NAME.XXXXXX"),
/// noted for the signal handler, in `name` and `fd`. 0 or an errno.
int make_named_temporary(const std::string& dir, const std::string& target, std::string& name,
                         int& fd) {
  name = dir + "/." + base_of(target) + ".XXXXXX";
  if (name.size() >= PATH_MAX) {
    name.clear();
    return ENAMETOOLONG;
  }
  std::vector<char> templ(name.begin(), name.end());
  templ.push_back('\0');
  install_handlers();
  fd = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd < 0) {
    name.clear();
    return errno;
  }
  name.assign(templ.data());
  (void)note_temporary(name);
  return 0;
}

/// Gives the temporary `fd` the owner and group of the file it replaces
/// where the system allows it; what could not be kept, or empty. A set-user
/// or set-group bit of `mode` is not carried to a file of another owner.
std::string keep_owner(int fd, uid_t uid, gid_t gid, unsigned mode) {
  if ((uid == ::geteuid() && gid == ::getegid()) || ::fchown(fd, uid, gid) == 0) return {};
  // Only the owner's group, or nothing, may be kept: say what is lost.
  std::string lost = "its owner";
  if (::fchown(fd, static_cast<uid_t>(-1), gid) != 0) lost = "its owner and group";
  (void)::fchmod(fd, static_cast<mode_t>(mode & 0777));
  return lost;
}

/// Copies the finished file `from` into a new named temporary beside
/// `target` (see make_named_temporary), with its mode, owner and group, and
/// syncs it; `buffer` carries the bytes. 0 or an errno; on a failure the new
/// file is removed.
int copy_to_named(int from, const std::string& dir, const std::string& target,
                  std::vector<char>& buffer, std::string& name, int& fd) {
  struct stat st {};
  if (::fstat(from, &st) != 0) return errno;
  if (const int e = make_named_temporary(dir, target, name, fd); e != 0) return e;
  int e = 0;
  for (off_t at = 0; e == 0;) {
    const ssize_t n = ::pread(from, buffer.data(), buffer.size(), at);
    if (n < 0) {
      if (errno != EINTR) e = errno;
      continue;
    }
    if (n == 0) break;
    at += n;
    for (ssize_t done = 0; done < n && e == 0;) {
      const ssize_t w = ::write(fd, buffer.data() + done, static_cast<std::size_t>(n - done));
      if (w >= 0) {
        done += w;
      } else if (errno != EINTR) {
        e = errno;
      }
    }
  }
  const auto mode = static_cast<unsigned>(st.st_mode) & MODE_BITS;
  if (e == 0 && ::fchmod(fd, static_cast<mode_t>(mode)) != 0) e = errno;
  if (e == 0) (void)keep_owner(fd, st.st_uid, st.st_gid, mode);
  if (e == 0) e = detail::sync_file(fd);
  if (e != 0) {
    close_quietly(fd);
    fd = -1;
    ::unlink(name.c_str());
    forget_temporary(name);
    name.clear();
  }
  return e;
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

namespace detail {

void set_descriptor_links(std::string folder) {
  descriptor_links() = std::move(folder);
  links_refused.store(false);
}

}  // namespace detail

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
  if (exists) not_kept_ = keep_owner(fd_, st.st_uid, st.st_gid, mode);
  return IOSTAT_OK;
}

int out_buffer::open_temporary(unsigned mode) {
#ifdef O_TMPFILE
  if (!links_refused.load()) {
    // Open for reading too: where it cannot be linked, it is copied.
    fd_ = open_retrying(dir_.c_str(), O_TMPFILE | O_RDWR, static_cast<mode_t>(mode));
    if (fd_ >= 0) {
      unnamed_ = true;
      return IOSTAT_OK;
    }
  }
#endif
  // No unnamed temporaries here: a file of a unique name beside the target.
  if (const int e = make_named_temporary(dir_, target_, temp_, fd_); e != 0) {
    why_ = detail::system_text(e);
    return IOSTAT_CANNOT_WRITE;
  }
  return IOSTAT_OK;
}

int out_buffer::name_unnamed() {
  // The unnamed temporary is linked under a unique name beside the target,
  // and commit() renames that name over the target right after (after the
  // naming of the run's other deferred outputs).
  std::random_device device;
  std::mt19937_64 gen(device());
  const std::string proc = descriptor_links() + "/" + std::to_string(fd_);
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
    if (e != EEXIST) return copy_unnamed();
  }
  return fail(IOSTAT_IO, EEXIST);
}

int out_buffer::copy_unnamed() {
  // The link failed for want of /proc or by the system's refusal: the bytes
  // go into a named temporary instead, and later outputs start with one.
  links_refused.store(true);
  int fd = -1;
  if (const int e = copy_to_named(fd_, dir_, target_, buf_, temp_, fd); e != 0) {
    return fail(IOSTAT_IO, e);
  }
  close_quietly(fd_);
  fd_ = fd;
  return IOSTAT_OK;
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

int out_buffer::prepare_commit() {
  if (!finished_) return IOSTAT_NOT_OPEN;
  if (!unnamed_) return IOSTAT_OK;
  if (const int st = name_unnamed(); st != IOSTAT_OK) {
    abandon();
    return st;
  }
  unnamed_ = false;
  return IOSTAT_OK;
}

int out_buffer::commit() {
  int st = prepare_commit();
  if (st != IOSTAT_OK) return st;
  if (::rename(temp_.c_str(), target_.c_str()) != 0) {
    st = fail(IOSTAT_IO, errno);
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
