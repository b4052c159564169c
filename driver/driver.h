//===- driver/driver.h - The run driver -----------------------------------===//
//
// The driver subsystem: the command line, the parameter file, the
// accounting-point file, the order of the run and its console log. It owns
// every run value and hands them by reference to the hydrograph reader
// (hydrograph/) and the report writer (report/), which use only util/.
//
#pragma once

namespace quelbrook::driver {

/// Performs one whole run for the command line (argc, argv) and returns the
/// process exit status: 0 for a normal end or a plain stop, 1 for a stop of
/// quelbrook's own making (wrong argument count, case count, fatal messages),
/// 2 for the record layer's error reports. Console output is flushed.
[[nodiscard]] int run(int argc, const char* const* argv);

}  // namespace quelbrook::driver
