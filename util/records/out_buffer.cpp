//===- util/records/out_buffer.cpp - Buffered byte sink -------------------===//
//
// The POSIX file calls of the record layer's outputs. Writes collect bytes in
// a 64 KiB buffer; a piece larger than the buffer goes to the file directly.
// An atomic output's temporary is an unnamed O_TMPFILE in the target's
// directory where the file system has it, linked under a unique name only to
// be renamed over the target; elsewhere a file made by mkostemp. Names of
// temporaries that exist are kept in a fixed table that the handler of
// SIGINT, SIGTERM and SIGHUP can read without allocating: it removes them and
// then lets the signal end the process as it would have.
//
#include "util/records/out_buffer.h"

#include "util/records/in_buffer.h"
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

std::vector<std::unique_ptr<out_buffer>>& deferred_outputs() {
  static std::vector<std::unique_ptr<out_buffer>> outputs;
  return outputs;
}

}  // namespace

out_buffer::~out_buffer() {
  if (fd_ < 0 && !finished_) return;
  if (atomic_) {
    abandon();
  } else {
    (void)flush();
    close_quietly(fd_);
    fd_ = -1;
  }
}

int out_buffer::fail(int status, int error) {
  return fail_text(status, detail::system_text(error));
}

int out_buffer::fail_text(int status, std::string_view text) {
  if (failed_ == 0) {
    failed_ = status;
    why_.assign(text);
  }
  return failed_;
}

int out_buffer::open(const std::string& path) {
  buf_.resize(detail::BUFFER_BYTES);
  used_ = 0;
  failed_ = 0;
  atomic_ = deferred_ = unnamed_ = finished_ = false;
  fd_ = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, NEW_FILE_MODE);
  if (fd_ < 0) {
    why_ = detail::system_text(errno);
    return IOSTAT_CANNOT_WRITE;
  }
  return IOSTAT_OK;
}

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

int out_buffer::write_all(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd_, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return fail(IOSTAT_IO, errno);
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return IOSTAT_OK;
}

int out_buffer::put(std::string_view bytes) {
  if (fd_ < 0 || finished_) return IOSTAT_NOT_OPEN;
  if (failed_ != 0) return failed_;
  if (bytes.empty()) return IOSTAT_OK;
  if (bytes.size() > buf_.size() - used_) {
    if (const int st = flush(); st != IOSTAT_OK) return st;
    if (bytes.size() >= buf_.size()) return write_all(bytes.data(), bytes.size());
  }
  std::memcpy(buf_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return IOSTAT_OK;
}

int out_buffer::put_record(std::string_view record) {
  constexpr std::string_view END = "\r\n";
  if (fd_ >= 0 && !finished_ && failed_ == 0 && record.size() + END.size() <= buf_.size() - used_) {
    // Both fit in the buffer, as they nearly always do: one copy each and no
    // second round of checks.
    char* at = buf_.data() + used_;
    if (!record.empty()) std::memcpy(at, record.data(), record.size());
    std::memcpy(at + record.size(), END.data(), END.size());
    used_ += record.size() + END.size();
    return IOSTAT_OK;
  }
  int st = put(record);
  if (st == IOSTAT_OK) st = put(END);
  return st;
}

int out_buffer::flush() {
  if (fd_ < 0 || finished_) return IOSTAT_NOT_OPEN;
  if (failed_ != 0) return failed_;
  const std::size_t n = used_;
  used_ = 0;
  return write_all(buf_.data(), n);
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

int out_buffer::close() {
  if (fd_ < 0 || finished_) return IOSTAT_NOT_OPEN;
  int st = flush();
  if (!atomic_) {
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && st == IOSTAT_OK) st = fail(IOSTAT_IO, errno);
    return st;
  }
  if (st == IOSTAT_OK && ::fsync(fd_) != 0) st = fail(IOSTAT_IO, errno);
  if (st != IOSTAT_OK) {
    abandon();
    return st;
  }
  finished_ = true;
  return deferred_ ? IOSTAT_OK : commit();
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

namespace detail {

int open_output(out_buffer& out, std::string_view path, bool atomic, bool deferred,
                std::string& name, std::string& why) {
  why.clear();
  if (const int st = file_name(path, name); st != IOSTAT_OK) {
    why = "the file name is empty or too long";
    return st;
  }
  if (const int st = atomic ? out.open_atomic(name, deferred) : out.open(name); st != IOSTAT_OK) {
    why = out.why();
    return st;
  }
  return IOSTAT_OK;
}

void defer_output(std::unique_ptr<out_buffer> out) { deferred_outputs().push_back(std::move(out)); }

}  // namespace detail

int commit_outputs(std::string& name, std::string& why) {
  auto& outputs = deferred_outputs();
  int st = IOSTAT_OK;
  for (auto& out : outputs) {
    if (st == IOSTAT_OK) {
      st = out->commit();
      if (st != IOSTAT_OK) {
        name = out->target();
        why = out->why();
      }
    }
    out.reset();  // one that was not committed is removed
  }
  outputs.clear();
  return st;
}

void discard_outputs() noexcept { deferred_outputs().clear(); }

}  // namespace quelbrook::records
