//===- auxlib/monthly_store.h - Monthly value store -----------------------===//
//
// STOREMONTH writes one table of 64-bit reals, scaled by a factor, to a file of
// its own named after a directory, the period and a suffix:
//   DIRNAME/steady.SUFFIX     for IYEAR 0 or less (the steady state)
//   DIRNAME/1950.SUFFIX       for a year (IMONTH 0 or less): width 4
//   DIRNAME/1950.07.SUFFIX    for month 7 of 1950: IYEAR + 0.01 * IMONTH,
//                             width 7 with 2 decimals (month 100 gives 1951.00)
// DIRNAME counts up to its last non-blank character, SUFFIX with its full
// length. A factor of 0, or a table whose scaled values are all 0, writes
// nothing. The file is one binary record of the scaled values, row after row,
// or a text file of one free-format line per row. Failures to open or write do
// not end the run: each gives a message and the routine goes on.
//
#pragma once

#include "records/run_context.h"
#include "records/source_site.h"

#include <span>
#include <string_view>

namespace quelbrook::auxlib {

/// Writes FACTOR * SVALUE (NROW by NCOL cells, column index fastest; SVALUE
/// must hold at least that many) to the file named for DIRNAME, IYEAR, IMONTH
/// and SUFFIX, as one binary record when IBINARY is not 0, else as text. The
/// directory is not created. A file that cannot be opened gives the message
/// "Cannot open file " and the 256-character name; each write that fails gives
/// "Cannot write to file " and the name. A name longer than 256 characters
/// ends the run with the record layer's error report; no file is created.
void STOREMONTH(records::run_context& ctx, std::span<const double> SVALUE, double FACTOR, int NROW,
                int NCOL, int IYEAR, int IMONTH, std::string_view DIRNAME, std::string_view SUFFIX,
                int IBINARY, quelbrook::source_site caller = quelbrook::source_site::current());

}  // namespace quelbrook::auxlib
