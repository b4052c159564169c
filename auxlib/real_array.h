//===- auxlib/real_array.h - Real-array file reader -----------------------===//
//
// READREAL fills a table of 64-bit reals, NCOL columns by NROW rows (column
// index fastest), from a text file: NHEAD header records passed over, then one
// free-format value list per row. A row starts on a fresh record and may go on
// over further records; the rest of its last record is passed over. The table
// is not cleared first: a null value or a slash leaves cells as they were.
// Every failure ends the run through ERROR2.
//
#pragma once

#include "records/run_context.h"
#include "records/source_site.h"

#include <span>
#include <string_view>

namespace quelbrook::auxlib {

/// Reads the real-array file FNAME into RDATA (NROW by NCOL cells; RDATA must
/// hold at least that many). Ends the run through ERROR2 with "Error opening
/// file", "Error reading file header" (fewer than NHEAD records) or "Error
/// reading file" (the file ends inside a row, or a value is not a number) and
/// FNAME. With NCOL 0 or less each row passes over one record.
void READREAL(records::run_context& ctx, std::string_view FNAME, std::span<double> RDATA, int NROW,
              int NCOL, int NHEAD,
              quelbrook::source_site caller = quelbrook::source_site::current());

}  // namespace quelbrook::auxlib
