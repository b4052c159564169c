//===- report/table.h - The HTML impact report's tables -------------------===//
//
// The report subsystem: document_head and document_foot (report/document.h)
// open and close the report's HTML document, TABLE appends one case's table
// to it between them (the reference volumes for case 1, the signed
// differences from the reference for an impact case, with the two totals and
// the Average row), and IREP gives the displayed integer of a volume. Beside
// the report it writes, from the same cells (report/cells.h), the CSV table
// (report/csv_table.h) and the chart page (report/chart.h). It uses only
// util/.
//
#pragma once

#include "records/text_files.h"
#include "report/irep.h"
#include "util/capacities.h"
#include "util/run_types.h"
#include "util/text.h"

#include "records/source_site.h"

namespace quelbrook::report {

/// Appends the table of case L to `report`. A failed write ends the run with
/// the record layer's error report.
///
/// Points 1 to min(NACCT, 23) form the summed block; with NACCT of 23 or
/// fewer every row closes with its totals line. For L = 1 the cells are VOL0
/// itself and DIR is not used; otherwise DIR * (VOL1 - VOL0). NACCT above 32
/// or NYEAR above 128 ends the run with the subscript check's error report;
/// NYEAR of 0 or less gives no year rows and an Average row of asterisks.
void TABLE(records::text_out& report, int L, const text<LENCASE>& TITLE, const volume_plane& VOL0,
           const volume_plane& VOL1, double DIR, const name_table& NAME, int IYR0, int NACCT,
           int NYEAR, quelbrook::source_site caller = quelbrook::source_site::current());

}  // namespace quelbrook::report
