//===- records/checks.h - Checked arrays and value-tracked scalars --------===//
//
// The run-time checks of the driver, the hydrograph reader and the report
// writer. Arrays are 1-based with fixed capacity and are indexed only through
// operator(), which checks every subscript in every build; a scalar that may be
// read before it is given a value is a valued<T>. A failed check ends the run
// with the error report (status 2), naming the check, the array or variable,
// the routine, the source line, and the subscript with the bound it broke.
// Each array and scalar is made for a run (its context) and ends that run,
// with the explanation the run has in force for its checks.
//
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include "records/source_site.h"

namespace quelbrook::records {

class run_context;

/// Ends the run: subscript `dim` (1-based) of `array` is `value`, outside lo..hi.
[[noreturn]] void subscript_failure(run_context& ctx, const char* array, int dim, long long value,
                                    long long lo, long long hi, quelbrook::source_site site);

/// Ends the run: `variable` is read before it was given a value.
[[noreturn]] void value_failure(run_context& ctx, const char* variable,
                                quelbrook::source_site site);

/// An explanation, in terms of the run's input, that a failed run-time check
/// of the run gives on standard error before its error report (empty: none).
/// The caller that knows what a check failing would mean sets it; for
/// example the driver, when the accounting period starts before the first
/// step.
void explain_checks(run_context& ctx, std::string_view text);

/// The subscript check of every 1-based array: returns when i is within
/// 1..n, and otherwise ends the run with the error report.
inline void check_subscript(run_context& ctx, const char* name, int dim, long long i, long long n,
                            quelbrook::source_site site) {
  if (i < 1 || i > n) subscript_failure(ctx, name, dim, i, 1, n, site);
}

/// A 1-based array of N elements.
template <class T, int N>
class array1 {
 public:
  static_assert(N > 0);
  constexpr array1(run_context& ctx, const char* name) noexcept
      : ctx_(&ctx), name_(name), data_{} {}

  T& operator()(int i, quelbrook::source_site site = quelbrook::source_site::current()) {
    check_subscript(*ctx_, name_, 1, i, N, site);
    return data_[static_cast<std::size_t>(i - 1)];
  }
  const T& operator()(int i,
                      quelbrook::source_site site = quelbrook::source_site::current()) const {
    check_subscript(*ctx_, name_, 1, i, N, site);
    return data_[static_cast<std::size_t>(i - 1)];
  }
  static constexpr int size() noexcept { return N; }
  void fill(const T& v) { data_.fill(v); }
  [[nodiscard]] const char* name() const noexcept { return name_; }
  /// All N elements in order, for bulk transfers at the I/O edge.
  [[nodiscard]] std::span<T, N> elements() noexcept { return data_; }
  [[nodiscard]] std::span<const T, N> elements() const noexcept { return data_; }

 private:
  run_context* ctx_;
  const char* name_;
  std::array<T, N> data_;
};

/// A 1-based N1 by N2 array; the first subscript varies fastest in storage.
template <class T, int N1, int N2>
class array2 {
 public:
  static_assert(N1 > 0 && N2 > 0);
  constexpr array2(run_context& ctx, const char* name) noexcept
      : ctx_(&ctx), name_(name), data_{} {}

  T& operator()(int i, int j, quelbrook::source_site site = quelbrook::source_site::current()) {
    return data_[offset(i, j, site)];
  }
  const T& operator()(int i, int j,
                      quelbrook::source_site site = quelbrook::source_site::current()) const {
    return data_[offset(i, j, site)];
  }
  void fill(const T& v) { data_.fill(v); }
  [[nodiscard]] const char* name() const noexcept { return name_; }
  /// Elements (1..N1, j), the second subscript checked, for a walk over the
  /// first that keeps within 1..N1 itself.
  [[nodiscard]] std::span<const T, N1> column(
      int j, quelbrook::source_site site = quelbrook::source_site::current()) const {
    check_subscript(*ctx_, name_, 2, j, N2, site);
    return std::span<const T, N1>(
        data_.data() + static_cast<std::size_t>(N1) * static_cast<std::size_t>(j - 1),
        static_cast<std::size_t>(N1));
  }

 private:
  std::size_t offset(int i, int j, quelbrook::source_site site) const {
    check_subscript(*ctx_, name_, 1, i, N1, site);
    check_subscript(*ctx_, name_, 2, j, N2, site);
    return static_cast<std::size_t>(i - 1) +
           static_cast<std::size_t>(N1) * static_cast<std::size_t>(j - 1);
  }
  run_context* ctx_;
  const char* name_;
  std::array<T, static_cast<std::size_t>(N1) * static_cast<std::size_t>(N2)> data_;
};

/// A 1-based N1 by N2 by N3 array, stored as N3 planes of N1 by N2. A
/// plane is made (its elements value-initialized) when it is first used,
/// whether to read or to write: a run that uses few planes of a large array
/// neither fills nor touches the memory of the others.
template <class T, int N1, int N2, int N3>
class array3 {
 public:
  static_assert(N3 > 0);
  using plane_type = array2<T, N1, N2>;

  array3(run_context& ctx, const char* name) noexcept : ctx_(&ctx), name_(name) {}

  T& operator()(int i, int j, int k,
                quelbrook::source_site site = quelbrook::source_site::current()) {
    return plane(k, site)(i, j, site);
  }
  const T& operator()(int i, int j, int k,
                      quelbrook::source_site site = quelbrook::source_site::current()) const {
    return plane(k, site)(i, j, site);
  }
  /// The plane of third subscript k, itself a checked array.
  plane_type& plane(int k, quelbrook::source_site site = quelbrook::source_site::current()) {
    check_subscript(*ctx_, name_, 3, k, N3, site);
    return made(static_cast<std::size_t>(k - 1));
  }
  const plane_type& plane(int k,
                          quelbrook::source_site site = quelbrook::source_site::current()) const {
    check_subscript(*ctx_, name_, 3, k, N3, site);
    return made(static_cast<std::size_t>(k - 1));
  }
  void fill(const T& v) {
    for (std::size_t k = 0; k < planes_.size(); ++k) made(k).fill(v);
  }
  [[nodiscard]] const char* name() const noexcept { return name_; }

 private:
  /// Plane k (0-based), made now if it was not yet.
  plane_type& made(std::size_t k) const {
    std::unique_ptr<plane_type>& p = planes_[k];
    if (!p) [[unlikely]]
      p = std::make_unique<plane_type>(*ctx_, name_);
    return *p;
  }
  run_context* ctx_;
  const char* name_;
  /// A plane is part of the array's value whether or not it was made yet:
  /// making it on a read changes nothing that can be seen.
  mutable std::array<std::unique_ptr<plane_type>, N3> planes_;
};

/// A scalar that starts without a value; reading it before it is given one
/// ends the run with the value check's error report.
template <class T>
class valued {
 public:
  constexpr valued(run_context& ctx, const char* name) noexcept : ctx_(&ctx), name_(name) {}
  constexpr valued(run_context& ctx, const char* name, T initial) noexcept
      : ctx_(&ctx), name_(name), value_(initial), has_value_(true) {}

  valued& operator=(T v) noexcept {
    value_ = v;
    has_value_ = true;
    return *this;
  }
  /// The value; ends the run when there is none.
  T operator()(quelbrook::source_site site = quelbrook::source_site::current()) const {
    if (!has_value_) value_failure(*ctx_, name_, site);
    return value_;
  }
  [[nodiscard]] bool has_value() const noexcept { return has_value_; }
  [[nodiscard]] const char* name() const noexcept { return name_; }

  /// The storage and its flag, for readers that fill the value in place
  /// (a value-list item sets the flag only when it gives a value).
  T& storage() noexcept { return value_; }
  bool& flag() noexcept { return has_value_; }

 private:
  run_context* ctx_;
  const char* name_;
  T value_{};
  bool has_value_ = false;
};

}  // namespace quelbrook::records
