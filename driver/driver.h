//===- driver/driver.h - The run driver -----------------------------------===//
//
// The driver subsystem: the command line, the parameter file, the
// accounting-point file, the order of the run and its console log. It owns
// every run value and hands them by reference to the hydrograph reader
// (hydrograph/) and the report writer (report/), which use only util/.
//
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

/// One row of the run's CSV table (--table), its fields as values.
struct table_row {
  int case_number = 0;
  std::string case_title;
  double direction = 0.0;
  std::string point;             ///< the point's number ("1") or "Mainstem Total", "Total"
  std::string point_name;        ///< the point's column head, or the total's name
  std::optional<bool> mainstem;  ///< none on the totals' rows
  std::int64_t year = 0;
  double volume_af = 0.0;
  std::optional<double> impact_af;  ///< none for the reference case
};

/// What a run that came to its normal end accounted, for a program that
/// holds the library: the numbers its report and CSV table are made of.
struct run_results {
  bool completed = false;  ///< the run came to its normal end (a stop leaves the rest empty)
  std::vector<int> cases;  ///< the cases that take part, in case order (1, the reference, first)
  std::vector<std::string> case_titles;  ///< their titles, trailing blanks removed
  std::vector<double> directions;        ///< their impact signs
  std::vector<std::string> points;       ///< every accounting point's column head
  std::vector<char> mainstem;            ///< 1 where a point is a mainstem point
  std::vector<std::int64_t> years;       ///< the accounting years
  /// The annual volumes in acre-feet, cases x years x points, row-major.
  std::vector<double> volumes;
  std::vector<table_row> table;  ///< the rows of the CSV table, in its order
};

/// The run with its console to `out` and `err`, which at a normal end also
/// hands back in `results` what it accounted. Its files and its exit status
/// are those of the same run without `results`.
[[nodiscard]] int run(int argc, const char* const* argv, records::sink& out, records::sink& err,
                      run_results& results);

}  // namespace quelbrook::driver
