//===- hydrograph/term_file.h - The term table and a case's term file -----===//
//
// Internal to hydrograph/. The term table lists every matched gage slot of a
// case in the order accounting point, then slot: its accounting point, slot,
// series and sign. The term file shows that table in seven heading lines,
// then one line per year with each term's volume (without its sign). Every
// line is one 16-column field per term and nothing after the last one; a
// number that does not fit its field is 16 asterisks.
//
#pragma once

#include "records/checks.h"
#include "records/fixed_layout.h"
#include "records/text_files.h"
#include "util/capacities.h"
#include "util/run_types.h"

namespace quelbrook::hydrograph::detail {

inline constexpr int TERMFIELD = 16;    ///< columns of one term's field in the term file
inline constexpr int TERMTEXT = 15;     ///< characters of a name or gage id shown in a field
inline constexpr int TERMDECIMALS = 2;  ///< fraction digits of a yearly volume

/// The terms of one case. Storing a term beyond MXTERM ends the run with the
/// subscript check's report on idacct and its bound.
struct term_table {
  explicit term_table(records::run_context& ctx)
      : idacct(ctx, "idacct"),
        idgage(ctx, "idgage"),
        idhyd(ctx, "idhyd"),
        signterm(ctx, "signterm") {}
  int nterm = 0;
  records::array1<int, MXTERM> idacct;       ///< accounting point of the term
  records::array1<int, MXTERM> idgage;       ///< gage slot within the point, 1 to 16
  records::array1<int, MXTERM> idhyd;        ///< series number in the hydrograph file
  records::array1<double, MXTERM> signterm;  ///< +1.0 added, -1.0 subtracted
};

/// Yearly volume of each term's series, acre-feet, without the term's sign.
using term_sums = records::array1<double, MXTERM>;

/// Writes heading lines 1 to 7 (term number, point, slot, series, sign,
/// point name and gage id, each cut to 15 characters after one blank).
/// A failed write ends the run with the record layer's error report.
void write_term_heading(records::text_out& file, const term_table& terms, const name_table& NAME,
                        const gage_table& GAGE, records::fixed_line& l);

/// Writes one year's line: each term's volume with 2 decimals.
void write_term_year(records::text_out& file, const term_table& terms, const term_sums& term,
                     records::fixed_line& l);

}  // namespace quelbrook::hydrograph::detail
