//===- util/text.h - Fixed-length blank-padded texts ----------------------===//
//
// Every text of a run is a field of fixed width N padded on the right with
// blanks. Assigning a longer text cuts it to its first N characters, a shorter
// one is padded. Positions run from 1; taking a character or a part by
// position is checked against the field's bounds.
//
#pragma once

#include "records/checks.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include "records/source_site.h"

namespace quelbrook {

template <int N>
class text {
 public:
  static_assert(N > 0);

  text() noexcept { c_.fill(' '); }
  text(std::string_view s) noexcept { assign(s); }  // NOLINT: implicit by design
  text& operator=(std::string_view s) noexcept {
    assign(s);
    return *this;
  }
  template <int M>
  explicit text(const text<M>& other) noexcept {
    assign(other.view());
  }

  void assign(std::string_view s) noexcept {
    const std::size_t n = std::min(s.size(), static_cast<std::size_t>(N));
    std::copy_n(s.data(), n, c_.begin());
    std::fill(c_.begin() + static_cast<std::ptrdiff_t>(n), c_.end(), ' ');
  }

  /// All N characters, trailing blanks included.
  [[nodiscard]] std::string_view view() const noexcept { return {c_.data(), c_.size()}; }
  /// The field's storage, for readers that fill it in place.
  [[nodiscard]] std::span<char, N> span() noexcept { return c_; }

  /// Character at position i (1-based), checked: a bad position ends the
  /// run of `ctx`.
  [[nodiscard]] char at(records::run_context& ctx, int i,
                        quelbrook::source_site site = quelbrook::source_site::current()) const {
    records::check_subscript(ctx, "text position", 1, i, N, site);
    return c_[static_cast<std::size_t>(i - 1)];
  }
  /// Characters from position i to j inclusive, both checked; empty when j < i.
  [[nodiscard]] std::string_view sub(
      records::run_context& ctx, int i, int j,
      quelbrook::source_site site = quelbrook::source_site::current()) const {
    records::check_subscript(ctx, "text start position", 1, i, N, site);
    if (j < i) return {};
    records::check_subscript(ctx, "text end position", 1, j, N, site);
    return {c_.data() + (i - 1), static_cast<std::size_t>(j - i + 1)};
  }

  static constexpr int size() noexcept { return N; }
  friend bool operator==(const text& a, const text& b) noexcept { return a.c_ == b.c_; }
  friend bool operator==(const text& a, std::string_view b) noexcept {
    return a == text(b) && b.size() <= N;
  }

 private:
  std::array<char, N> c_;
};

/// A path in a field of N characters: a path that fits the field is held as
/// every text is, padded with blanks to N; a longer one is held whole (its
/// trailing blanks dropped), never cut, so that the file it names is the
/// file opened. Anything that shows the field shows the path whole then.
template <int N>
class path_text {
 public:
  static_assert(N > 0);
  path_text() : s_(static_cast<std::size_t>(N), ' ') {}
  path_text(std::string_view s) { assign(s); }  // NOLINT: implicit by design
  path_text& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  template <int M>
  explicit path_text(const path_text<M>& other) {
    assign(other.view());
  }
  void assign(std::string_view s) {
    const std::size_t last = s.find_last_not_of(' ');
    const std::size_t used = last == std::string_view::npos ? 0 : last + 1;
    if (used <= static_cast<std::size_t>(N)) {
      s_.assign(s.substr(0, std::min(s.size(), static_cast<std::size_t>(N))));
      s_.resize(static_cast<std::size_t>(N), ' ');
    } else {
      s_.assign(s.substr(0, used));
    }
  }
  /// The field of N characters, or the whole path where it is longer.
  [[nodiscard]] std::string_view view() const noexcept { return s_; }
  /// True when the path does not fit a field of N characters.
  [[nodiscard]] bool is_long() const noexcept { return s_.size() > static_cast<std::size_t>(N); }
  static constexpr int size() noexcept { return N; }
  /// Compared as a field of N characters: `b` padded with blanks.
  friend bool operator==(const path_text& a, std::string_view b) {
    return b.size() <= static_cast<std::size_t>(N) && a.view() == path_text(b).view();
  }

 private:
  std::string s_;
};

}  // namespace quelbrook
