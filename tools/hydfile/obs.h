//===- tools/hydfile/obs.h - Continuous observation output ----------------===//
//
// The continuous observation output of the groundwater model, and its turning
// into a hydrograph file: every observation becomes one series, its name the
// series label. The output is read through the record layer, in order: the
// names first, then one time record at a time, so that a conversion holds
// the names and one record in memory whatever the size of the file. The
// whole-file forms (observations, parse_observations) are kept for the tests
// and the fuzz targets.
//
// The model writes such output in two forms, told apart by their first bytes:
//
//   CSV     a header line "time,NAME,..." and then one line per time, the
//           time and one value per name;
//   binary  unframed and little-endian: a 100-byte text header ("cont", a
//           blank, the precision word single or double, then the name length
//           as text), the observation count (a 4-byte integer), the names
//           (each of the name length, blank-padded), then per time the time
//           and one value per name, 4-byte or 8-byte reals as the precision
//           word says.
//
#pragma once

#include "records/binary_records.h"
#include "records/run_context.h"
#include "records/text_files.h"
#include "tools/hydfile/hydfile.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quelbrook::hydfile {

/// Reads observation output in either form, in order: open() reads up to
/// the names, next() one time record at a time. Every count read from a
/// binary file is checked against the bytes that follow it, where the file's
/// size is known, before anything is sized by it. Failures are described as
/// "NAME: what is wrong" (CSV: "NAME:LINE: what"), like a compiler's.
class observation_reader {
 public:
  observation_reader();
  ~observation_reader();
  observation_reader(const observation_reader&) = delete;
  observation_reader& operator=(const observation_reader&) = delete;

  /// Opens the file at `path` (a pipe too) and reads its header and names:
  /// the binary form when it starts with "cont" and a blank, the CSV form
  /// otherwise. 0, or a positive status with the reason in `error`.
  [[nodiscard]] int open(std::string_view path, std::string& error);
  /// The same over a copy of `bytes`; `name` stands for the file.
  [[nodiscard]] int open_memory(std::string_view bytes, std::string_view name, std::string& error);

  /// The names, as written, trailing blanks removed.
  [[nodiscard]] const std::vector<std::string>& names() const noexcept { return names_; }

  /// Reads the next time record: its time, and one value per name into
  /// `values` (4-byte values widened). 0; -1 after the last record; a
  /// positive status with the reason in `error` (a record cut off, a field
  /// that is no number, a read that failed).
  [[nodiscard]] int next(double& time, std::vector<double>& values, std::string& error);

  /// The last failure of open() or next() in its parts: the record is the
  /// CSV line ("line 3") or the binary record ("text header", "observation
  /// count", "names", "time record 17"), empty for a failed open or a read
  /// that failed outside a record.
  [[nodiscard]] const file_failure& last_failure() const noexcept { return failure_; }

 private:
  int start(std::string& error);
  int start_binary(std::string& error);
  int start_text(std::string& error);
  int next_binary(double& time, std::vector<double>& values, std::string& error);
  int next_text(double& time, std::vector<double>& values, std::string& error);
  /// "cannot be read: ..." for a read that failed with `status`.
  int read_failure(const records::input_file& file, int status, std::string& error,
                   std::size_t line = 0);

  // The reader reports through its error texts alone: its files belong to a
  // run of their own.
  records::run_context ctx_;
  records::binary_in bin_{ctx_};
  records::text_in text_{ctx_};
  bool binary_ = false;
  std::string name_;
  std::vector<std::string> names_;
  std::size_t real_bytes_ = 0;  ///< bytes of each real of a binary file
  std::size_t records_ = 0;     ///< time records read
  std::vector<std::byte> room_;
  std::vector<std::string_view> fields_;
  std::string why_;
  file_failure failure_;
};

/// The observations of one output file, whole.
struct observations {
  std::vector<std::string> names;  ///< as written, trailing blanks removed
  std::vector<double> times;
  std::vector<double> values;  ///< times x names, row-major; 4-byte values are held widened
};

/// Parses a whole observation file given as its bytes, through
/// observation_reader. 0, or IOSTAT_BAD_VALUE with "NAME: what is wrong"
/// (CSV: "NAME:LINE: what") in `error`; `out` is untouched by a failure.
[[nodiscard]] int parse_observations(std::string_view bytes, std::string_view name,
                                     observations& out, std::string& error);

/// Reads the whole observation file at `path` through observation_reader.
/// 0, or a positive status with the failure in its parts in `failure`;
/// `out` is untouched by a failure.
[[nodiscard]] int read_observations(std::string_view path, observations& out,
                                    file_failure& failure);

/// Whether the hydrograph made from observations whose first time is
/// `first_time` (none: no times) gets a step record at time 0 of its own
/// before the first observation. The model's own hydrograph output begins
/// with such a record, of the initial values (its flows are 0), and the 1 in
/// nskip = 1 + nss + 24*(iyr0-bgnsim) passes over it; observation output has
/// none, since it holds one line per time step. True unless the first time is
/// 0 or below: a first time of 0 is that record already, and a record at time
/// 0 before a negative time would run backwards. Observations with no times
/// get it too, as a model run with no steps would.
[[nodiscard]] bool gets_initial_record(std::optional<double> first_time) noexcept;
[[nodiscard]] bool gets_initial_record(const observations& obs) noexcept;

/// The series labels of observations named `names`: each observation's name
/// cut to 20 characters, or the LABEL of a NAME=LABEL pair in `renames` whose
/// NAME equals the observation's name ignoring letter case; padded to 20. No
/// names, more than MXHYD, a LABEL longer than 20 characters or empty, a NAME
/// that matches no observation, two pairs for one observation and labels
/// taken by more than one observation (all of them named in one message, with
/// a --label line for each observation concerned) are errors. 0, or
/// IOSTAT_BAD_VALUE with the reason in `error`.
[[nodiscard]] int observation_labels(std::span<const std::string> names,
                                     std::span<const std::pair<std::string, std::string>> renames,
                                     std::vector<std::string>& labels, std::string& error);

/// Turns whole observations into a hydrograph with time-unit code `itmuni`
/// and the default layout: the step record at time 0 with every value 0.0
/// when gets_initial_record says so, then one step record per time, labelled
/// as observation_labels says. 0, or IOSTAT_BAD_VALUE with the reason in
/// `error`; `h` is untouched by a failure.
[[nodiscard]] int observations_to_hydrograph(
    const observations& obs, std::span<const std::pair<std::string, std::string>> renames,
    std::int32_t itmuni, hyd_data& h, std::string& error);

/// The same from the observation file at `obs_path` to the hydrograph file at
/// `out_path`, streamed: one time record read and written at a time, through a
/// temporary beside `out_path` that replaces it only when every record was
/// written. `first_time` is set to the first time, when there is one. 0, or a
/// positive status with the reason in `error`; `out_path` is untouched by a
/// failure.
[[nodiscard]] int convert_observations(records::run_context& ctx, std::string_view obs_path,
                                       std::string_view out_path,
                                       std::span<const std::pair<std::string, std::string>> renames,
                                       std::int32_t itmuni, std::optional<double>& first_time,
                                       std::string& error);

}  // namespace quelbrook::hydfile
