//===- tools/hydfile/csv_text.h - Text helpers of the CSV readers ---------===//
//
// Internal to tools/hydfile: what the reader of the hydrograph CSV form and
// the reader of observation output share: blanks, trimming, a comparison
// without letter case, a quoted text for messages, and the collector of a
// failure as "NAME:LINE: what".
//
#pragma once

#include "records/diagnostics.h"
#include "records/status.h"
#include "tools/hydfile/hydfile.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quelbrook::hydfile::detail {

inline constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";
inline constexpr std::string_view TIME_COLUMN = "time";

inline bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }

inline std::string_view trim(std::string_view s) noexcept {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

inline bool equal_ignoring_case(std::string_view a, std::string_view b) noexcept {
  const auto lower = [](char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
  };
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

/// A text from a file, quoted for a message: non-printing bytes escaped and
/// a long text cut, so that no raw binary reaches the terminal.
inline std::string quoted(std::string_view text) { return records::quote_text(text); }

/// Collects the failure of a parse as "NAME: what" or "NAME:LINE: what",
/// and in its parts in `parts` when that is given.
struct failure {
  std::string_view name;
  std::string& error;
  file_failure* parts;

  int because(std::string_view what) const { return in({}, what); }

  /// The failure of the record `record` ("text header"), which `what` names
  /// in its own words.
  int in(std::string_view record, std::string_view what) const {
    error.assign(name);
    error += ": ";
    error += what;
    return noted(record, what);
  }

  int at(std::size_t line, std::string_view what) const {
    error.assign(name);
    error += ':';
    error += std::to_string(line);
    error += ": ";
    error += what;
    return noted("line " + std::to_string(line), what);
  }

 private:
  int noted(std::string_view record, std::string_view what) const {
    if (parts != nullptr)
      *parts = {std::string(name), std::string(record), std::string(what), error};
    return records::IOSTAT_BAD_VALUE;
  }
};

}  // namespace quelbrook::hydfile::detail
