//===- records/status.h - Status results of transfers ---------------------===//
//
// Every open, read, write and close returns a status result: 0 when it
// succeeded, -1 when a read met the end of the file, a positive code for any
// other failure. Callers test against 0 only; the code says which failure it
// was, for the error report. A transfer whose caller gives no status result
// is wrapped in require(), which ends the run with the error report.
//
#pragma once

#include <string>
#include <string_view>
#include "records/source_site.h"

namespace quelbrook::records {

class run_context;

inline constexpr int IOSTAT_OK = 0;
inline constexpr int IOSTAT_END = -1;

/// Positive status codes.
enum iostat : int {
  IOSTAT_NOT_FOUND = 1,     ///< open existing: no such file, or it cannot be read
  IOSTAT_CANNOT_WRITE = 2,  ///< open for writing: the file cannot be created or written
  IOSTAT_SHORT = 3,  ///< a record shorter than the fields read, or cut off by the end of the file
  IOSTAT_BAD_VALUE = 4,  ///< a value that cannot be read as its item needs
  IOSTAT_IO = 5,         ///< the operating system refused a read, write or close
  IOSTAT_NOT_OPEN = 6,   ///< a transfer on a file that is not open
  IOSTAT_NAME = 7,       ///< a file name that is empty or too long
  IOSTAT_SHRUNK = 8,     ///< the file became shorter, by another process, while it was read
};
/// The highest positive status code: a new code comes before it or becomes it.
inline constexpr int IOSTAT_LAST = IOSTAT_SHRUNK;

/// What a status result means, in words, for diagnostics ("end of file", ...).
[[nodiscard]] std::string_view describe_status(int status) noexcept;

/// Any file of the record layer: its name and the detail of its last
/// failure. A file belongs to a run, whose context its error report, its
/// warnings and its deferred commit use.
class unit {
 public:
  /// The run the file belongs to.
  [[nodiscard]] run_context& context() const noexcept { return *ctx_; }
  [[nodiscard]] const std::string& name() const noexcept { return name_; }
  /// Detail of the last failure (for example the text that could not be read), or empty.
  [[nodiscard]] const std::string& detail() const noexcept { return detail_; }
  /// What was expected where the last read failed ("an integer"), or empty.
  [[nodiscard]] const std::string& expected() const noexcept { return expected_; }
  /// The number of the record (line) read last, from 1; 0 before the first
  /// and in files that are not of text records.
  [[nodiscard]] long long record_number() const noexcept { return record_number_; }

 protected:
  /// Records the detail of a failure (empty to clear it), and what was
  /// expected there.
  void set_detail(std::string_view text, std::string_view expected = {}) {
    detail_.assign(text);
    expected_.assign(expected);
  }

  explicit unit(run_context& ctx) noexcept : ctx_(&ctx) {}

  run_context* ctx_;
  std::string name_;
  std::string detail_;
  std::string expected_;
  long long record_number_ = 0;
};

/// Ends the file's run with the error report naming the failure `status`
/// (not 0) and the file.
[[noreturn, gnu::cold]] void require_failed(int status, const unit& file,
                                            quelbrook::source_site site);

/// For a transfer without a status result: returns when `status` is 0, and
/// otherwise ends the file's run with the error report naming the failure
/// and the file. The test stands where the transfer is, for a record
/// written or read costs little more than the test.
inline void require(int status, const unit& file,
                    quelbrook::source_site site = quelbrook::source_site::current()) {
  if (status != IOSTAT_OK) [[unlikely]]
    require_failed(status, file, site);
}

}  // namespace quelbrook::records
