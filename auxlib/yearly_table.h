//===- auxlib/yearly_table.h - Yearly table reader ------------------------===//
//
// A yearly table is a text file with a header record naming the columns (a
// time label, then the column labels in order) and data records that begin
// with a year followed by one value per column. READYEARS fills a
// year-by-column table for a range of years: years outside the range are
// passed over, years not in the file stay 0, and a year given on several
// records keeps the values of the last. A record whose first character is "#"
// is a comment, a record of blanks is passed over. On data records tokens are
// separated by blanks only, and every character outside 0x20 to 0x7E (a tab
// among them) counts as a blank. Each record counts with its first 1024
// characters. Every failure ends the run through ERROR2.
//
// CHECKHDR, LINEFIX, INTIN and REALIN are the steps READYEARS is made of, for
// programs that read records of the same kind themselves.
//
#pragma once

#include "records/run_context.h"
#include "records/source_site.h"
#include "util/capacities.h"
#include "util/text.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace quelbrook::auxlib {

/// An expected column label: capital letters, padded with blanks.
using year_label = text<LENYLABEL>;

/// Reads the yearly table FNAME into YDATA: years IYRBGN to IYREND by columns
/// 1 to NDATA, the year index fastest, so YDATA must hold at least
/// (IYREND - IYRBGN + 1) * NDATA values; LABEL(1 to NDATA) are the expected
/// column labels. Every cell is set to 0 first. Ends the run through ERROR2
/// with "Cannot open file", "Cannot read file" (no first record), the header
/// messages of CHECKHDR, "Invalid year in file" or "Invalid data in file" and
/// FNAME.
void READYEARS(records::run_context& ctx, std::string_view FNAME, std::span<double> YDATA,
               std::span<const year_label> LABEL, int NDATA, int IYRBGN, int IYREND,
               quelbrook::source_site caller = quelbrook::source_site::current());

/// Checks the header record TEXTLINE: a first token (the time label, not
/// examined), then NDATA tokens whose first 32 characters, in capitals, equal
/// LABEL(1 to NDATA); tokens after them are ignored. Returns only when the
/// header is valid. Ends the run through ERROR2 with "Invalid time label",
/// "Invalid data label" (too few tokens) or "Data label out of order " and the
/// offending token, and FNAME.
void CHECKHDR(records::run_context& ctx, std::string_view FNAME, std::string_view TEXTLINE,
              std::span<const year_label> LABEL, int NDATA,
              quelbrook::source_site caller = quelbrook::source_site::current());

/// Turns every character of TEXTLINE below 0x20 or above 0x7E into a blank;
/// then 1 when the first character is "#" (a comment), -1 when the record is
/// blank (also an empty one), 0 otherwise.
[[nodiscard]] int LINEFIX(records::run_context& ctx, std::span<char> TEXTLINE,
                          quelbrook::source_site caller = quelbrook::source_site::current());

/// The next blank-delimited token of TEXTLINE at or after ISTART, read as an
/// integer (optional sign and digits; its first 32 characters count). INEXT is
/// set to the blank after the token, or past the end of the line. IERR is 0
/// when the token is an integer, -1 when there is no token (INEXT past the
/// end, result 0), positive when the token is not an integer (the result is
/// then not to be used). ISTART is read before INEXT is written, so one
/// variable may serve as both.
[[nodiscard]] std::int32_t INTIN(records::run_context& ctx, std::string_view TEXTLINE, int ISTART,
                                 int& INEXT, int& IERR,
                                 quelbrook::source_site caller = quelbrook::source_site::current());

/// As INTIN, for a real: optional sign, digits with an optional decimal point,
/// an optional exponent with E or D; a token without a decimal point is an
/// integral value.
[[nodiscard]] double REALIN(records::run_context& ctx, std::string_view TEXTLINE, int ISTART,
                            int& INEXT, int& IERR,
                            quelbrook::source_site caller = quelbrook::source_site::current());

}  // namespace quelbrook::auxlib
