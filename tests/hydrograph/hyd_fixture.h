//===- tests/hydrograph/hyd_fixture.h - Hydrograph files for the tests ----===//
//
// A hydrograph file is described in the test as readable values (time unit,
// series labels, one row per step: the time, then one value per series) or in
// its CSV form, and written by the hydrograph file library at test time.
// Malformed files are written as raw bytes with the record framing helpers.
//
#pragma once

#include "util/capacities.h"
#include "util/run_types.h"
#include "util/text.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::hydrograph::testing {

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

/// `count` steps of length `dt` from `t0` (first record at t0 + dt), every
/// series at the flows given.
std::vector<step_row> constant_steps(int count, double t0, double dt, std::vector<double> flows);

/// Writes the file through the hydrograph file library; fails the test when
/// it cannot be written.
void write_hydrograph(const std::filesystem::path& path, const hyd_description& d);
/// Writes the file from its CSV form ("time,<label>,..." then one line per step).
void write_csv_hydrograph(const std::filesystem::path& path, std::string_view csv);

/// One binary record around `data`, with leading length `length` (the
/// record's own size unless a test gives a false one) and the trailing copy.
std::string framed(std::string_view data);
std::string framed_with_length(std::string_view data, std::uint32_t length);
std::string le32(std::int32_t v);
std::string le64(double v);
std::string le32f(float v);

/// Writes raw bytes to a file.
void write_bytes(const std::filesystem::path& path, std::string_view bytes);
/// The whole content of a file.
std::string read_file(const std::filesystem::path& path);

/// What READSFI left behind: the exit status (0 when it returned) and the console.
struct outcome {
  int status = 0;
  std::string out;
  std::string err;
};
outcome run_capturing(const std::function<void()>& call);

/// The arguments of one READSFI call, with empty gage ids and blank names.
struct sfi_call {
  sfi_call();
  text<LENFILE> FILE;
  gage_table GAGE{"GAGE"};
  volume_plane VOLM{"VOLM"};
  int NACCT = 1;
  int NYEAR = 1;
  int NSKIP = 1;
  name_table NAME{"NAME"};
  int optBase = 0;
  text<LENPATH> termfile;

  /// Sets the gage ids of accounting point I, slot 1 on; "" leaves a slot empty.
  void gages(int I, const std::vector<std::string_view>& ids);
  void run();
  outcome run_captured();
};

/// A fresh empty directory for one test, removed at its end unless the test failed.
class scratch_dir {
 public:
  scratch_dir();
  ~scratch_dir();
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  [[nodiscard]] std::filesystem::path operator/(std::string_view name) const { return dir_ / name; }
  [[nodiscard]] const std::filesystem::path& path() const { return dir_; }

 private:
  std::filesystem::path dir_;
};

}  // namespace quelbrook::hydrograph::testing
