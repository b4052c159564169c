//===- hydlayout/layout.h - The layouts of a hydrograph file --------------===//
//
// A hydrograph file holds, in order: the header (series count and time-unit
// code, 4-byte integers), the directory (a 4-byte leading field, then one
// 20-character label per series) and one step per model time step (the time,
// then one value per series). The groundwater model writes these fields in
// four layouts:
//
//   framed    every group of fields is one binary record: a 4-byte length,
//             the data and the length again (sequential unformatted files);
//   unframed  the fields follow back to back with no lengths (stream files);
//
// each with 8-byte or 4-byte reals (the time included). A double-precision
// build of the model flags its 8-byte values by writing the count as -N.
//
// How a file is told apart:
//   - it is unframed when bytes 8-11 are "TIME" and its first 4 bytes, read
//     as an unsigned length L, are not followed by L bytes and L again;
//     every other file is framed;
//   - a negative count means |N| series of 8-byte values;
//   - a count of 0 or more means 4-byte values in an unframed file and
//     8-byte values in a framed one, except a framed file whose first step
//     record holds exactly 4 x (1 + N) bytes, which has 4-byte values.
//
// 4-byte values are widened exactly to 8 bytes as they are read, so every
// later formula sees doubles whatever the layout.
//
// The reader here is the one reader of hydrograph files; the writer the one
// writer. Both go through the record layer.
//
#pragma once

#include "records/binary_records.h"
#include "util/capacities.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::hydlayout {

inline constexpr std::size_t INT_BYTES = 4;            ///< a 4-byte integer field
inline constexpr std::size_t HEADER_BYTES = 8;         ///< series count and time-unit code
inline constexpr std::size_t LEAD_BYTES = 4;           ///< the directory's leading field
inline constexpr std::size_t LABEL_BYTES = LENLABEL;   ///< one series label
inline constexpr std::string_view TIME_LEAD = "TIME";  ///< the leading field the model writes

enum class framing : unsigned char {
  framed,    ///< binary records with a 4-byte length before and after
  unframed,  ///< fields back to back
};

/// How a file stores its fields.
struct layout {
  framing frame = framing::framed;
  int value_bytes = 8;          ///< bytes of each real, the time included: 8 or 4
  bool count_negative = false;  ///< the count is written as -N

  friend bool operator==(const layout&, const layout&) = default;
};

/// The layout quelbrook-hyd writes when none is asked for: framed, 8-byte
/// values, positive count.
inline constexpr layout DEFAULT_LAYOUT{};

/// The number of series of a count as written: |count|, formed in 64 bits.
[[nodiscard]] constexpr std::int64_t series_of(std::int32_t count) noexcept {
  const std::int64_t n = count;
  return n < 0 ? -n : n;
}

/// Bytes of one step's fields: the time and n values.
[[nodiscard]] constexpr std::uint64_t step_bytes(const layout& l, std::int64_t n) noexcept {
  return static_cast<std::uint64_t>(l.value_bytes) * (1 + static_cast<std::uint64_t>(n));
}

/// Why a file of `series` series cannot be written in layout `l`, or empty:
/// a count written as -N stands for 8-byte values, and an unframed file with
/// 8-byte values is told by that count alone, so it needs at least one series.
[[nodiscard]] std::string layout_fault(const layout& l, std::size_t series);

/// "framed, 8-byte values, count written as -13" / "unframed, 4-byte values, count 13".
[[nodiscard]] std::string describe(const layout& l, std::int32_t count);

/// Where the reader stands, for failures: which part of the file it was
/// reading and where.
enum class part : unsigned char { header, directory, step };

/// Reads a hydrograph file in any layout, in order: open, header, directory,
/// then steps. Every read returns the record layer's status (0, -1 at the
/// end of the file, positive on failure); unit() is the record layer's file,
/// for its error report, and error() describes the last failure in words
/// ("x.hyd: step record 17: the record holds 56 bytes, the read needs 112"):
/// reason() is that description without the file and the part, and
/// failed_step() the step record it names. A file that is plainly text and
/// fails in its header or directory is described as such instead, with its
/// first line. The file belongs to the run of `ctx`.
class reader {
 public:
  explicit reader(records::run_context& ctx);
  ~reader();
  reader(const reader&) = delete;
  reader& operator=(const reader&) = delete;

  /// Opens an existing file and tells its layout (nothing is read past the
  /// first bytes it looks at). 0, or the open's status.
  [[nodiscard]] int open(std::string_view path);
  /// The same over a copy of bytes; `name` stands for the file. Kept for the
  /// tests and the fuzz targets.
  [[nodiscard]] int open_memory(std::string_view bytes, std::string_view name);

  /// Reads the count and the time-unit code. 0 or a failure status.
  [[nodiscard]] int read_header();
  /// Reads the leading field and the first `labels.size() / 20` labels; the
  /// caller gives room for at most series() labels (none for a count of 0 or
  /// less than 0 with nothing to read). The rest of a framed directory record
  /// is passed over; in an unframed file labels.size() must be 20 x series().
  [[nodiscard]] int read_directory(std::span<char> labels);
  /// Reads the whole directory into `labels` (20 characters per label),
  /// refusing without allocating a directory longer than the file.
  [[nodiscard]] int read_directory(std::string& labels);

  /// Passes over n step records and sets `last_time` to the time of the last
  /// one (widened); with n of 0 or less nothing is read. In an unframed file
  /// the steps are passed over by position. 0 or the failure status.
  [[nodiscard]] int skip_steps(std::int64_t n, double& last_time);
  /// Reads the next step and points `data` at its time and series() values as
  /// 8-byte reals (little-endian, not necessarily aligned): where they lie in
  /// the file's window, or widened into `room` (which must hold
  /// 8 x (1 + series()) bytes). `data` stays valid until the next read.
  /// 0; -1 when the file ends cleanly before the step; positive when the step
  /// is cut or short.
  [[nodiscard]] int next_step(std::span<std::byte> room, const std::byte*& data);
  /// Reads the next step as next_step(room, data) does and calls f(data)
  /// with its time and values: where they lie in the file's mapped window,
  /// within the guard that turns a cut under the reading into IOSTAT_SHRUNK,
  /// or in `room`. f reads the bytes and nothing else (see
  /// records::binary_in::record_visit). On a status other than 0, f did not
  /// run or, with IOSTAT_SHRUNK, may have stopped part way through.
  template <class F>
  [[nodiscard]] int next_step_visit(std::span<std::byte> room, const F& f) {
    return next_step_visit(
        room,
        [](const std::byte* data, const void* arg) noexcept {
          (*static_cast<const F*>(arg))(data);
        },
        &f);
  }
  [[nodiscard]] int next_step_visit(std::span<std::byte> room,
                                    records::binary_in::record_visit visit, const void* arg);
  /// Visits up to `max` step records one after another as next_step_visit()
  /// does each: as many as lie whole at hand together in the file's window,
  /// within one guard, or else the next one alone. `got` tells how many were
  /// visited; on a status other than 0 it is those before the failed one.
  template <class F>
  [[nodiscard]] int next_steps_visit(std::span<std::byte> room, std::int64_t max, const F& f,
                                     std::int64_t& got) {
    return next_steps_visit(
        room, max,
        [](const std::byte* data, const void* arg) noexcept {
          (*static_cast<const F*>(arg))(data);
        },
        &f, got);
  }
  [[nodiscard]] int next_steps_visit(std::span<std::byte> room, std::int64_t max,
                                     records::binary_in::record_visit visit, const void* arg,
                                     std::int64_t& got);
  /// The same into a vector of the time and series() values.
  [[nodiscard]] int next_step(double& time, std::vector<double>& values);

  /// 0 while every byte read came from the file; IOSTAT_SHRUNK once another
  /// process cut it shorter while it was read.
  [[nodiscard]] int finish() const noexcept { return in_.check(); }

  [[nodiscard]] const layout& file_layout() const noexcept { return layout_; }
  [[nodiscard]] std::int32_t count() const noexcept { return count_; }  ///< as written
  [[nodiscard]] std::int64_t series() const noexcept { return series_of(count_); }
  [[nodiscard]] std::int32_t itmuni() const noexcept { return itmuni_; }
  [[nodiscard]] std::int32_t directory_lead() const noexcept { return lead_; }
  /// Step records read or passed over so far.
  [[nodiscard]] std::int64_t steps_read() const noexcept { return steps_; }
  /// Framed records so far that hold more bytes than their fields.
  [[nodiscard]] std::int64_t records_with_surplus() const noexcept { return surplus_; }
  /// Framed records so far whose trailing length differs from the leading one.
  [[nodiscard]] std::int64_t unequal_lengths() const noexcept;
  [[nodiscard]] std::uint64_t offset() const noexcept;  ///< byte offset of the next read

  [[nodiscard]] const records::binary_in& unit() const noexcept { return in_; }
  [[nodiscard]] const std::string& name() const noexcept { return in_.name(); }
  [[nodiscard]] const std::string& error() const noexcept { return error_; }
  /// What went wrong in the last failure, without the file's name or the
  /// part of the file: the operating system's reason an open failed, or
  /// "the record holds 56 bytes, the read needs 112 (at byte offset 1234)".
  [[nodiscard]] const std::string& reason() const noexcept { return reason_; }
  /// The step record (from 1, passed-over ones included) the last failure
  /// was in; 0 when it was in no step record.
  [[nodiscard]] std::int64_t failed_step() const noexcept { return failed_step_; }
  /// The part of the file the last failure was in, as error() names it
  /// ("header", "directory", "step record 17"); empty for a failed open.
  [[nodiscard]] const std::string& failed_record() const noexcept { return failed_record_; }

 private:
  int detect();
  int fail(int status, part where, std::string_view what);
  /// The counts after a step record read with `status`, which is returned,
  /// or the failure recorded for it; `at` is the record's byte offset.
  int step_read(int status, std::uint64_t at);
  /// Reads the fields of one record (the first of it, when it holds more);
  /// a framed record of more than `holds` bytes counts as one with surplus.
  int read_fields(std::initializer_list<records::bin_field> fields, part where,
                  std::uint64_t holds);
  int step_failure(int status, std::uint64_t at);

  records::binary_in in_;
  layout layout_;
  std::int32_t count_ = 0;
  std::int32_t itmuni_ = 0;
  std::int32_t lead_ = 0;
  std::int64_t steps_ = 0;
  std::int64_t surplus_ = 0;
  std::vector<std::byte> narrow_;  ///< a 4-byte step as read, before widening
  /// The first line of a file that is plainly text, for the failure of its
  /// header or directory.
  std::optional<std::string> text_line_;
  std::string error_;
  std::string reason_;
  std::string failed_record_;
  std::int64_t failed_step_ = 0;
};

/// Writes a hydrograph file in any layout: open, header, steps, commit. The
/// file is written under a temporary name beside the target and replaces it
/// only at commit(), so a failed or abandoned write leaves the target as it
/// was. error() describes the last failure. The file belongs to the run of
/// `ctx`.
class writer {
 public:
  explicit writer(records::run_context& ctx);
  ~writer();
  writer(const writer&) = delete;
  writer& operator=(const writer&) = delete;

  /// Opens the temporary for `path`. 0 or the record layer's status.
  [[nodiscard]] int open(std::string_view path, const layout& l = DEFAULT_LAYOUT);
  /// Writes the header and the directory: `labels` of 20 characters each,
  /// after the leading field `lead` (0 when none is given; an unframed file
  /// always gets "TIME", by which it is told). The count goes out as -N when
  /// the layout asks for it.
  [[nodiscard]] int header(std::int32_t itmuni, std::span<const std::string> labels,
                           std::optional<std::int32_t> lead = std::nullopt);
  /// Writes one step: the time and one value per label (narrowed to 4 bytes
  /// when the layout has 4-byte values).
  [[nodiscard]] int step(double time, std::span<const double> values);
  /// Closes the file and puts it in place of the target.
  [[nodiscard]] int commit();

  [[nodiscard]] const std::string& error() const noexcept { return error_; }

 private:
  int fail(int status, std::string_view what);

  records::binary_out out_;
  layout layout_;
  std::size_t series_ = 0;
  std::vector<std::byte> row_;
  std::string error_;
};

}  // namespace quelbrook::hydlayout
