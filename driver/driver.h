//===- driver/driver.h - The run driver -----------------------------------===//
//
// The driver subsystem: the command line, the parameter file, the
// accounting-point file, the order of the run and its console log. It owns
// every run value and hands them by reference to the hydrograph reader
// (hydrograph/) and the report writer (report/), which use only util/.
//
#pragma once

namespace quelbrook::records {
class sink;
}  // namespace quelbrook::records

namespace quelbrook::driver {

/// Performs one whole run for the command line (argc, argv) and returns the
/// process exit status: 0 for a normal end or a plain stop, 1 for a stop of
/// quelbrook's own making (wrong argument count, case count, fatal messages),
/// 2 for the record layer's error reports. Console output is flushed. The
/// run has a context of its own, which it makes and ends: runs one after
/// the other, or side by side in threads, share nothing but the process.
[[nodiscard]] int run(int argc, const char* const* argv);
/// The same run with its console lines written to `out` and its
/// diagnostics to `err` instead of the process's standard output and error.
[[nodiscard]] int run(int argc, const char* const* argv, records::sink& out, records::sink& err);

}  // namespace quelbrook::driver
