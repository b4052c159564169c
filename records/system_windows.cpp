//===- records/system_windows.cpp - The calls that differ, on Windows -----===//
//
// The record layer's file calls on descriptors of the Windows C runtime.
// Every file is opened in binary mode through the wide-character calls, its
// path's bytes taken as UTF-8; a file's identity is its volume's serial
// number and its file index. The standard descriptors are guarded as on
// POSIX and put in binary mode, so that console lines end with LF alone, as
// they do on POSIX; the program's arguments are taken as UTF-8 from the
// command line. Windows has neither a signal for a closed pipe nor one
// for a file-size limit: a failed write is a failed write there already.
//
#include "records/console.h"
#include "records/system_calls.h"
#include "records/windows_calls.h"

// After windows.h (through windows_calls.h), which it needs.
#include <shellapi.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::records {
namespace detail {

namespace {

/// The most bytes one call of the runtime reads or writes.
constexpr std::size_t MOST_PER_CALL = INT_MAX;

HANDLE handle_of(int fd) noexcept {
  // NOLINTNEXTLINE(performance-no-int-to-ptr): the runtime hands the handle out as a number
  return reinterpret_cast<HANDLE>(::_get_osfhandle(fd));
}

}  // namespace

// The same limit as on POSIX systems, so that a name is too long on all or
// none; the system's own limits are below it.
const std::size_t PATH_BYTES = 4096;

bool widen(const std::string& path, std::wstring& wide) {
  wide.clear();
  if (path.empty()) return true;
  if (path.size() > static_cast<std::size_t>(INT_MAX)) {
    errno = ENAMETOOLONG;
    return false;
  }
  const int bytes = static_cast<int>(path.size());
  const int units =
      ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), bytes, nullptr, 0);
  if (units <= 0) {
    errno = EILSEQ;
    return false;
  }
  wide.resize(static_cast<std::size_t>(units));
  if (::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, path.data(), bytes, wide.data(),
                            units) != units) {
    errno = EILSEQ;
    return false;
  }
  return true;
}

bool narrow(const std::wstring& wide, std::string& path) {
  path.clear();
  if (wide.empty()) return true;
  if (wide.size() > static_cast<std::size_t>(INT_MAX)) return false;
  const int units = static_cast<int>(wide.size());
  const int bytes = ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units,
                                          nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  path.resize(static_cast<std::size_t>(bytes));
  return ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), units, path.data(),
                               bytes, nullptr, nullptr) == bytes;
}

int errno_of(unsigned long error) noexcept {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
      return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
    case ERROR_CURRENT_DIRECTORY:
      return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return EEXIST;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE:
      return ENAMETOOLONG;
    case ERROR_INVALID_NAME:
    case ERROR_INVALID_PARAMETER:
      return EINVAL;
    case ERROR_DIRECTORY:
      return ENOTDIR;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return ENOMEM;
    case ERROR_NOT_SAME_DEVICE:
      return EXDEV;
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
      return EPIPE;
    default:
      return EIO;
  }
}

int open_for_reading(const std::string& path, int& fd) {
  fd = -1;
  std::wstring wide;
  if (!widen(path, wide)) return errno;
  fd = ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
  if (fd >= 0) return 0;
  const int e = errno;
  // The runtime refuses to open a directory as it refuses a file it may not
  // read: say which it was.
  const DWORD attributes = ::GetFileAttributesW(wide.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    return EISDIR;
  }
  return e;
}

int open_for_writing(const std::string& path, int& fd) {
  fd = -1;
  std::wstring wide;
  if (!widen(path, wide)) return errno;
  fd = ::_wopen(wide.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY | _O_NOINHERIT,
                _S_IREAD | _S_IWRITE);
  return fd < 0 ? errno : 0;
}

int facts_of(int fd, file_facts& facts) {
  struct _stati64 st {};
  if (::_fstati64(fd, &st) != 0) return errno;
  facts.regular = (st.st_mode & _S_IFMT) == _S_IFREG;
  facts.directory = (st.st_mode & _S_IFMT) == _S_IFDIR;
  facts.size = facts.regular ? static_cast<std::uint64_t>(std::max<__int64>(st.st_size, 0)) : 0;
  return 0;
}

std::int64_t read_some(int fd, void* dst, std::size_t n) {
  return ::_read(fd, dst, static_cast<unsigned>(std::min(n, MOST_PER_CALL)));
}

std::int64_t read_some_at(int fd, void* dst, std::size_t n, std::uint64_t offset) {
  // The reading goes on from where it was.
  const __int64 here = ::_lseeki64(fd, 0, SEEK_CUR);
  if (here < 0) return -1;
  if (::_lseeki64(fd, static_cast<__int64>(offset), SEEK_SET) < 0) return -1;
  const std::int64_t got = read_some(fd, dst, n);
  const int e = errno;
  if (::_lseeki64(fd, here, SEEK_SET) < 0) return -1;
  errno = e;
  return got;
}

std::int64_t write_some(int fd, const void* src, std::size_t n) {
  return ::_write(fd, src, static_cast<unsigned>(std::min(n, MOST_PER_CALL)));
}

std::int64_t seek(int fd, std::int64_t offset, int whence) {
  return ::_lseeki64(fd, offset, whence);
}

int sync_file(int fd) {
  const HANDLE h = handle_of(fd);
  if (h == INVALID_HANDLE_VALUE) return EBADF;
  return ::FlushFileBuffers(h) ? 0 : errno_of(::GetLastError());
}

int close_file(int fd) { return ::_close(fd) == 0 ? 0 : errno; }

void close_quietly(int fd) noexcept {
  if (fd >= 0) (void)::_close(fd);
}

std::string absolute_path(const std::string& path) {
  // GetFullPathNameW joins a relative path to the current folder (of its
  // drive, for "D:name") and leaves an absolute one as it is.
  std::wstring wide;
  if (!widen(path, wide) || wide.empty()) return path;
  const DWORD units = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (units == 0) return path;
  std::wstring full(units, L'\0');
  const DWORD got = ::GetFullPathNameW(wide.c_str(), units, full.data(), nullptr);
  if (got == 0 || got >= units) return path;
  full.resize(got);
  std::string out;
  return narrow(full, out) ? out : path;
}

std::string command_word(std::string_view path) {
  // cmd and PowerShell: plain when no byte is one they treat apart, else in
  // double quotes (a file name cannot hold a double quote).
  const bool plain =
      !path.empty() && path.find_first_of(" \t&|<>^()%!;,='`$@{}[]#\"") == std::string_view::npos;
  if (plain) return std::string(path);
  std::string word;
  word.reserve(path.size() + 2);
  word += '"';
  word += path;
  word += '"';
  return word;
}

bool identify_file(const std::string& path, file_id& id) {
  std::wstring wide;
  if (!widen(path, wide)) return false;
  // No access is asked for, so a file that others hold open is known too;
  // a directory can only be opened with backup semantics.
  const HANDLE h =
      ::CreateFileW(wide.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION info{};
  const bool known = ::GetFileInformationByHandle(h, &info) != 0;
  ::CloseHandle(h);
  if (!known) return false;
  id = {info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
  return true;
}

bool place_of(const std::string& path, output_place& place) {
  std::wstring wide;
  if (!widen(path, wide) || wide.empty()) return false;
  // The path made whole, as the system takes it: absolute, without "." and
  // ".." parts, the name without the dots and blanks it drops at its end.
  std::wstring full(MAX_PATH, L'\0');
  for (bool done = false; !done;) {
    const DWORD n =
        ::GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0) return false;
    done = n < full.size();
    full.resize(n);
  }
  // A link to a file stands for the file it resolves to.
  const DWORD attributes = ::GetFileAttributesW(full.c_str());
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
    const HANDLE h = ::CreateFileW(full.c_str(), FILE_READ_ATTRIBUTES,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                   OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      std::wstring final_path(MAX_PATH, L'\0');
      for (bool done = false; !done;) {
        const DWORD n =
            ::GetFinalPathNameByHandleW(h, final_path.data(), static_cast<DWORD>(final_path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        done = n == 0 || n < final_path.size();
        if (n > 0) final_path.resize(n);
        if (done && n > 0) full = final_path;
      }
      ::CloseHandle(h);
    }
  }
  const auto slash = full.find_last_of(L"\\/");
  if (slash == std::wstring::npos) return false;
  std::wstring name = full.substr(slash + 1);
  if (name.empty() || name == L"." || name == L"..") return false;
  std::wstring folder = full.substr(0, slash);
  // The root of a drive is its folder with the separator.
  if (folder.empty() || folder.back() == L':') folder += L'\\';
  std::string folder_path;
  if (!narrow(folder, folder_path) || !identify_file(folder_path, place.folder)) return false;
  // A name is the same in either case.
  const int units = static_cast<int>(name.size());
  std::wstring upper(name.size(), L'\0');
  if (::LCMapStringW(LOCALE_INVARIANT, LCMAP_UPPERCASE, name.data(), units, upper.data(), units) ==
      units) {
    name = upper;
  }
  return narrow(name, place.name);
}

}  // namespace detail

void guard_standard_streams() noexcept {
  // A descriptor 0, 1 or 2 without a handle would be taken by the first file
  // the run opens, and console lines would land in it.
  for (int fd = 0; fd <= 2; ++fd) {
    const intptr_t h = ::_get_osfhandle(fd);
    if (h != -1 && h != -2) continue;
    const int null = ::_open("NUL", _O_RDWR | _O_BINARY | _O_NOINHERIT);
    if (null >= 0 && null != fd) {
      (void)::_dup2(null, fd);
      (void)::_close(null);
    }
  }
  // Bytes as they are: no LF becomes CR LF on the way out.
  (void)::_setmode(0, _O_BINARY);
  (void)::_setmode(::_fileno(stdout), _O_BINARY);
  (void)::_setmode(::_fileno(stderr), _O_BINARY);
}

void prepare_process() noexcept { guard_standard_streams(); }

void utf8_arguments(int& argc, char**& argv) {
  int n = 0;
  LPWSTR* wide = ::CommandLineToArgvW(::GetCommandLineW(), &n);
  if (wide == nullptr) return;
  static std::vector<std::string> args;
  static std::vector<char*> pointers;
  args.assign(static_cast<std::size_t>(n), std::string());
  bool all = n > 0;
  for (std::size_t i = 0; all && i < args.size(); ++i) {
    all = detail::narrow(wide[i], args[i]);
  }
  ::LocalFree(wide);
  // Arguments that do not convert stay as the runtime gave them.
  if (!all) return;
  pointers.clear();
  for (std::string& a : args) pointers.push_back(a.data());
  pointers.push_back(nullptr);
  argc = n;
  argv = pointers.data();
}

}  // namespace quelbrook::records
