//===- util/records/in_buffer.h - Buffered byte source and sink -----------===//
//
// Internal to the record layer. in_buffer reads a file (or a copy of given
// bytes) through a buffer of at least 64 KiB: text records, exact byte counts,
// and skips that seek when they reach beyond the buffer. out_buffer writes a
// file through a buffer of the same size, either in place or through a
// temporary file that close() renames over the target. Neither ever allocates
// by a length read from a file: a buffer grows only to hold a text record
// whose bytes have actually been read.
//
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::records {

namespace detail {

inline constexpr std::size_t BUFFER_BYTES = 64 * 1024;  ///< size of every file buffer

/// Turns a path as given (trailing blanks dropped) into `name`; 0, or
/// IOSTAT_NAME when it is empty, too long or holds a NUL.
[[nodiscard]] int file_name(std::string_view path, std::string& name);

/// The operating system's text for an errno value.
[[nodiscard]] std::string system_text(int error);

}  // namespace detail

/// A buffered source of bytes: a file opened read-only, or a copy of bytes.
class in_buffer {
 public:
  /// Opens an existing file for reading. 0, or IOSTAT_NOT_FOUND with the
  /// reason in `why` (missing, unreadable, or a directory).
  [[nodiscard]] static int open(const std::string& path, std::unique_ptr<in_buffer>& result,
                                std::string& why);
  /// A source reading a copy of `bytes`.
  [[nodiscard]] static std::unique_ptr<in_buffer> of_memory(std::string_view bytes);

  ~in_buffer();
  in_buffer(const in_buffer&) = delete;
  in_buffer& operator=(const in_buffer&) = delete;

  /// The next text record: up to the next LF, its content ending at the first
  /// CR or LF. A last line without LF is a record. 0, -1 when no bytes are
  /// left, IOSTAT_IO when the read failed. `record` lives until the next call.
  [[nodiscard]] int read_line(std::string_view& record);

  /// Reads dst.size() bytes. 0 when all came; -1 when the end of the file came
  /// first (`got` tells how many did); IOSTAT_IO when the read failed.
  [[nodiscard]] int read_exact(std::span<std::byte> dst, std::size_t& got);

  /// Passes over n bytes: within the buffer when they are there, by a seek
  /// otherwise. -1 when the file ends before n bytes; IOSTAT_IO on failure.
  [[nodiscard]] int skip(std::uint64_t n);

  /// errno of the last IOSTAT_IO, for diagnostics.
  [[nodiscard]] int error() const noexcept { return error_; }

 private:
  in_buffer(int fd, bool seekable);
  /// Reads more bytes after end_; 0, -1 at the end of the file, IOSTAT_IO.
  int fill();

  int fd_ = -1;
  bool seekable_ = false;
  bool eof_ = false;
  int error_ = 0;
  std::vector<char> buf_;
  std::size_t pos_ = 0;  ///< next byte to hand out
  std::size_t end_ = 0;  ///< end of the bytes read into buf_
};

/// A buffered sink of bytes into a file opened for writing.
class out_buffer {
 public:
  out_buffer() = default;
  /// A plain output is flushed and closed; an atomic one that was not closed
  /// is abandoned, its temporary removed and the target left as it was.
  ~out_buffer();
  out_buffer(const out_buffer&) = delete;
  out_buffer& operator=(const out_buffer&) = delete;

  /// Creates or replaces `path` (cut to nothing). 0 or IOSTAT_CANNOT_WRITE.
  [[nodiscard]] int open(const std::string& path);
  /// Opens a temporary file beside `path` with the permissions a new file
  /// would get; close() renames it over `path`. 0 or IOSTAT_CANNOT_WRITE.
  [[nodiscard]] int open_atomic(const std::string& path);

  /// Appends bytes. After a failure every later put and the close fail too.
  [[nodiscard]] int put(std::string_view bytes);
  /// Writes the buffered bytes to the file.
  [[nodiscard]] int flush();
  /// Flushes and closes; for an atomic output renames the temporary over the
  /// target, or removes it when anything failed. 0 or IOSTAT_IO.
  [[nodiscard]] int close();

  [[nodiscard]] bool is_open() const noexcept { return fd_ >= 0; }
  /// Reason of the last failure, for diagnostics.
  [[nodiscard]] const std::string& why() const noexcept { return why_; }

 private:
  int fail(int status, int error);
  int write_all(const char* data, std::size_t n);
  void abandon() noexcept;

  int fd_ = -1;
  int failed_ = 0;
  bool atomic_ = false;
  std::string temp_;
  std::string target_;
  std::string why_;
  std::vector<char> buf_;
  std::size_t used_ = 0;
};

}  // namespace quelbrook::records
