//===- bench/bench_case.h - The benchmark case: sizes, labels, gage ids ---===//
//
// The largest case the accounting takes: six files of 256 series, 128
// accounting years and 72 years of passed-over step records (1729 records),
// 32 accounting points with 50 gage ids among them. The number of passed-over
// years can be given to the generator and to the READSFI bench (the second
// case of the benchmark has ten times as many); both see the same case.
//
#pragma once

#include <cstdio>
#include <string>

namespace quelbrook::bench {

inline constexpr int NFILES = 6;     ///< hydrograph files: the reference case and five impacts
inline constexpr int NSERIES = 256;  ///< series per file
inline constexpr int NYEARS = 128;   ///< accounting years
inline constexpr int NPOINTS = 32;   ///< accounting points
inline constexpr int STEPS_PER_YEAR = 24;  ///< step records of a year
inline constexpr int PASSED_YEARS = 72;    ///< simulated years before the first accounting year
inline constexpr int FIRSTYEAR = 1972;     ///< first accounting year

/// Step records passed over before the first accounting year: the step that
/// starts the simulation and 24 per passed-over year.
inline int passed_records(int passed_years) { return 1 + STEPS_PER_YEAR * passed_years; }

/// Label of series k (1-based): no blanks, so it can stand in a gage id unquoted.
inline std::string series_label(int k) {
  char b[32];
  std::snprintf(b, sizeof b, "SEG%03d_RCH%02d", k, k % 37);
  return b;
}

/// Number of gage ids of accounting point i: 50 over the 32 points.
inline int point_gages(int i) { return i <= 18 ? 2 : 1; }

/// Series of gage j of point i, spread over the file.
inline int point_series(int i, int j) { return 1 + (i * 7 + j * 61) % NSERIES; }

/// Sign of gage j of point i.
inline char point_sign(int i, int j) { return (i + j) % 5 == 0 ? '-' : '+'; }

}  // namespace quelbrook::bench
