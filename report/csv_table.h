//===- report/csv_table.h - The report's numbers as one CSV table ---------===//
//
// The CSV table holds every number the report's tables are made of, one row
// per case, accounting point and year, unrounded, for a spreadsheet or a
// script: RFC 4180 fields (quoted where they hold a comma, a double quote or
// a line end), records ending in CR LF, a header line first.
//
#pragma once

#include "records/text_files.h"
#include "report/cells.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace quelbrook::report {

/// The header line of the CSV table.
inline constexpr std::string_view CSV_HEADER =
    "case,case_title,direction,point,point_name,mainstem,year,volume_af,impact_af";

/// One row of the CSV table, as its fields hold it: `point` is the point's
/// number ("1") or the total's name, `mainstem` "1", "0" or empty (the
/// totals), `impact` none for the reference case. The views last until the
/// next row.
struct csv_row {
  int L;
  std::string_view title;
  double dir;
  std::string_view point;
  std::string_view point_name;
  std::string_view mainstem;
  std::int64_t year;
  double volume;
  std::optional<double> impact;
};

/// Calls `each` with every row of the CSV table of the run, in the order
/// write_csv_table writes them (the header line is none of them), so that a
/// program holding the library gets the table's numbers without the file.
void csv_rows(const run_view& run, const std::function<void(const csv_row&)>& each);

/// Writes the CSV table of the run to `out`: the header line, then for each
/// case taking part, in case order, the rows of points 1 to NACCT and then
/// the rows "Mainstem Total" and "Total", each year by year.
///
/// volume_af is the case's annual volume; impact_af the cell of the case's
/// report table, DIR * (case - reference), and empty for the reference case,
/// which has no impact. The totals are formed over the summed block as the
/// report forms them: a total's volume_af sums the case's volumes, its
/// impact_af the impacts. Numbers are written in the shortest form that
/// reads back to the same double ("nan", "inf" and "-inf" for the values
/// that are none). mainstem is 1 for a point whose name carries the
/// mainstem marker, 0 for any other, empty on the totals' rows. A failed
/// write ends the run with the record layer's error report.
void write_csv_table(records::text_out& out, const run_view& run);

/// Appends `field` to `line` as an RFC 4180 field: in double quotes, its
/// own doubled, when it holds a comma, a double quote, a CR or a LF.
void append_csv_field(std::string& line, std::string_view field);

/// Appends the shortest form of `v` that reads back to the same double.
void append_number(std::string& line, double v);

}  // namespace quelbrook::report
