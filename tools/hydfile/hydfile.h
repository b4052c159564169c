//===- tools/hydfile/hydfile.h - Hydrograph files: writer, reader, CSV ----===//
//
// The one writer of hydrograph files (for the companion command, the tests and
// the examples), a streaming reader that says where and what when a file is
// cut short or malformed, and the CSV form of a hydrograph file.
//
// A hydrograph file is a sequence of binary records: the header record (series
// count N and time-unit code ITMUNI, 4-byte integers), the directory record (a
// 4-byte leading field, written as 0, then N labels of 20 characters) and one
// step record per time step (the time, then N values, 8-byte reals).
//
// This folder uses the record layer (util/records) and nothing above it.
//
#pragma once

#include "util/capacities.h"

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::hydfile {

inline constexpr std::int32_t ITMUNI_DEFAULT = 4;  ///< time-unit code written when none is given

/// A whole hydrograph file in memory.
struct hydrograph {
  std::int32_t itmuni = ITMUNI_DEFAULT;
  std::vector<std::string> labels;  ///< each exactly 20 characters, blank-padded
  std::vector<double> times;        ///< time at the end of each step
  std::vector<double> values;       ///< steps x series, row-major (step 1's N values first)

  [[nodiscard]] std::size_t series() const noexcept { return labels.size(); }
  [[nodiscard]] std::size_t steps() const noexcept { return times.size(); }
};

/// `text` blank-padded to 20 characters; a longer text is returned whole
/// (and then refused by write_hydrograph).
[[nodiscard]] std::string pad_label(std::string_view text);

/// Writes `h` as a hydrograph file at `path` through a temporary file beside
/// it, renamed over `path` only when every record was written; an earlier file
/// at `path` is untouched by a failure. 0, IOSTAT_BAD_VALUE when `h` is not
/// well formed (a label not of 20 characters, values not steps x series, more
/// series than a 4-byte count holds), or the record layer's status of the
/// failed open, write or close. The second form gives the reason in `error`.
[[nodiscard]] int write_hydrograph(std::string_view path, const hydrograph& h);
[[nodiscard]] int write_hydrograph(std::string_view path, const hydrograph& h, std::string& error);

/// Reads a hydrograph file record by record. open() reads the header and
/// directory records; next() hands out one step record at a time. Every failure
/// is described in error(): the file, which record (its number in the file and,
/// for a step record, among the step records), its byte offset and what is
/// wrong ("step record 17 cut off: 2056 data bytes announced, 1000 present").
/// Nothing is allocated by a length read from the file beyond the bytes that
/// are actually there.
class reader {
 public:
  reader();
  ~reader();
  reader(const reader&) = delete;
  reader& operator=(const reader&) = delete;

  /// Opens the file and reads its header and directory records. 0, or a
  /// positive status with error() set (cannot open, cut, short, negative N).
  [[nodiscard]] int open(std::string_view path);
  /// The same over bytes in memory; `name` stands for the file in error().
  [[nodiscard]] int open_memory(std::string_view bytes, std::string_view name);

  /// Reads the next step record into `time` and `values` (resized to N).
  /// 0; -1 when the file ends cleanly after the last record; a positive status
  /// with error() set when the record is cut off or too short. After a failure
  /// every later call gives the same failure.
  [[nodiscard]] int next(double& time, std::vector<double>& values);

  [[nodiscard]] std::int32_t series() const noexcept { return n_; }
  [[nodiscard]] std::int32_t itmuni() const noexcept { return itmuni_; }
  /// The directory record's leading field (the writer puts 0 there).
  [[nodiscard]] std::int32_t directory_lead() const noexcept { return lead_; }
  /// The labels as stored, 20 characters each.
  [[nodiscard]] const std::vector<std::string>& labels() const noexcept { return labels_; }
  /// Step records read so far.
  [[nodiscard]] std::int64_t steps_read() const noexcept { return steps_; }
  /// Byte offset of the next record.
  [[nodiscard]] std::uint64_t offset() const noexcept { return pos_; }
  /// Records so far that hold more data bytes than their fields.
  [[nodiscard]] std::int64_t records_with_surplus() const noexcept { return surplus_; }
  /// Records so far whose trailing length differs from their leading length.
  [[nodiscard]] std::int64_t unequal_lengths() const noexcept { return unequal_; }
  [[nodiscard]] const std::string& name() const noexcept { return name_; }
  [[nodiscard]] const std::string& error() const noexcept { return error_; }

 private:
  int start();
  int frame(std::uint64_t need, std::string& data);
  int fail(std::string_view what);
  [[nodiscard]] std::string record_name() const;
  [[nodiscard]] std::string fields_text() const;
  std::size_t take(char* dst, std::size_t n);

  std::unique_ptr<std::istream> in_;
  std::string name_;
  std::string error_;
  std::string data_;
  int failed_ = 0;
  std::int32_t n_ = 0;
  std::int32_t itmuni_ = 0;
  std::int32_t lead_ = 0;
  std::vector<std::string> labels_;
  std::int64_t record_ = 0;  ///< number of the record being read, from 1
  std::int64_t steps_ = 0;
  std::uint64_t pos_ = 0;
  std::uint64_t record_pos_ = 0;
  std::int64_t surplus_ = 0;
  std::int64_t unequal_ = 0;
};

/// Loads a whole hydrograph file. 0, or a positive status with the reader's
/// description in `error`.
[[nodiscard]] int read_hydrograph(std::string_view path, hydrograph& h, std::string& error);

/// Parses the CSV form (see csv_header) into `h`; `h.itmuni` is set from an
/// "# itmuni N" comment when there is one and left as it is otherwise. 0, or
/// IOSTAT_BAD_VALUE with "NAME:LINE: what is wrong" in `error`.
///
/// Lines: comment lines starting with '#'; blank lines (ignored); the header
/// line "time,<label1>,<label2>,..." with up to 20 characters per label (a
/// label in double quotes keeps leading and trailing blanks and commas, a
/// quote inside doubled); then one line per step, the time and one number per
/// label. LF or CR LF line ends; zero labels and zero steps are allowed.
[[nodiscard]] int parse_csv(std::string_view text, std::string_view name, hydrograph& h,
                            std::string& error);

/// Reads the CSV file at `csv_path` and writes it as a hydrograph file at
/// `out_path`; `itmuni` (when given) overrides the file's "# itmuni" comment.
/// 0, or a positive status with the reason in `error`; `out_path` is left
/// untouched when the CSV is bad.
[[nodiscard]] int csv_to_hydrograph(std::string_view csv_path, std::string_view out_path,
                                    std::optional<std::int32_t> itmuni, std::string& error);

/// The head of the CSV form: "# itmuni N", then the header line. Labels are
/// written without their trailing blanks, quoted when they need it.
[[nodiscard]] std::string csv_header(std::int32_t itmuni, std::span<const std::string> labels);
/// Appends one step line: every number in the shortest form that reads back
/// to the same bits.
void append_csv_row(std::string& out, double time, std::span<const double> values);
/// The whole CSV form of `h`.
[[nodiscard]] std::string to_csv(const hydrograph& h);

}  // namespace quelbrook::hydfile
