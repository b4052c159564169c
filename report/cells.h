//===- report/cells.h - The numbers of the report's cells -----------------===//
//
// What every output of the report subsystem shows is formed here once: a
// cell's value (the reference volume, or an impact case's signed difference
// from it), a point's column head, and the two totals of a row over the
// summed block. TABLE, the CSV table and the chart all take their numbers
// from these routines, so that they agree to the bit.
//
#pragma once

#include "records/checks.h"
#include "util/capacities.h"
#include "util/run_types.h"
#include "util/text.h"

#include <span>
#include <string_view>

namespace quelbrook::report {

inline constexpr char MAINSTEM = '*';  ///< marker of a point that enters "Mainstem Total"

/// The column head of a point: its name from the second character up to its
/// last non-blank one; empty for a one-character or all-blank name.
[[nodiscard]] std::string_view head_text(const text<LENNAME>& name);

/// True when the point's name carries the mainstem marker.
[[nodiscard]] inline bool is_mainstem(const text<LENNAME>& name) {
  return name.view().front() == MAINSTEM;
}

/// A cell of case L's table from the point's reference volume v0 and its
/// volume v1 in case L: v0 itself for the reference case (L = 1, DIR not
/// used), otherwise DIR * (v1 - v0).
[[nodiscard]] inline double cell_value_of(int L, double v0, double v1, double DIR) {
  return L == 1 ? v0 : DIR * (v1 - v0);
}

/// The cell of point K and year index IYR in case L's table.
[[nodiscard]] inline double cell_value(int L, const volume_plane& VOL0, const volume_plane& VOL1,
                                       double DIR, int K, int IYR) {
  return L == 1 ? VOL0(K, IYR) : cell_value_of(L, VOL0(K, IYR), VOL1(K, IYR), DIR);
}

/// The two totals of a row, collected over the summed block in ascending
/// order of point from the unrounded values.
struct row_totals {
  double SMS = 0.0;  ///< "Mainstem Total": the points marked "*"
  double SUM = 0.0;  ///< "Total": every point of the summed block

  /// Adds the value of a point of the summed block named `name`.
  void add(const text<LENNAME>& name, double vol) {
    SUM += vol;
    if (is_mainstem(name)) SMS += vol;
  }
};

/// What the CSV table and the chart read of a run: the whole volume array,
/// the case table and the cases that take part, in ascending order (the
/// reference case, 1, first).
struct run_view {
  const volume_array& VOLM;
  const records::array1<text<LENCASE>, MXCASE>& casename;
  const records::array1<double, MXCASE>& casedir;
  std::span<const int> cases;
  const name_table& NAME;
  int IYR0;  ///< the year before the first accounting year
  int NACCT;
  int NYEAR;
};

}  // namespace quelbrook::report
