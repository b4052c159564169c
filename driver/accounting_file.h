//===- driver/accounting_file.h - The accounting-point file ---------------===//
//
// One record per accounting point: a name and up to 16 signed gage ids,
// blank-separated tokens (a token in double quotes may hold blanks). READACCT
// reads the file named by acct_file into NACCT, NAME and GAGE and lists every
// point on the console.
//
#pragma once

#include "driver/run_data.h"
#include "records/source_site.h"

namespace quelbrook::driver {

/// Reads the accounting-point file d.acct_file and closes it. Between the
/// open and the first read it lowers iyr0 by one (from then on the year
/// before the first accounting year) and sets NYEAR and NACCT to 0.
///
/// A file that cannot be opened gives the message "Cannot open file " and the
/// 128-character path, an explanation with the system's reason and the path
/// as the system resolves it, and no points. A record without a name token
/// gives the message "Error reading account name " and the record, and counts
/// as a point with a blank name. A 33rd record gives "Too many accounting
/// points" and ends the run with the subscript check of NAME (status 2),
/// explained first. The list ends at the first read that fails, at the end of
/// the file or by an error. A tab in a record, and a name that begins with a
/// letter or a digit (its first character is never shown), give warnings.
/// d.point_line(I) is the line of point I.
void READACCT(run_data& d, quelbrook::source_site caller = quelbrook::source_site::current());

}  // namespace quelbrook::driver
