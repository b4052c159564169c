//===- records/out_buffer_windows.cpp - Atomic outputs on Windows ---------===//
//
// An atomic output's temporary is a new file of a unique name beside the
// target (".NAME.<16 hex digits>"). close() flushes it through to the disk
// (FlushFileBuffers); putting it in place closes it, since a file open here
// cannot be renamed, and moves it over the target with MoveFileExW
// (MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH), which returns only
// when the move is on the disk. A target that exists and is no file on a
// disk (NUL, a console, a named pipe) is written in place; a directory, and a
// file that may not be written (read-only, or held by another program), are
// refused as a plain open for writing would be. Paths are taken as they
// stand, but for a symbolic link (a reparse point): the file it resolves to
// is the one replaced, and the link stays. Names of temporaries that exist are kept in a fixed
// table that the handlers of SIGINT, SIGBREAK and SIGTERM read: they remove them and then let the
// signal end the process as it would have.
//
#include "records/out_buffer.h"

#include "records/in_buffer.h"
#include "records/status.h"
#include "records/system_calls.h"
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

constexpr std::size_t TEMP_SLOTS = 16;         ///< named temporaries that can exist at once
constexpr std::size_t TEMP_NAME_UNITS = 1024;  ///< UTF-16 units of a name the table holds
constexpr int NAME_ATTEMPTS = 100;             ///< unique names tried for a temporary
constexpr int MOVE_ATTEMPTS = 50;              ///< moves tried while the target is held
constexpr DWORD MOVE_PAUSE_MS = 20;            ///< the pause between two of them

// The names of the temporaries that exist now, for the signal handlers.
std::array<std::array<wchar_t, TEMP_NAME_UNITS>, TEMP_SLOTS> temp_names{};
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

extern "C" void remove_temporaries(int sig) {
  for (std::size_t i = 0; i < TEMP_SLOTS; ++i) {
    if (temp_used[i].load()) (void)::DeleteFileW(temp_names[i].data());
  }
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
  const temp_table_guard guard;
  if (name.size() >= TEMP_NAME_UNITS) return;
  for (std::size_t i = 0; i < TEMP_SLOTS; ++i) {
    if (temp_used[i].load()) continue;
    std::wmemcpy(temp_names[i].data(), name.c_str(), name.size() + 1);
    temp_used[i].store(true);
    return;
  }
}

void forget_temporary(const std::wstring& name) noexcept {
  const temp_table_guard guard;
  for (std::size_t i = 0; i < TEMP_SLOTS; ++i) {
    if (temp_used[i].load() && name == temp_names[i].data()) temp_used[i].store(false);
  }
}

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

}  // namespace

int out_buffer::open_atomic(const std::string& path, bool deferred) {
  buf_.resize(detail::BUFFER_BYTES);
  used_ = 0;
  failed_ = 0;
  unnamed_ = finished_ = false;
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
  return open_temporary(0);
}

int out_buffer::open_temporary(unsigned mode) {
  (void)mode;
  const std::size_t base = base_start(target_);
  const std::string stem = target_.substr(0, base) + "." + target_.substr(base) + ".";
  std::random_device device;
  std::mt19937_64 gen(device());
  install_handlers();
  for (int attempt = 0; attempt < NAME_ATTEMPTS; ++attempt) {
    std::array<char, 16> digits{};
    const auto [end, ec] = std::to_chars(digits.data(), digits.data() + digits.size(), gen(), 16);
    (void)ec;
    std::string name = stem;
    name.append(digits.size() - static_cast<std::size_t>(end - digits.data()), '0');
    name.append(digits.data(), end);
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
  if (!temp_.empty()) {
    std::wstring wide;
    if (detail::widen(temp_, wide)) {
      (void)::DeleteFileW(wide.c_str());
      forget_temporary(wide);
    }
  }
  temp_.clear();
  used_ = 0;
  finished_ = false;
}

int out_buffer::prepare_commit() {
  // The temporary has its name from the start.
  return finished_ ? IOSTAT_OK : IOSTAT_NOT_OPEN;
}

int out_buffer::commit() {
  if (!finished_) return IOSTAT_NOT_OPEN;
  const int fd = fd_;
  fd_ = -1;
  int st = IOSTAT_OK;
  if (const int e = detail::close_file(fd); e != 0) st = fail(IOSTAT_IO, e);
  if (st == IOSTAT_OK) {
    if (const int e = move_into_place(temp_, target_); e != 0) st = fail(IOSTAT_IO, e);
  }
  if (st != IOSTAT_OK) {
    abandon();
    return st;
  }
  std::wstring wide;
  if (detail::widen(temp_, wide)) forget_temporary(wide);
  temp_.clear();
  finished_ = false;
  return st;
}

}  // namespace quelbrook::records
