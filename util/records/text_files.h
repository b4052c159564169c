//===- util/records/text_files.h - Text files of records ------------------===//
//
// Input text files are read through a buffer of at least 64 KiB (or from
// memory, for tests and fuzzers). A record ends at LF; its content ends at the
// first CR or LF, so CR LF and LF files read the same, and a last line without
// a line end is still a record. Records may be of any length.
//
// Output text files end every record with CR LF and hold exactly the
// characters written. Open for writing creates a missing file and replaces an
// existing one: after the close it holds exactly the records written. An
// atomic output is written to a temporary file in the same directory and
// renamed over the target on commit(); until then an earlier file of that
// name is untouched, and an uncommitted temporary is removed by the destructor.
//
#pragma once

#include "util/records/status.h"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace quelbrook::records {

class in_buffer;

/// A text file opened as existing, for reading.
class text_in : public unit {
 public:
  text_in();
  ~text_in();
  text_in(text_in&&) noexcept;
  text_in& operator=(text_in&&) noexcept;

  /// Opens an existing file (name = path without its trailing blanks).
  /// Positive status when it does not exist or cannot be read; a directory
  /// also fails here.
  [[nodiscard]] int open(std::string_view path);
  /// Reads from the given bytes instead of a file; `name` is used in diagnostics.
  void open_memory(std::string_view bytes, std::string_view name);

  /// Reads the next record. `record` stays valid until the next read or close.
  /// -1 at the end of the file; positive on a read error or when not open.
  [[nodiscard]] int read_record(std::string_view& record);

  /// Reads the next record into one text field: its first field.size()
  /// characters, padded with blanks when the record is shorter.
  [[nodiscard]] int read_text(std::span<char> field);

  void close() noexcept;
  [[nodiscard]] bool is_open() const noexcept;

 private:
  std::unique_ptr<in_buffer> buf_;
};

/// A text file opened for writing.
class text_out : public unit {
 public:
  text_out();
  ~text_out();
  text_out(text_out&&) noexcept;
  text_out& operator=(text_out&&) noexcept;

  /// Opens for writing: creates a missing file, replaces an existing one.
  [[nodiscard]] int open(std::string_view path);
  /// Opens for writing through a temporary file in the target's directory;
  /// the target is replaced only by commit().
  [[nodiscard]] int open_atomic(std::string_view path);

  /// Writes one record: the characters as they stand, then CR LF.
  [[nodiscard]] int write_record(std::string_view record);

  /// Completes the file: flushes, closes and, for an atomic output, renames
  /// the temporary over the target. Positive status when any of it failed
  /// (the temporary is then removed and the target left as it was).
  [[nodiscard]] int close();

  [[nodiscard]] bool is_open() const noexcept;

 private:
  struct impl;
  std::unique_ptr<impl> impl_;
};

}  // namespace quelbrook::records
