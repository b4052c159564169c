//===- util/records/binary_records.h - Sequential binary records ----------===//
//
// A binary record on disk is a 4-byte little-endian length L, L data bytes and
// L again. Reading takes the leading length as the authority and never
// compares the trailing copy. A read fills its fields from the data bytes and
// passes over the surplus without holding it in memory; a record shorter than
// its fields, or cut off by the end of the file (data or trailing length
// missing), is a positive status; no further record is -1. A length field of
// up to 4 GiB never causes an allocation of that size.
//
// Fields are 4-byte two's-complement integers, 8-byte IEEE 754 reals (both
// little-endian) and texts of fixed width, back to back.
//
// A file without record framing (a stream of fields) is read with the raw
// reads: the same fields, taken from where the reading stands, with no
// lengths around them; and written with write_raw.
//
#pragma once

#include "util/records/status.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string_view>

namespace quelbrook::records {

class in_buffer;
struct binary_out_impl;

/// One field of a binary record to read into.
struct bin_field {
  enum class kind : unsigned char { i4, r8, r8_array, text };
  kind k;
  void* target;
  std::size_t count;  ///< reals for r8_array, characters for text, else 1

  static bin_field i4(std::int32_t& v) noexcept { return {kind::i4, &v, 1}; }
  static bin_field r8(double& v) noexcept { return {kind::r8, &v, 1}; }
  static bin_field r8s(std::span<double> v) noexcept {
    return {kind::r8_array, v.data(), v.size()};
  }
  static bin_field text(std::span<char> v) noexcept { return {kind::text, v.data(), v.size()}; }
  [[nodiscard]] std::size_t bytes() const noexcept;
};

/// One field of a binary record to write.
struct bin_out_field {
  enum class kind : unsigned char { i4, r8, r8_array, text };
  kind k;
  const void* source;
  std::size_t count;

  static bin_out_field i4(const std::int32_t& v) noexcept { return {kind::i4, &v, 1}; }
  static bin_out_field r8(const double& v) noexcept { return {kind::r8, &v, 1}; }
  static bin_out_field r8s(std::span<const double> v) noexcept {
    return {kind::r8_array, v.data(), v.size()};
  }
  static bin_out_field text(std::string_view v) noexcept {
    return {kind::text, v.data(), v.size()};
  }
  [[nodiscard]] std::size_t bytes() const noexcept;
};

/// A binary file opened as existing, for reading records in order.
class binary_in : public unit {
 public:
  binary_in();
  ~binary_in();
  binary_in(binary_in&&) noexcept;
  binary_in& operator=(binary_in&&) noexcept;

  [[nodiscard]] int open(std::string_view path);
  void open_memory(std::string_view bytes, std::string_view name);

  /// Reads the next record into the fields, in order, and passes over the rest.
  [[nodiscard]] int read(std::initializer_list<bin_field> fields);
  /// Reads the first dst.size() data bytes of the next record into dst.
  [[nodiscard]] int read_bytes(std::span<std::byte> dst);
  /// Reads the next record as read_bytes(room) does, and points `data` at
  /// those room.size() bytes: where they lie in the buffer when the whole
  /// record is at hand there (no copy), else in `room`. `data` stays valid
  /// until the next read or close; on a status other than 0 it is null.
  [[nodiscard]] int read_in_place(std::span<std::byte> room, const std::byte*& data);
  /// Data length of the record read last (its leading length field).
  [[nodiscard]] std::uint32_t last_length() const noexcept { return last_length_; }
  /// Records read so far whose trailing length differs from the leading one.
  [[nodiscard]] std::int64_t unequal_lengths() const noexcept { return unequal_lengths_; }

  /// Reads the fields from the next bytes of the file, with no framing. 0;
  /// -1 when no byte is left; IOSTAT_SHORT when the file ends inside them.
  [[nodiscard]] int read_raw(std::initializer_list<bin_field> fields);
  /// Reads the next room.size() bytes as read_raw does and points `data` at
  /// them: where they lie in the window or buffer, else in `room`.
  [[nodiscard]] int read_raw_in_place(std::span<std::byte> room, const std::byte*& data);
  /// Passes over the next n bytes; -1 when the file ends before them.
  [[nodiscard]] int skip_raw(std::uint64_t n);
  /// Copies up to dst.size() bytes from byte `offset` of the file, without
  /// moving the reading on; `got` tells how many there were.
  [[nodiscard]] int peek(std::uint64_t offset, std::span<std::byte> dst, std::size_t& got);
  /// Byte offset of the next byte to be read.
  [[nodiscard]] std::uint64_t position() const noexcept;
  /// The size of the file now, when it has one (not a pipe or device).
  [[nodiscard]] bool size_now(std::uint64_t& size) const;

  void close() noexcept;
  [[nodiscard]] bool is_open() const noexcept;

 private:
  std::unique_ptr<in_buffer> buf_;
  std::uint32_t last_length_ = 0;
  std::int64_t unequal_lengths_ = 0;
};

/// A binary file opened for writing (created or replaced).
class binary_out : public unit {
 public:
  binary_out();
  ~binary_out();
  binary_out(binary_out&&) noexcept;
  binary_out& operator=(binary_out&&) noexcept;

  [[nodiscard]] int open(std::string_view path);
  /// Opens a temporary file beside `path`; close() puts it in place of the
  /// target, and a file not closed, or whose close fails, leaves the target
  /// as it was.
  [[nodiscard]] int open_atomic(std::string_view path);
  /// Writes one record holding the fields back to back.
  [[nodiscard]] int write(std::initializer_list<bin_out_field> fields);
  /// Writes the fields back to back with no framing.
  [[nodiscard]] int write_raw(std::initializer_list<bin_out_field> fields);
  /// Writes one record holding the given data bytes.
  [[nodiscard]] int write_bytes(std::span<const std::byte> data);
  [[nodiscard]] int close();
  [[nodiscard]] bool is_open() const noexcept;

 private:
  std::unique_ptr<binary_out_impl> impl_;
};

}  // namespace quelbrook::records
