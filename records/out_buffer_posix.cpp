//===- records/out_buffer_posix.cpp - Atomic outputs on POSIX -------------===//
//
// An atomic output's folder is opened with the output, and every later step
// names its files through that descriptor (openat, linkat, renameat,
// unlinkat), so that a folder moved away or swapped for a link mid-run is
// not followed. The temporary is an unnamed O_TMPFILE in that folder where
// the file system has it, linked under a unique name (through its
// descriptor's entry in /proc/self/fd) only at the commit; elsewhere a file
// of a unique name from the start. Where that link fails (no /proc mounted,
// as in many chroots and containers, or a system that refuses it), the
// finished temporary is copied into a file of a unique name, with its mode
// and owner, and the outputs opened later in the process take such files
// from the start. The temporaries that exist are kept in a fixed table (the
// folder's descriptor and the name in it) that the handler of SIGINT, SIGTERM
// and SIGHUP can read without allocating: it removes them and then lets the
// signal end the process as it would have. A signal that already has a
// handler of the program's own is left to it. During a commit the signals are
// held off (in the committing thread by the signal mask, in any other by the
// handler, which sets the signal aside) and acted on when it ends.
//
#include "records/out_buffer.h"

#include "records/in_buffer.h"
#include "records/posix_calls.h"
#include "records/status.h"
#include "records/system_calls.h"
#include "records/temp_table.h"

#include <fcntl.h>
#include <pthread.h>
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
using detail::openat_retrying;

namespace {

constexpr unsigned NEW_FILE_MODE = 0666;  ///< a new file's mode before the umask
constexpr unsigned MODE_BITS = 07777;     ///< the permission bits a temporary takes over
constexpr unsigned OWNER_RW = 0600;       ///< a named temporary's mode until it takes its own
constexpr int NAME_ATTEMPTS = 100;        ///< unique names tried for a temporary

#ifdef O_PATH
// The folder is only named through: it need not be readable.
constexpr int FOLDER_FLAGS = O_PATH | O_DIRECTORY;
#else
constexpr int FOLDER_FLAGS = O_RDONLY | O_DIRECTORY;
#endif

/// The temporaries that exist now, by folder descriptor and name.
detail::temp_table<char, NAME_MAX + 1> temporaries;
std::atomic<bool> handlers_installed{false};
/// Commits going on now, and a signal that came during one.
std::atomic<int> commits_running{0};
std::atomic<int> signal_set_aside{0};
/// The mask of the committing thread before hold_signals().
thread_local sigset_t mask_before{};

/// The folder of the process's descriptor entries, through which an unnamed
/// temporary is linked under a name.
std::string& descriptor_links() {
  static std::string folder = "/proc/self/fd";
  return folder;
}
/// Set when an unnamed temporary could not be linked: the later outputs take
/// named temporaries at once rather than be copied at the end.
std::atomic<bool> links_refused{false};
/// Set by a test: earlier files are kept as copies.
std::atomic<bool> hard_links_refused{false};

extern "C" void remove_temporaries(int sig) {
  if (commits_running.load() > 0) {
    // A commit goes on in a thread that holds the signal off: it acts on it
    // when the outputs are all in place, or all as they were.
    signal_set_aside.store(sig);
    return;
  }
  temporaries.each_used([](int folder, const char* name) { ::unlinkat(folder, name, 0); });
  ::signal(sig, SIG_DFL);
  ::raise(sig);
}

void install_handlers() {
  if (handlers_installed.exchange(true)) return;
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    struct sigaction now {};
    if (::sigaction(sig, nullptr, &now) != 0) continue;
    // Only a signal that would end the process as it comes is taken over. One
    // the caller chose to ignore stays ignored; one that a program holding the
    // library handles itself (an interpreter's SIGINT) stays its own, and the
    // run, which goes on, removes its temporaries as it ends.
    if ((now.sa_flags & SA_SIGINFO) != 0 || now.sa_handler != SIG_DFL) continue;
    struct sigaction act {};
    act.sa_handler = remove_temporaries;
    sigemptyset(&act.sa_mask);
    (void)::sigaction(sig, &act, nullptr);
  }
}

/// Notes a temporary in `folder` for the signal handler (a name too long for
/// the table, or one past a full table, is only removed by the program).
void note_temporary(int folder, const std::string& name) {
  install_handlers();
  temporaries.note(folder, name);
}

void forget_temporary(int folder, const std::string& name) noexcept {
  temporaries.forget(folder, name);
}

/// Removes a temporary of `folder` that exists, and forgets it.
void remove_temporary(int folder, std::string& name) noexcept {
  if (name.empty()) return;
  (void)::unlinkat(folder, name.c_str(), 0);
  forget_temporary(folder, name);
  name.clear();
}

/// A unique name beside the file `base`: ".BASE.<16 hex digits>".
std::string unique_name(const std::string& base, std::mt19937_64& gen) {
  std::array<char, 32> suffix{};
  std::snprintf(suffix.data(), suffix.size(), ".%016llx", static_cast<unsigned long long>(gen()));
  return "." + base + suffix.data();
}

/// Makes a file of a unique name beside `base` in `folder`, noted for the
/// signal handler, in `name` and `fd`. 0 or an errno.
int make_named_temporary(int folder, const std::string& base, std::string& name, int& fd) {
  std::random_device device;
  std::mt19937_64 gen(device());
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    name = unique_name(base, gen);
    note_temporary(folder, name);
    fd = openat_retrying(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL, OWNER_RW);
    if (fd >= 0) return 0;
    const int e = errno;
    forget_temporary(folder, name);
    name.clear();
    if (e != EEXIST) return e;
  }
  return EEXIST;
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

/// Copies the file `from` into a new named temporary beside `base` in
/// `folder` (see make_named_temporary), with its mode, owner and group, and
/// syncs it; `buffer` carries the bytes. 0 or an errno; on a failure the new
/// file is removed.
int copy_to_named(int from, int folder, const std::string& base, std::vector<char>& buffer,
                  std::string& name, int& fd) {
  struct stat st {};
  if (::fstat(from, &st) != 0) return errno;
  if (const int e = make_named_temporary(folder, base, name, fd); e != 0) return e;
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
    remove_temporary(folder, name);
  }
  return e;
}

/// True for a link refused because the file system has no hard links (or no
/// more of them for this file), not because of the folder.
bool no_hard_links(int e) {
  return e == EPERM || e == EMLINK || e == EXDEV || e == ENOTSUP || e == EOPNOTSUPP || e == ENOSYS;
}

/// Syncs a folder, so that a rename in it lasts. Failures are not reported:
/// the file itself is safe, and some file systems refuse it.
void sync_directory(int folder) noexcept {
  const int fd = openat_retrying(folder, ".", O_RDONLY | O_DIRECTORY);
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

void refuse_hard_links(bool refused) noexcept { hard_links_refused.store(refused); }

void hold_signals() noexcept {
  install_handlers();
  commits_running.fetch_add(1);
  sigset_t held;
  sigemptyset(&held);
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&held, sig);
  (void)::pthread_sigmask(SIG_BLOCK, &held, &mask_before);
}

void release_signals() noexcept {
  commits_running.fetch_sub(1);
  // A signal that came to this thread is delivered here; one set aside by
  // another thread's handler is raised again.
  (void)::pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
  if (commits_running.load() == 0) {
    if (const int sig = signal_set_aside.exchange(0); sig != 0) ::raise(sig);
  }
}

}  // namespace detail

int out_buffer::open_atomic(const std::string& path, bool deferred) {
  buf_.resize(detail::BUFFER_BYTES);
  used_ = 0;
  failed_ = 0;
  unnamed_ = finished_ = keeps_ = committed_ = false;
  not_kept_.clear();
  if (const int e = detail::resolve_links(path, target_); e != 0) {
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
  dir_ = detail::directory_of(target_);
  base_ = detail::base_of(target_);
  dir_fd_ = open_retrying(dir_.c_str(), FOLDER_FLAGS);
  struct stat folder {};
  if (dir_fd_ < 0 || ::fstat(dir_fd_, &folder) != 0) {
    why_ = detail::system_text(errno);
    close_quietly(dir_fd_);
    dir_fd_ = -1;
    return IOSTAT_CANNOT_WRITE;
  }
  place_ = {{static_cast<std::uint64_t>(folder.st_dev), static_cast<std::uint64_t>(folder.st_ino)},
            base_};
  atomic_ = true;
  deferred_ = deferred;
  if (const int status = open_temporary(mode); status != IOSTAT_OK) {
    abandon();
    return status;
  }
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
    fd_ = openat_retrying(dir_fd_, ".", O_TMPFILE | O_RDWR, static_cast<mode_t>(mode));
    if (fd_ >= 0) {
      unnamed_ = true;
      return IOSTAT_OK;
    }
  }
#endif
  // No unnamed temporaries here: a file of a unique name beside the target.
  if (const int e = make_named_temporary(dir_fd_, base_, temp_, fd_); e != 0) {
    why_ = detail::system_text(e);
    return IOSTAT_CANNOT_WRITE;
  }
  return IOSTAT_OK;
}

int out_buffer::name_unnamed() {
  // The unnamed temporary is linked under a unique name beside the target,
  // which commit() renames over the target once every output is ready.
  std::random_device device;
  std::mt19937_64 gen(device());
  const std::string proc = descriptor_links() + "/" + std::to_string(fd_);
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    const std::string name = unique_name(base_, gen);
    note_temporary(dir_fd_, name);
    if (::linkat(AT_FDCWD, proc.c_str(), dir_fd_, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
      temp_ = name;
      return IOSTAT_OK;
    }
    const int e = errno;
    forget_temporary(dir_fd_, name);
    if (e == ENAMETOOLONG) return fail(IOSTAT_IO, e);
    if (e != EEXIST) return copy_unnamed();
  }
  return fail(IOSTAT_IO, EEXIST);
}

int out_buffer::copy_unnamed() {
  // The link failed for want of /proc or by the system's refusal: the bytes
  // go into a named temporary instead, and later outputs start with one.
  links_refused.store(true);
  int fd = -1;
  if (const int e = copy_to_named(fd_, dir_fd_, base_, buf_, temp_, fd); e != 0) {
    return fail(IOSTAT_IO, e);
  }
  close_quietly(fd_);
  fd_ = fd;
  return IOSTAT_OK;
}

void out_buffer::abandon() noexcept {
  close_quietly(fd_);
  fd_ = -1;
  remove_temporary(dir_fd_, temp_);
  remove_temporary(dir_fd_, kept_);
  close_quietly(dir_fd_);
  dir_fd_ = -1;
  used_ = 0;
  finished_ = keeps_ = committed_ = false;
}

int out_buffer::check_folder() {
  // Still the folder the output was opened in: one moved away, removed, or
  // replaced by another, a file or a link, is not written into.
  struct stat now {};
  if (::stat(dir_.c_str(), &now) != 0) return fail(IOSTAT_IO, errno);
  if (static_cast<std::uint64_t>(now.st_dev) != place_.folder.device ||
      static_cast<std::uint64_t>(now.st_ino) != place_.folder.file) {
    return fail_text(IOSTAT_IO, "the folder was moved or replaced while the run went on");
  }
  return IOSTAT_OK;
}

int out_buffer::keep_earlier(detail::commit_steps& steps, bool regular) {
  if (steps.fails()) return fail(IOSTAT_IO, EIO);
  int e = EPERM;
  if (!hard_links_refused.load()) {
    std::random_device device;
    std::mt19937_64 gen(device());
    e = EEXIST;
    for (int attempt = 0; attempt < NAME_ATTEMPTS && e == EEXIST; ++attempt) {
      const std::string name = unique_name(base_, gen);
      if (::linkat(dir_fd_, base_.c_str(), dir_fd_, name.c_str(), 0) == 0) {
        kept_ = name;
        return IOSTAT_OK;
      }
      e = errno;
    }
  }
  // No hard links on this file system: a copy, of a regular file.
  if (!no_hard_links(e) || !regular) return fail(IOSTAT_IO, e);
  const int from = openat_retrying(dir_fd_, base_.c_str(), O_RDONLY | O_NOFOLLOW);
  if (from < 0) return fail(IOSTAT_IO, errno);
  int fd = -1;
  e = copy_to_named(from, dir_fd_, base_, buf_, kept_, fd);
  close_quietly(from);
  if (e == 0) e = detail::close_file(fd);
  return e == 0 ? IOSTAT_OK : fail(IOSTAT_IO, e);
}

int out_buffer::prepare_commit(detail::commit_steps& steps, bool keep) {
  if (!finished_) return IOSTAT_NOT_OPEN;
  if (steps.fails()) return fail(IOSTAT_IO, EIO);
  if (const int st = check_folder(); st != IOSTAT_OK) return st;
  if (steps.fails()) return fail(IOSTAT_IO, EIO);
  if (::faccessat(dir_fd_, ".", W_OK | X_OK, AT_EACCESS) != 0) return fail(IOSTAT_IO, errno);
  if (unnamed_) {
    if (steps.fails()) return fail(IOSTAT_IO, EIO);
    if (const int st = name_unnamed(); st != IOSTAT_OK) return st;
    unnamed_ = false;
  }
  // The temporary is written and synced: its descriptor is done with.
  if (steps.fails()) return fail(IOSTAT_IO, EIO);
  const int fd = fd_;
  fd_ = -1;
  if (const int e = detail::close_file(fd); e != 0) return fail(IOSTAT_IO, e);
  // The target: no folder, and what it names now kept to be put back.
  if (steps.fails()) return fail(IOSTAT_IO, EIO);
  struct stat st {};
  if (::fstatat(dir_fd_, base_.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT) return fail(IOSTAT_IO, errno);
    keeps_ = keep;
    return IOSTAT_OK;
  }
  if (S_ISDIR(st.st_mode)) return fail(IOSTAT_IO, EISDIR);
  if (keep) {
    if (const int status = keep_earlier(steps, S_ISREG(st.st_mode)); status != IOSTAT_OK) {
      return status;
    }
  }
  keeps_ = keep;
  return IOSTAT_OK;
}

int out_buffer::commit(detail::commit_steps& steps) {
  if (!finished_ || temp_.empty()) return IOSTAT_NOT_OPEN;
  if (steps.fails()) return fail(IOSTAT_IO, EIO);
  if (::renameat(dir_fd_, temp_.c_str(), dir_fd_, base_.c_str()) != 0) {
    return fail(IOSTAT_IO, errno);
  }
  forget_temporary(dir_fd_, temp_);
  temp_.clear();
  committed_ = true;
  return IOSTAT_OK;
}

std::string out_buffer::restore() {
  if (!committed_ || !keeps_) return {};
  committed_ = false;
  if (kept_.empty()) {
    // The target named no file before.
    if (::unlinkat(dir_fd_, base_.c_str(), 0) == 0 || errno == ENOENT) return {};
    return "the new " + target_ + " could not be removed: " + detail::system_text(errno);
  }
  if (::renameat(dir_fd_, kept_.c_str(), dir_fd_, base_.c_str()) == 0) {
    forget_temporary(dir_fd_, kept_);
    kept_.clear();
    return {};
  }
  // The earlier file stays under its second name, for the user to take back.
  std::string left = "the earlier " + target_ + " could not be put back (" +
                     detail::system_text(errno) + "): it is " + dir_ + "/" + kept_;
  forget_temporary(dir_fd_, kept_);
  kept_.clear();
  return left;
}

void out_buffer::finish_commit(bool sync_folder) noexcept {
  remove_temporary(dir_fd_, kept_);
  if (sync_folder) sync_directory(dir_fd_);
  close_quietly(dir_fd_);
  dir_fd_ = -1;
  finished_ = keeps_ = committed_ = false;
}

}  // namespace quelbrook::records
