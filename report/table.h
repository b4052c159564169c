//===- report/table.h - The HTML impact report's tables -------------------===//
//
// The report subsystem: TABLE appends one case's table to the open report
// file (the reference volumes for case 1, the signed differences from the
// reference for an impact case, with the two totals and the Average row), and
// IREP gives the displayed integer of a volume. It uses only util/.
//
#pragma once

#include "util/capacities.h"
#include "util/records/text_files.h"
#include "util/run_types.h"
#include "util/text.h"

#include <source_location>

namespace quelbrook::report {

/// Appends the table of case L to `report`. A failed write ends the run with
/// the record layer's error report.
void TABLE(records::text_out& report, int L, const text<LENCASE>& TITLE, const volume_plane& VOL0,
           const volume_plane& VOL1, double DIR, const name_table& NAME, int IYR0, int NACCT,
           int NYEAR, std::source_location caller = std::source_location::current());

}  // namespace quelbrook::report
