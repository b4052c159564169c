//===- auxlib/zone_flags.h - Zone-flag file reader ------------------------===//
//
// READFLAGS fills an integer table of model cells, NCOL columns by NROW rows
// (column index fastest), from a text file in one of three forms:
//  - the name "*": no file; every cell is zone 1, the one zone named "*";
//  - a zone file (MXZONE >= 1): a record of zone names, then one record per
//    row with one character per cell, a digit or a blank (0);
//  - a flag file (MXZONE <= 0): one record per row, two characters per cell
//    holding a right-aligned integer, a blank field being 0.
// A row of more than 999 cells goes on in the next record, 999 cells to a
// record. Every condition the reader cannot go on from ends the run through
// ERROR2.
//
#pragma once

#include "records/checks.h"
#include "records/run_context.h"
#include "records/source_site.h"
#include "util/text.h"

#include <cstddef>
#include <cstdint>
#include <ranges>
#include <span>
#include <string_view>
#include <type_traits>

namespace quelbrook::auxlib {

namespace detail {
template <class T>
struct is_text : std::false_type {};
template <int N>
struct is_text<text<N>> : std::true_type {};
/// A contiguous range of texts of one length.
template <class R>
concept text_range =
    std::ranges::contiguous_range<R> && is_text<std::ranges::range_value_t<R>>::value;
}  // namespace detail

/// ZONENAME: a view of the caller's array of zone names, all of one declared
/// length. The names are either the project's texts (text<N>) or a plain
/// character array holding the names back to back.
class zone_name_table {
 public:
  /// Names stored back to back in `storage`, `length` characters each; a
  /// length of 0 or less holds no names.
  zone_name_table(std::span<char> storage, int length) noexcept;
  /// The texts of a span (every element of it a name).
  template <int N, std::size_t E>
  zone_name_table(std::span<text<N>, E> names) noexcept  // NOLINT: implicit by design
      : data_(names.data()), count_(names.size()), length_(N), store_(&store_text<N>) {}
  /// The texts of a contiguous container (std::vector, std::array).
  template <detail::text_range R>
  zone_name_table(R& names) noexcept  // NOLINT: implicit by design
      : zone_name_table(std::span(names)) {}
  /// All names of a 1-based array.
  template <int N, int M>
  zone_name_table(records::array1<text<N>, M>& names) noexcept  // NOLINT: implicit by design
      : zone_name_table(names.elements()) {}

  /// Number of names the table holds.
  [[nodiscard]] std::size_t size() const noexcept { return count_; }
  /// Declared length of each name.
  [[nodiscard]] int length() const noexcept { return length_; }
  /// Stores `name` as name i (1 to size()), cut to the names' length or padded
  /// with blanks. Does nothing for an i outside the table.
  void store(std::size_t i, std::string_view name) const noexcept;

 private:
  using store_fn = void (*)(void* data, std::size_t index, std::string_view name) noexcept;
  template <int N>
  static void store_text(void* data, std::size_t index, std::string_view name) noexcept {
    std::span<text<N>>(static_cast<text<N>*>(data), index + 1)[index] = name;
  }

  void* data_;
  std::size_t count_;
  int length_;
  store_fn store_;  ///< null for back-to-back characters
};

/// Reads the zone or flag file FNAME into IFLAG (NROW by NCOL cells, column
/// index fastest; IFLAG must hold at least that many). The zone form and the
/// "*" form also set NZONE and ZONENAME(1 to NZONE); the flag form leaves them.
/// Ends the run through ERROR2 with "Error opening file", "Too many zones in",
/// "Error reading file" or "Zone out of range in file" and FNAME; a zone file
/// without its name record ends it with the record layer's error report.
void READFLAGS(records::run_context& ctx, std::string_view FNAME, std::span<std::int32_t> IFLAG,
               int NROW, int NCOL, const zone_name_table& ZONENAME, int& NZONE, int MXZONE,
               quelbrook::source_site caller = quelbrook::source_site::current());

}  // namespace quelbrook::auxlib
