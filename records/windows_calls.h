//===- records/windows_calls.h - Windows calls shared by the layer --------===//
//
// Internal to the record layer's Windows files: the system's header, with
// the settings the layer takes it with (no rarely used parts, no min and max
// macros), a path's bytes as the wide characters of the system's calls and
// back, and the errno value of a system error.
//
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace quelbrook::records::detail {

/// The path's bytes taken as UTF-8, in UTF-16 for the wide-character calls;
/// backslashes, drive letters and every other character as they stand.
/// False (errno EILSEQ) when the bytes are no UTF-8.
[[nodiscard]] bool widen(const std::string& path, std::wstring& wide);

/// The UTF-8 bytes of a path the system gives in UTF-16. False when it holds
/// no valid UTF-16.
[[nodiscard]] bool narrow(const std::wstring& wide, std::string& path);

/// The errno value that stands for a Windows error code (GetLastError()).
[[nodiscard]] int errno_of(unsigned long error) noexcept;

}  // namespace quelbrook::records::detail
