//===- tools/hydfile/hydfile.h - Hydrograph files: writer, reader, CSV ----===//
//
// The files of the companion command quelbrook-hyd: a hydrograph file whole
// in memory (hyd_data), read and written through the one reader and the one
// writer of hydlayout (for convert, the tests and the fuzz targets); the CSV
// form of a hydrograph file, read through the record layer's text files
// (from-csv streams it into the writer, one record in memory at a time) and
// written a step at a time (to-csv); and, in obs.h, the groundwater model's
// observation output.
//
// A hydrograph file holds the header (series count N and time-unit code
// ITMUNI, 4-byte integers), the directory (a 4-byte leading field, then N
// labels of 20 characters) and one step per time step (the time, then N
// values), in one of the layouts of hydlayout: framed or unframed, with
// 8-byte or 4-byte reals.
//
// This folder uses the record layer, the layout library and util's
// capacities and string routines, nothing above them.
//
#pragma once

#include "hydlayout/layout.h"
#include "util/capacities.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::hydfile {

inline constexpr std::int32_t ITMUNI_DEFAULT = 4;  ///< time-unit code written when none is given

/// A whole hydrograph file in memory.
struct hyd_data {
  hydlayout::layout layout = hydlayout::DEFAULT_LAYOUT;
  std::int32_t lead = 0;  ///< the directory's leading field (the model writes "TIME")
  std::int32_t itmuni = ITMUNI_DEFAULT;
  std::vector<std::string> labels;  ///< each exactly 20 characters, blank-padded
  std::vector<double> times;        ///< time at the end of each step
  std::vector<double> values;       ///< steps x series, row-major (step 1's N values first); 4-byte
                                    ///< values are held widened

  [[nodiscard]] std::size_t series() const noexcept { return labels.size(); }
  [[nodiscard]] std::size_t steps() const noexcept { return times.size(); }
};

/// `text` blank-padded to 20 characters; a longer text is returned whole
/// (and then refused by write_hydrograph).
[[nodiscard]] std::string pad_label(std::string_view text);

/// Writes `h` as a hydrograph file at `path` in its layout, through a
/// temporary file beside it that replaces `path` only when every record was
/// written; an earlier file at `path` is untouched by a failure. 0,
/// IOSTAT_BAD_VALUE when `h` is not well formed (a label not of 20
/// characters, values not steps x series, more series than a 4-byte count
/// holds, an unframed file of no series with 8-byte values, which its count
/// cannot tell), or the record layer's status of the failed open, write or
/// close. The second form gives the reason in `error`.
[[nodiscard]] int write_hydrograph(std::string_view path, const hyd_data& h);
[[nodiscard]] int write_hydrograph(std::string_view path, const hyd_data& h, std::string& error);

/// A failed read of a file, in parts: the file as named, the record the
/// failure was in ("header", "step record 17", "line 3"; empty when it was
/// in none, as a failed open), what was wrong or expected there, and the
/// whole description the command shows.
struct file_failure {
  std::string file;
  std::string record;
  std::string reason;
  std::string message;
};

/// Loads a whole hydrograph file. 0, or a positive status with the reader's
/// description in `error`; the second form gives it in parts.
[[nodiscard]] int read_hydrograph(std::string_view path, hyd_data& h, std::string& error);
[[nodiscard]] int read_hydrograph(std::string_view path, hyd_data& h, file_failure& failure);

/// Parses the CSV form (see csv_header) into `h`; `h.itmuni` is set from an
/// "# itmuni N" comment when there is one and left as it is otherwise. 0, or
/// IOSTAT_BAD_VALUE with "NAME:LINE: what is wrong" in `error`.
///
/// The layout comments, each optional: "# layout framed|unframed",
/// "# values 8|4", "# count negative" (the count written as -N) and
/// "# lead N" or "# lead \"TEXT\"" (the directory's leading field as a number
/// or as 4 characters). With "# values 4" every number is read as a 4-byte
/// real.
///
/// Lines: comment lines starting with '#'; blank lines (ignored); the header
/// line "time,<label1>,<label2>,..." with up to 20 characters per label (a
/// label in double quotes keeps leading and trailing blanks and commas, a
/// quote inside doubled); then one line per step, the time and one number per
/// label. LF or CR LF line ends (a line's content ends at its first CR, as
/// every text record's does); a UTF-8 byte-order mark at the start is passed
/// over; zero labels and zero steps are allowed.
[[nodiscard]] int parse_csv(std::string_view text, std::string_view name, hyd_data& h,
                            std::string& error);

/// Reads the CSV file at `csv_path` through the record layer (a pipe too;
/// UTF-8 names on every system) and writes it as a hydrograph file at
/// `out_path`, one step at a time; `itmuni` (when given) overrides the file's
/// "# itmuni" comment. 0, or a positive status with the reason in `error`
/// ("NAME: cannot open: ...", "NAME:LINE: what"); `out_path` is left
/// untouched when the CSV is bad. A time that goes back or stands still is
/// warned of in the run of `ctx`.
[[nodiscard]] int csv_to_hydrograph(records::run_context& ctx, std::string_view csv_path,
                                    std::string_view out_path, std::optional<std::int32_t> itmuni,
                                    std::string& error);

/// The head of the CSV form: "# itmuni N", the layout comments that differ
/// from the default layout (framed, 8-byte values, positive count, leading
/// field 0), then the header line. Labels are written without their trailing
/// blanks, quoted when they need it.
[[nodiscard]] std::string csv_header(std::int32_t itmuni, std::span<const std::string> labels,
                                     const hydlayout::layout& l = hydlayout::DEFAULT_LAYOUT,
                                     std::int32_t lead = 0);
/// Appends one step line: every number in the shortest form that reads back
/// to the same bits, as an 8-byte real or (value_bytes 4) as a 4-byte one.
void append_csv_row(std::string& out, double time, std::span<const double> values,
                    int value_bytes = 8);
/// The whole CSV form of `h`.
[[nodiscard]] std::string to_csv(const hyd_data& h);

}  // namespace quelbrook::hydfile
