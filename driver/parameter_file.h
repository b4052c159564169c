//===- driver/parameter_file.h - The run's parameter file -----------------===//
//
// The parameter file is the run's only configuration: title, version, the
// accounting-point file, the hydrograph file of every case, the report file,
// the case option with titles and directions, the period and options, the
// term-file paths and the reservoir records. READPAR reads it record by
// record, echoes the values in force on the console and derives numcases,
// nskip and bgnrsvstep.
//
#pragma once

#include "driver/run_data.h"
#include "records/source_site.h"

namespace quelbrook::driver {

/// Reads the parameter file named by d.FILE into `d` and closes it.
///
/// A file that cannot be opened gives the console line "Cannot open file "
/// and the 256-character path, an explanation with the system's reason and
/// the path as the system resolves it, and the record layer's error report
/// (status 2); a missing record or a value that cannot be read ends the run
/// with the error report too, naming the record. numcases below 1 or above
/// MXCASE ends the run after its console line and an explanation (status 1).
/// Start and end years of 0 or less give a message and the run goes on. A tab
/// in a record read as text gives a warning.
void READPAR(run_data& d, quelbrook::source_site caller = quelbrook::source_site::current());

}  // namespace quelbrook::driver
