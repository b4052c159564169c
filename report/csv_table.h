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

#include <string>
#include <string_view>

namespace quelbrook::report {

/// The header line of the CSV table.
inline constexpr std::string_view CSV_HEADER =
    "case,case_title,direction,point,point_name,mainstem,year,volume_af,impact_af";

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
