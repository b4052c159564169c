//===- util/records/out_buffer.h - Buffered byte sink ---------------------===//
//
// Internal to the record layer. out_buffer writes a file through a buffer of
// 64 KiB, either in place or through a temporary file beside the target that
// close() renames over it: the one atomic output of every writer.
//
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::records {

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
  /// Appends a text record and its CR LF; the same as put(record), then
  /// put("\r\n").
  [[nodiscard]] int put_record(std::string_view record);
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

namespace detail {

/// Opens `out` for writing at `path` (trailing blanks dropped), replacing the
/// file in place or, when `atomic`, through a temporary beside it. Sets `name`
/// to the file name and `why` to the reason of a failure (empty on success).
[[nodiscard]] int open_output(out_buffer& out, std::string_view path, bool atomic,
                              std::string& name, std::string& why);

}  // namespace detail

}  // namespace quelbrook::records
