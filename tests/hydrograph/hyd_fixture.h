//===- tests/hydrograph/hyd_fixture.h - Hydrograph files for the tests ----===//
//
// A hydrograph file is described in the test as readable values (time unit,
// series labels, one row per step: the time, then one value per series) or in
// its CSV form, and written by the hydrograph file library at test time.
// Malformed files are written as raw bytes with the shared byte builders.
//
#pragma once

#include "hydrograph/readsfi.h"
#include "records/run_context.h"
#include "tests/support/bytes.h"
#include "tests/support/capture.h"
#include "tests/support/scratch_dir.h"
#include "util/capacities.h"
#include "util/run_types.h"
#include "util/text.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::hydrograph::testing {

// The shared test support, under the names these tests use.
using quelbrook::testing::framed;
using quelbrook::testing::le32;
using quelbrook::testing::le32f;
using quelbrook::testing::le64;
using quelbrook::testing::run_result;
using quelbrook::testing::scratch_dir;
using quelbrook::testing::slurp;
using quelbrook::testing::write_file;

/// One step record: its time, then one value per series.
struct step_row {
  double time;
  std::vector<double> values;
};

/// A hydrograph file as the tests describe it.
struct hyd_description {
  std::int32_t itmuni = 4;
  std::vector<std::string> labels;  ///< each blank-padded or cut to 20 characters
  std::vector<step_row> steps;
};

/// Framed records of a hydrograph file, byte by byte, for malformed files:
/// the header (count as written, time-unit code), the directory (leading
/// field 0 and the labels, each padded or cut to 20 characters) and a step.
std::string header(std::int32_t n, std::int32_t itmuni = 4);
std::string directory(const std::vector<std::string>& labels);
std::string step(double t, const std::vector<double>& q);

/// `count` steps of length `dt` from `t0` (first record at t0 + dt), every
/// series at the flows given.
std::vector<step_row> constant_steps(int count, double t0, double dt,
                                     const std::vector<double>& flows);

/// Writes the file through the hydrograph file library; fails the test when
/// it cannot be written.
void write_hydrograph(const std::filesystem::path& path, const hyd_description& d);
/// Writes the file from its CSV form ("time,<label>,..." then one line per step).
void write_csv_hydrograph(const std::filesystem::path& path, std::string_view csv);

/// A message as READSFI writes it of `file`: each "@" of `text` replaced by
/// the file's path, each "%" by the path as a word of a command line.
std::string with_file(std::string text, const std::string& file);

/// The arguments of one READSFI call, with empty gage ids and blank names,
/// and the run it is a part of: a call of its own, made afresh (a call
/// assigned a new one takes the new one's run along).
struct sfi_call {
  sfi_call();
  std::unique_ptr<records::run_context> run_ctx = std::make_unique<records::run_context>();
  [[nodiscard]] records::run_context& ctx() const { return *run_ctx; }
  path_text<LENFILE> FILE;
  gage_table GAGE{*run_ctx, "GAGE"};
  volume_plane VOLM{*run_ctx, "VOLM"};
  int NACCT = 1;
  int NYEAR = 1;
  int NSKIP = 1;
  name_table NAME{*run_ctx, "NAME"};
  int optBase = 0;
  path_text<LENPATH> termfile;
  int L = 1;  ///< the case: 1 records its times, 2 and on are compared with them
  case_times times;
  gage_origin origin;  ///< where the gage ids came from, for the messages

  /// Sets the gage ids of accounting point I, slot 1 on; "" leaves a slot empty.
  void gages(int I, const std::vector<std::string_view>& ids);
  void run();
  /// Runs READSFI with the console captured and the end of the run caught.
  run_result run_captured();
};

}  // namespace quelbrook::hydrograph::testing
