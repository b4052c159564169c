//===- records/binary_records.h - Sequential binary records ---------------===//
//
// A binary record on disk is a 4-byte little-endian length L, L data bytes and
// L again. Reading takes the leading length as the authority: a trailing copy
// that differs changes nothing read and is only counted (unequal_lengths). A
// read fills its fields from the data bytes and passes over the surplus
// without holding it in memory; a record shorter than its fields, or cut off
// by the end of the file (data or trailing length missing), is a positive
// status; no further record is -1; a file cut shorter by another process
// while it is read is IOSTAT_SHRUNK, for that read and every later one. A
// length field of up to 4 GiB never causes an allocation of that size.
//
// Fields are 4-byte two's-complement integers, 8-byte IEEE 754 reals (both
// little-endian), texts of fixed width and raw bytes, back to back.
//
// A file without record framing (a stream of fields) is read with the raw
// reads: the same fields, taken from where the reading stands, with no
// lengths around them; and written with write_raw.
//
#pragma once

#include "records/file_base.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

namespace quelbrook::records {

/// One field of a binary record to read into: the bytes it fills.
struct bin_field : std::span<std::byte> {
  explicit bin_field(std::span<std::byte> bytes) noexcept : std::span<std::byte>(bytes) {}

  static bin_field i4(std::int32_t& v) noexcept { return of(std::span(&v, 1)); }
  static bin_field r8(double& v) noexcept { return of(std::span(&v, 1)); }
  static bin_field r8s(std::span<double> v) noexcept { return of(v); }
  static bin_field text(std::span<char> v) noexcept { return of(v); }
  static bin_field raw(std::span<std::byte> v) noexcept { return bin_field(v); }

 private:
  template <class T>
  static bin_field of(std::span<T> v) noexcept {
    return bin_field(std::as_writable_bytes(v));
  }
};

/// One field of a binary record to write: the bytes it holds.
struct bin_out_field : std::span<const std::byte> {
  explicit bin_out_field(std::span<const std::byte> bytes) noexcept
      : std::span<const std::byte>(bytes) {}

  static bin_out_field i4(const std::int32_t& v) noexcept { return of(std::span(&v, 1)); }
  static bin_out_field r8(const double& v) noexcept { return of(std::span(&v, 1)); }
  static bin_out_field r8s(std::span<const double> v) noexcept { return of(v); }
  static bin_out_field text(std::string_view v) noexcept {
    return of(std::span(v.data(), v.size()));
  }

 private:
  template <class T>
  static bin_out_field of(std::span<const T> v) noexcept {
    return bin_out_field(std::as_bytes(v));
  }
};

/// A binary file opened as existing, for reading records in order.
class binary_in : public input_file {
 public:
  explicit binary_in(run_context& ctx);
  ~binary_in();
  binary_in(binary_in&&) noexcept;
  binary_in& operator=(binary_in&&) noexcept;

  /// Opens as input_file does and starts the counts afresh.
  [[nodiscard]] int open(std::string_view path);
  void open_memory(std::string_view bytes, std::string_view name);

  /// Reads the next record into the fields, in order, and passes over the rest.
  [[nodiscard]] int read(std::initializer_list<bin_field> fields);
  /// Reads the first dst.size() data bytes of the next record into dst.
  /// Kept for the tests and the fuzz targets.
  [[nodiscard]] int read_bytes(std::span<std::byte> dst);
  /// Reads the next record as read_bytes(room) does, and points `data` at
  /// those room.size() bytes: where they lie in the buffer when the whole
  /// record is at hand there (no copy), else in `room`; the bytes of a mapped
  /// file are always copied into `room`, so that a file cut shorter cannot
  /// take them away under the caller. `data` stays valid until the next read
  /// or close; on a status other than 0 it is null.
  [[nodiscard]] int read_in_place(std::span<std::byte> room, const std::byte*& data);
  /// Called with a record's data bytes; reads them and nothing else: it
  /// allocates nothing, throws nothing and holds no object with a destructor.
  using record_visit = void (*)(const std::byte* data, const void* arg) noexcept;
  /// Reads the next record as read_in_place(room, data) does and calls
  /// visit(data, arg) with its first room.size() data bytes: where they lie
  /// in the mapped window or buffer when the whole record is at hand there,
  /// within the guard of the window, else in a copy in `room`. 0 once visit
  /// ran to its end; on any other status visit did not run, except that
  /// IOSTAT_SHRUNK may come from a cut met while visit read, which stopped it
  /// part way through.
  [[nodiscard]] int visit_in_place(std::span<std::byte> room, record_visit visit, const void* arg);
  /// The same for the next room.size() bytes with no framing, as
  /// read_raw_in_place() reads them.
  [[nodiscard]] int visit_raw_in_place(std::span<std::byte> room, record_visit visit,
                                       const void* arg);
  /// What a run of records visited together came to.
  struct record_run {
    std::size_t visited = 0;  ///< records visited and passed over
    std::size_t longer = 0;   ///< of them, those of more than `holds` data bytes
  };
  /// Visits up to `max` records one after another where they lie, each as
  /// visit_in_place() of `bytes` bytes would, all within one guard of the
  /// window: as many as lie whole at hand in the window or buffer, each of at
  /// least `bytes` data bytes. It stops before the first that does not (none
  /// is read of it: it goes the one-record way) and tells in `run` how many
  /// it visited. 0; IOSTAT_SHRUNK when a cut was met while visit read, which
  /// stopped the run part way through, with nothing passed over.
  [[nodiscard]] int visit_run_in_place(std::size_t bytes, std::size_t max, std::uint64_t holds,
                                       record_visit visit, const void* arg, record_run& run);
  /// The same for records of `bytes` bytes with no framing, as
  /// visit_raw_in_place() reads them; `visited` tells how many.
  [[nodiscard]] int visit_raw_run_in_place(std::size_t bytes, std::size_t max, record_visit visit,
                                           const void* arg, std::size_t& visited);
  /// Data length of the record read last (its leading length field).
  [[nodiscard]] std::uint32_t last_length() const noexcept { return last_length_; }
  /// Records read so far whose trailing length differs from the leading one.
  [[nodiscard]] std::int64_t unequal_lengths() const noexcept { return unequal_lengths_; }

  /// Reads the fields from the next bytes of the file, with no framing. 0;
  /// -1 when no byte is left; IOSTAT_SHORT when the file ends inside them.
  [[nodiscard]] int read_raw(std::initializer_list<bin_field> fields);
  /// Reads the next room.size() bytes as read_raw does and points `data` at
  /// them: where they lie in the buffer, else (and for a mapped file always)
  /// in `room`.
  [[nodiscard]] int read_raw_in_place(std::span<std::byte> room, const std::byte*& data);
  /// Passes over the next n bytes; -1 when the file ends before them.
  [[nodiscard]] int skip_raw(std::uint64_t n);
  /// 0 while every byte read came from the file; IOSTAT_SHRUNK once the file
  /// was cut shorter by another process while it was read (every read after
  /// the reading met the cut says so too), or is now shorter than the bytes
  /// read from it.
  [[nodiscard]] int check() const noexcept;
  /// Byte offset of the next byte to be read.
  [[nodiscard]] std::uint64_t position() const noexcept;
  /// The size of the file now, when it has one (not a pipe or device).
  [[nodiscard]] bool size_now(std::uint64_t& size) const;

 private:
  /// `status` of a read, or IOSTAT_SHRUNK for a failure where the file is
  /// now shorter than the bytes read from it.
  [[nodiscard]] int settle(int status);

  std::uint32_t last_length_ = 0;
  std::int64_t unequal_lengths_ = 0;
};

/// A binary file opened for writing (created or replaced, in place or
/// atomically).
class binary_out : public output_file {
 public:
  explicit binary_out(run_context& ctx);
  ~binary_out();
  binary_out(binary_out&&) noexcept;
  binary_out& operator=(binary_out&&) noexcept;

  /// Writes one record holding the fields back to back.
  [[nodiscard]] int write(std::initializer_list<bin_out_field> fields);
  /// Writes the fields back to back with no framing.
  [[nodiscard]] int write_raw(std::initializer_list<bin_out_field> fields);
};

}  // namespace quelbrook::records
