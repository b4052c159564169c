//===- bench/bench_case.h - The benchmark case: sizes, labels, gage ids ---===//
//
// The largest case the accounting takes: six files of 256 series, 128
// accounting years and 1729 passed-over step records, 32 accounting points
// with 50 gage ids among them. The generator writes the files from this
// description and the READSFI bench fills its gage table from it, so both see
// the same case.
//
#pragma once

#include <cstdio>
#include <string>

namespace quelbrook::bench {

inline constexpr int NFILES = 6;       ///< hydrograph files: the reference case and five impacts
inline constexpr int NSERIES = 256;    ///< series per file
inline constexpr int NYEARS = 128;     ///< accounting years
inline constexpr int NPASSED = 1729;   ///< step records before the first year: 1 + 24 * 72
inline constexpr int NPOINTS = 32;     ///< accounting points
inline constexpr int FIRSTSIM = 1900;  ///< first simulated year
inline constexpr int FIRSTYEAR = FIRSTSIM + 72;      ///< first accounting year
inline constexpr int STEPS = NPASSED + 24 * NYEARS;  ///< step records per file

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
