//===- records/out_buffer_windows.cpp - Atomic outputs on Windows ---------===//
//
// An atomic output's temporary is a new file of a unique name beside the
// target (".NAME.<16 hex digits>"). close() flushes it through to the disk
// (FlushFileBuffers); the commit closes it, since a file open here cannot be
// renamed, and moves it over the target with MoveFileExW
// (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which returns only
// when the move is on the disk. Before any move of a run's commit every
// target's folder is checked to be the one the output was opened in, every
// target to be no folder, and the file a target names is kept under a second
// name (a hard link, or a copy where the file system has none); a failure
// moves the kept files back. A target that exists and is no file on a disk
// (NUL, a console, a named pipe) is written in place; a directory, and a file
// that may not be written (read-only, or held by another program), are
// refused as a plain open for writing would be. Paths are taken as they
// stand, but for a symbolic link (a reparse point): the file it resolves to
// is the one replaced, and the link stays. Names of temporaries that exist
// are kept in a fixed table that the handlers of SIGINT, SIGBREAK and SIGTERM
// read: they remove them and then let the signal end the process as it
// would have; during a commit they set the signal aside, and the commit acts
// on it when it ends.
//
#include "records/out_buffer.h"

#include "records/in_buffer.h"
#include "records/status.h"
#include "records/system_calls.h"
#include "records/temp_table.h"
#include "records/windows_calls.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cwchar>
#include <random>

namespace quelbrook::records {

namespace {

constexpr std::size_t TEMP_NAME_UNITS = 1024;  ///< UTF-16 units of a name the table holds
constexpr int NAME_ATTEMPTS = 100;             ///< unique names tried for a temporary
constexpr int MOVE_ATTEMPTS = 50;              ///< moves tried while the target is held
constexpr DWORD MOVE_PAUSE_MS = 20;            ///< the pause between two of them

// The temporaries that exist now, by their whole names (folder 0).
detail::temp_table<wchar_t, TEMP_NAME_UNITS> temporaries;
std::atomic<bool> handlers_installed{false};
/// Commits going on now, and a signal that came during one.
std::atomic<int> commits_running{0};
std::atomic<int> signal_set_aside{0};
/// Set by a test: earlier files are kept as copies.
std::atomic<bool> hard_links_refused{false};

extern "C" void remove_temporaries(int sig) {
  if (commits_running.load() > 0) {
    // The commit acts on the signal when the outputs are all in place, or
    // all as they were; the runtime has taken the handler away meanwhile.
    signal_set_aside.store(sig);
    (void)std::signal(sig, remove_temporaries);
    return;
  }
  temporaries.each_used([](int, const wchar_t* name) { (void)::DeleteFileW(name); });
  (void)std::signal(sig, SIG_DFL);
  (void)std::raise(sig);
}

void install_handlers() {
  if (handlers_installed.exchange(true)) return;
  for (const int sig : {SIGINT, SIGBREAK, SIGTERM}) {
    // A signal the caller chose to ignore stays ignored.
    if (std::signal(sig, remove_temporaries) == SIG_IGN) (void)std::signal(sig, SIG_IGN);
  }
}

/// Notes a temporary's name for the signal handlers (a name too long for the
/// table is only removed by the program).
void note_temporary(const std::wstring& name) {
  install_handlers();
  temporaries.note(0, name);
}

void forget_temporary(const std::wstring& name) noexcept { temporaries.forget(0, name); }

/// Where the file name of a path starts: after its last separator, or after
/// the colon of a drive ("C:report.htm" names a file of C:'s directory).
std::size_t base_start(const std::string& path) {
  const auto at = path.find_last_of("/\\:");
  return at == std::string::npos ? 0 : at + 1;
}

/// What a target that exists is.
enum class target_kind : unsigned char { none, file, directory, device };

/// What the target is; `resolved` is the path of the file a symbolic link
/// resolves to (left as it is for anything else).
target_kind kind_of(const std::wstring& target, std::string& resolved) {
  const DWORD attributes = ::GetFileAttributesW(target.c_str());
  const HANDLE h = ::CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES,
                                 FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD e = ::GetLastError();
    // Anything else there may not be looked at: the open for writing tells.
    return e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND || e == ERROR_INVALID_NAME
               ? target_kind::none
               : target_kind::file;
  }
  target_kind kind = target_kind::file;
  if (::GetFileType(h) != FILE_TYPE_DISK) {
    kind = target_kind::device;
  } else {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(h, &info) != 0 &&
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
      kind = target_kind::directory;
    }
  }
  if (kind == target_kind::file && attributes != INVALID_FILE_ATTRIBUTES &&
      (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    // The handle is the file the link resolves to: its own path.
    std::wstring final_path(MAX_PATH, L'\0');
    for (int round = 0; round < 2; ++round) {
      const DWORD n =
          ::GetFinalPathNameByHandleW(h, final_path.data(), static_cast<DWORD>(final_path.size()),
                                      FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (n == 0) break;
      if (n < final_path.size()) {
        final_path.resize(n);
        std::string narrow;
        if (detail::narrow(final_path, narrow)) resolved = narrow;
        break;
      }
      final_path.assign(n, L'\0');
    }
  }
  ::CloseHandle(h);
  return kind;
}

/// Moves the finished temporary over the target. 0 or an errno value.
int move_into_place(const std::string& temp, const std::string& target) {
  std::wstring from;
  std::wstring to;
  if (!detail::widen(temp, from) || !detail::widen(target, to)) return errno;
  DWORD e = ERROR_SUCCESS;
  for (int attempt = 0; attempt < MOVE_ATTEMPTS; ++attempt) {
    if (::MoveFileExW(from.c_str(), to.c_str(),
                      MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0) {
      return 0;
    }
    e = ::GetLastError();
    // A program that holds the target open for a moment (a virus scanner,
    // an indexer, another run putting its own report there) is waited for.
    if (e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) break;
    ::Sleep(MOVE_PAUSE_MS);
  }
  return detail::errno_of(e);
}

/// A unique name beside `target`: ".NAME.<16 hex digits>" in its folder.
std::string unique_name(const std::string& target, std::mt19937_64& gen) {
  const std::size_t base = base_start(target);
  std::array<char, 16> digits{};
  const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), gen(), 16);
  (void)ec;
  std::string name = target.substr(0, base) + "." + target.substr(base) + ".";
  name.append(digits.size() - static_cast<std::size_t>(end - digits.data()), '0');
  name.append(digits.data(), end);
  return name;
}

/// Removes a file of ours that exists, and forgets it.
void remove_file(std::string& name) noexcept {
  if (name.empty()) return;
  std::wstring wide;
  if (detail::widen(name, wide)) {
    (void)::DeleteFileW(wide.c_str());
    forget_temporary(wide);
  }
  name.clear();
}

/// True for a link refused because the file system has no hard links (or no
/// more of them for this file).
bool no_hard_links(DWORD e) {
  return e == ERROR_NOT_SUPPORTED || e == ERROR_INVALID_FUNCTION || e == ERROR_TOO_MANY_LINKS;
}

}  // namespace

namespace detail {

void refuse_hard_links(bool refused) noexcept { hard_links_refused.store(refused); }

void hold_signals() noexcept {
  install_handlers();
  commits_running.fetch_add(1);
}

void release_signals() noexcept {
  if (commits_running.fetch_sub(1) != 1) return;
  if (const int sig = signal_set_aside.exchange(0); sig != 0) (void)std::raise(sig);
}

}  // namespace detail

int out_buffer::open_atomic(const std::string& path, bool deferred) {
  buf_.resize(detail::BUFFER_BYTES);
  used_ = 0;
  failed_ = 0;
  unnamed_ = finished_ = keeps_ = committed_ = false;
  not_kept_.clear();
  target_ = path;
  std::wstring wide;
  if (!detail::widen(target_, wide)) {
    why_ = detail::system_text(errno);
    return IOSTAT_CANNOT_WRITE;
  }
  const target_kind kind = kind_of(wide, target_);
  if (!detail::widen(target_, wide)) {
    why_ = detail::system_text(errno);
    return IOSTAT_CANNOT_WRITE;
  }
  if (kind == target_kind::directory) {
    why_ = detail::system_text(EISDIR);
    return IOSTAT_CANNOT_WRITE;
  }
  if (kind == target_kind::device) {
    // A device or a named pipe is no file to replace: write to it.
    atomic_ = deferred_ = false;
    fd_ = ::_wopen(wide.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (fd_ < 0) {
      why_ = detail::system_text(errno);
      return IOSTAT_CANNOT_WRITE;
    }
    return IOSTAT_OK;
  }
  atomic_ = true;
  deferred_ = deferred;
  if (kind == target_kind::file) {
    // Refused exactly where a plain open for writing would be refused.
    const int probe = ::_wopen(wide.c_str(), _O_WRONLY | _O_BINARY | _O_NOINHERIT);
    if (probe < 0) {
      why_ = detail::system_text(errno);
      return IOSTAT_CANNOT_WRITE;
    }
    detail::close_quietly(probe);
  }
  // Outputs are one when they have one place; one whose folder cannot be
  // told (its open below fails) is known by its path.
  if (!detail::place_of(target_, place_)) place_ = {{}, target_};
  return open_temporary(0);
}

int out_buffer::open_temporary(unsigned mode) {
  (void)mode;
  std::random_device device;
  std::mt19937_64 gen(device());
  install_handlers();
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    const std::string name = unique_name(target_, gen);
    std::wstring wide;
    if (!detail::widen(name, wide)) {
      why_ = detail::system_text(errno);
      return IOSTAT_CANNOT_WRITE;
    }
    fd_ = ::_wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY | _O_NOINHERIT,
                   _S_IREAD | _S_IWRITE);
    if (fd_ >= 0) {
      temp_ = name;
      note_temporary(wide);
      return IOSTAT_OK;
    }
    if (errno != EEXIST) {
      why_ = detail::system_text(errno);
      return IOSTAT_CANNOT_WRITE;
    }
  }
  why_ = detail::system_text(EEXIST);
  return IOSTAT_CANNOT_WRITE;
}

void out_buffer::abandon() noexcept {
  detail::close_quietly(fd_);
  fd_ = -1;
  remove_file(temp_);
  remove_file(kept_);
  used_ = 0;
  finished_ = keeps_ = committed_ = false;
}

int out_buffer::check_folder() {
  // Still the folder the output was opened in: one moved away, removed, or
  // replaced by another is not written into.
  detail::output_place now;
  if (!detail::place_of(target_, now)) return fail(IOSTAT_IO, ENOENT);
  if (now.folder != place_.folder) {
    return fail_text(IOSTAT_IO, "the folder was moved or replaced while the run went on");
  }
  return IOSTAT_OK;
}

int out_buffer::keep_earlier(detail::commit_steps& steps, bool regular) {
  (void)regular;
  if (steps.fails()) return fail(IOSTAT_IO, EIO);
  std::wstring from;
  if (!detail::widen(target_, from)) return fail(IOSTAT_IO, errno);
  std::random_device device;
  std::mt19937_64 gen(device());
  const bool links = !hard_links_refused.load();
  DWORD e = ERROR_ALREADY_EXISTS;
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    const std::string name = unique_name(target_, gen);
    std::wstring wide;
    if (!detail::widen(name, wide)) return fail(IOSTAT_IO, errno);
    note_temporary(wide);
    // No hard links on this file system: a copy.
    const bool made = links && !no_hard_links(e)
                          ? ::CreateHardLinkW(wide.c_str(), from.c_str(), nullptr) != 0
                          : ::CopyFileW(from.c_str(), wide.c_str(), TRUE) != 0;
    if (made) {
      kept_ = name;
      return IOSTAT_OK;
    }
    e = ::GetLastError();
    forget_temporary(wide);
    if (e != ERROR_ALREADY_EXISTS && e != ERROR_FILE_EXISTS && !(links && no_hard_links(e))) {
      return fail(IOSTAT_IO, detail::errno_of(e));
    }
  }
  return fail(IOSTAT_IO, EEXIST);
}

int out_buffer::prepare_commit(detail::commit_steps& steps, bool keep) {
  if (!finished_) return IOSTAT_NOT_OPEN;
  if (steps.fails()) return fail(IOSTAT_IO, EIO);
  if (const int st = check_folder(); st != IOSTAT_OK) return st;
  // The temporary is written and flushed; a file open here cannot be moved.
  if (steps.fails()) return fail(IOSTAT_IO, EIO);
  const int fd = fd_;
  fd_ = -1;
  if (const int e = detail::close_file(fd); e != 0) return fail(IOSTAT_IO, e);
  // The target: no folder, and what it names now kept to be put back.
  if (steps.fails()) return fail(IOSTAT_IO, EIO);
  std::wstring wide;
  if (!detail::widen(target_, wide)) return fail(IOSTAT_IO, errno);
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    const DWORD e = ::GetLastError();
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) {
      return fail(IOSTAT_IO, detail::errno_of(e));
    }
    keeps_ = keep;
    return IOSTAT_OK;
  }
  if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return fail(IOSTAT_IO, EISDIR);
  if (keep) {
    if (const int st = keep_earlier(steps, true); st != IOSTAT_OK) return st;
  }
  keeps_ = keep;
  return IOSTAT_OK;
}

int out_buffer::commit(detail::commit_steps& steps) {
  if (!finished_ || temp_.empty()) return IOSTAT_NOT_OPEN;
  if (steps.fails()) return fail(IOSTAT_IO, EIO);
  if (const int e = move_into_place(temp_, target_); e != 0) return fail(IOSTAT_IO, e);
  std::wstring wide;
  if (detail::widen(temp_, wide)) forget_temporary(wide);
  temp_.clear();
  committed_ = true;
  return IOSTAT_OK;
}

std::string out_buffer::restore() {
  if (!committed_ || !keeps_) return {};
  committed_ = false;
  if (kept_.empty()) {
    // The target named no file before.
    std::wstring wide;
    if (!detail::widen(target_, wide)) return {};
    if (::DeleteFileW(wide.c_str()) != 0) return {};
    const DWORD e = ::GetLastError();
    if (e == ERROR_FILE_NOT_FOUND) return {};
    return "the new " + target_ +
           " could not be removed: " + detail::system_text(detail::errno_of(e));
  }
  if (const int e = move_into_place(kept_, target_); e != 0) {
    // The earlier file stays under its second name, for the user to take back.
    std::string left = "the earlier " + target_ + " could not be put back (" +
                       detail::system_text(e) + "): it is " + kept_;
    std::wstring wide;
    if (detail::widen(kept_, wide)) forget_temporary(wide);
    kept_.clear();
    return left;
  }
  std::wstring wide;
  if (detail::widen(kept_, wide)) forget_temporary(wide);
  kept_.clear();
  return {};
}

void out_buffer::finish_commit(bool sync_folder) noexcept {
  // Each move went through to the disk before it returned.
  (void)sync_folder;
  remove_file(kept_);
  finished_ = keeps_ = committed_ = false;
}

}  // namespace quelbrook::records
