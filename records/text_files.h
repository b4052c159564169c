//===- records/text_files.h - Text files of records -----------------------===//
//
// Input text files are read through the layer's byte source (a mapped window
// of a regular file, a buffer for a pipe, or memory for tests and fuzzers). A
// record ends at LF; its content ends at the
// first CR or LF, so CR LF and LF files read the same, and a last line without
// a line end is still a record. A record is read whole, however long, up to
// 16 MiB: a longer one (a device with no line end named by mistake) is a
// read failure. A UTF-8 byte-order mark at the start of the file is no part
// of the first record and does not count against its bound. A file whose
// first record shows UTF-16 text (a byte-order
// mark FF FE or FE FF, or a NUL beside every character) is read as it stands,
// with a warning on standard error that says how to save it.
//
// Output text files end every record with CR LF and hold exactly the
// characters written. Open for writing creates a missing file and replaces an
// existing one: after the close it holds exactly the records written. An
// atomic output is written to a temporary file in the same directory and
// renamed over the target by close(); until then an earlier file of that
// name is untouched, and a temporary not closed is removed by the destructor.
//
#pragma once

#include "records/file_base.h"

#include <cstddef>
#include <span>
#include <string_view>

namespace quelbrook::records {

struct list_item;

/// A text file opened as existing, for reading.
class text_in : public input_file {
 public:
  explicit text_in(run_context& ctx);
  ~text_in();
  text_in(text_in&&) noexcept;
  text_in& operator=(text_in&&) noexcept;

  /// Reads the next record. `record` stays valid until the next read or close.
  /// -1 at the end of the file; positive on a read error or when not open.
  [[nodiscard]] int read_record(std::string_view& record);

  /// Reads the next record into one text field: its first field.size()
  /// characters, padded with blanks when the record is shorter.
  [[nodiscard]] int read_text(std::span<char> field);

 private:
  // A value-list read is a transfer of this file; it records its failures here.
  friend int read_list(text_in& file, std::span<const list_item> items);
};

/// A text file opened for writing.
class text_out : public output_file {
 public:
  explicit text_out(run_context& ctx);
  ~text_out();
  text_out(text_out&&) noexcept;
  text_out& operator=(text_out&&) noexcept;

  /// Writes one record: the characters as they stand, then CR LF.
  [[nodiscard]] int write_record(std::string_view record) { return put_record(record); }
  /// Writes records that each already end in CR LF, as write_record() would
  /// write them one by one.
  [[nodiscard]] int write_lines(std::string_view lines) { return put(lines); }
};

}  // namespace quelbrook::records
