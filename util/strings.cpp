//===- util/strings.cpp - Significant length, capitals, tokens ------------===//

#include "util/strings.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace quelbrook::util {
namespace {

// Character at 1-based position p of t; callers keep 1 <= p <= size.
char at(std::string_view t, int p) noexcept { return t[static_cast<std::size_t>(p - 1)]; }

int size_of(std::string_view t) noexcept {
  // A text is never longer than a 32-bit position can address.
  return static_cast<int>(std::min<std::size_t>(t.size(), 0x7fffffff));
}

}  // namespace

int LENGTH0(std::string_view t) noexcept {
  for (int p = size_of(t); p >= 1; --p) {
    if (at(t, p) != ' ') return p;
  }
  return 0;
}

int LENGTH(std::string_view t) noexcept { return std::max(LENGTH0(t), 1); }

// Cut at the view's own last non-blank, not at a 32-bit position, so that a
// text of any size is cut right.
std::string_view significant0(std::string_view t) noexcept {
  const std::size_t last = t.find_last_not_of(' ');
  return t.substr(0, last == std::string_view::npos ? 0 : last + 1);
}

std::string_view significant(std::string_view t) noexcept {
  if (t.empty()) return " ";
  const std::string_view cut = significant0(t);
  return cut.empty() ? t.substr(0, 1) : cut;
}

void UPPERCASE(std::span<char> t) noexcept {
  for (char& c : t) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
  }
}

text<LENTOKEN> CHARIN(std::string_view line, int start, int& pos, int& ios) noexcept {
  const int n = size_of(line);
  text<LENTOKEN> token;
  ios = -1;
  // Positions before column 1 are taken as column 1.
  int p = std::max(start, 1);
  while (p <= n && at(line, p) == ' ') ++p;
  if (p > n) {
    pos = p;
    return token;
  }
  int first = p;
  int last = 0;  // last character of the token; last < first for an empty token
  if (at(line, p) == '"') {
    first = p + 1;
    ++p;
    while (p <= n && at(line, p) != '"') ++p;
    if (p > n) {
      pos = n + 1;
      return token;
    }
    last = p - 1;
    pos = p + 1;
  } else {
    while (p <= n && at(line, p) != ' ') ++p;
    last = p <= n ? p : n;
    pos = p;
  }
  if (last >= first) {
    token = line.substr(static_cast<std::size_t>(first - 1),
                        static_cast<std::size_t>(last - first + 1));
  }
  ios = 0;
  return token;
}

bool EOL(std::string_view line, int& pos) noexcept {
  const int n = size_of(line);
  while (pos <= n && pos >= 1 && at(line, pos) == ' ') ++pos;
  return pos > n;
}

std::string folded(std::string_view t) {
  std::string s;
  for (const char c : t) {
    if (c == ' ') continue;
    s += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return s;
}

std::size_t edit_distance(std::string_view a, std::string_view b) {
  // One row of the distance table, overwritten in place row by row.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace quelbrook::util
