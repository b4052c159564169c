//===- records/file_base.h - What every file of the layer shares ----------===//
//
// Every input file (text or binary records) holds a byte source, and every
// output file a byte sink; the bases here own them, with the open, the close
// and the status. Each file class adds only its transfers. An output is
// opened in one of two modes: replaced in place, or written atomically
// through a temporary beside the target that the close puts in its place.
//
#pragma once

#include "records/status.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>

namespace quelbrook::records {

class in_buffer;
class out_buffer;

/// How an output file is opened.
enum class open_mode : unsigned char {
  replace,   ///< created, or cut to nothing and written in place
  atomic,    ///< written to a temporary beside the target, put in its place by close()
  deferred,  ///< as atomic, but put in place only by commit_outputs(), with the run's others
};

/// A file opened as existing, for reading, or a copy of bytes.
class input_file : public unit {
 public:
  /// Opens an existing file (name = path without its trailing blanks).
  /// Positive status when it does not exist or cannot be read; a directory
  /// also fails here.
  [[nodiscard]] int open(std::string_view path);
  /// Reads from a copy of the given bytes; `name` is used in diagnostics.
  /// Kept for the tests and the fuzz targets.
  void open_memory(std::string_view bytes, std::string_view name);
  void close() noexcept;
  [[nodiscard]] bool is_open() const noexcept { return buf_ != nullptr; }

  /// Copies up to dst.size() bytes from byte `offset` of the file, without
  /// moving the reading on; `got` tells how many there were. A pipe can only
  /// be looked into as far as its buffer reaches. 0 or IOSTAT_IO.
  [[nodiscard]] int peek(std::uint64_t offset, std::span<std::byte> dst, std::size_t& got);
  /// Reads on from where `from` stands, as this kind of file: for a file
  /// whose first bytes (peek) tell which kind it is, a pipe too. This file
  /// takes the name and the source of `from`, which is closed; its record
  /// count starts afresh.
  void take_over(input_file& from) noexcept;

 protected:
  explicit input_file(run_context& ctx);
  ~input_file();
  input_file(input_file&&) noexcept;
  input_file& operator=(input_file&&) noexcept;

  std::unique_ptr<in_buffer> buf_;
  /// A regular file is read through mapped windows (binary records, where
  /// the system maps files) or with plain reads (text, where a record is
  /// copied anyway).
  bool map_ = true;
};

/// A file opened for writing.
class output_file : public unit {
 public:
  /// Opens for writing: creates a missing file and replaces an existing one,
  /// in place or atomically.
  [[nodiscard]] int open(std::string_view path, open_mode mode = open_mode::replace);
  /// Completes the file: flushes, closes and, for an atomic output, puts the
  /// temporary in place of the target; a deferred output waits, synced, for
  /// commit_outputs(). Positive status when any of it failed (the temporary is
  /// then removed and the target left as it was).
  [[nodiscard]] int close();
  [[nodiscard]] bool is_open() const noexcept { return out_ != nullptr; }

 protected:
  explicit output_file(run_context& ctx);
  ~output_file();
  output_file(output_file&&) noexcept;
  output_file& operator=(output_file&&) noexcept;

  /// Appends bytes, or a text record and its CR LF; the detail is set when
  /// it fails.
  [[nodiscard]] int put(std::string_view bytes);
  [[nodiscard]] int put_record(std::string_view record);

  std::unique_ptr<out_buffer> out_;
};

}  // namespace quelbrook::records
