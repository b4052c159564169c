//===- records/status.cpp - Status results of transfers -------------------===//
//
// The words for each status result, and require(), which turns a failed
// transfer without a status result into the error report.
//
#include "records/status.h"

#include "records/diagnostics.h"

#include <string>

namespace quelbrook::records {

std::string_view describe_status(int status) noexcept {
  switch (status) {
    case IOSTAT_OK:
      return "no failure";
    case IOSTAT_END:
      return "end of file";
    case IOSTAT_NOT_FOUND:
      return "file not found or cannot be read";
    case IOSTAT_CANNOT_WRITE:
      return "file cannot be created or written";
    case IOSTAT_SHORT:
      return "record too short for the fields read";
    case IOSTAT_BAD_VALUE:
      return "a value cannot be read";
    case IOSTAT_IO:
      return "input/output error";
    case IOSTAT_NOT_OPEN:
      return "file not open";
    case IOSTAT_NAME:
      return "bad file name";
    case IOSTAT_SHRUNK:
      return "the file became shorter while it was read";
    default:
      return "unknown failure";
  }
}

void require_failed(int status, const unit& file, quelbrook::source_site site) {
  std::string failure(describe_status(status));
  if (!file.expected().empty()) {
    // The text that could not be read, quoted, and what was expected there.
    failure += ": ";
    failure += quote_text(file.detail());
    failure += " where ";
    failure += file.expected();
    failure += " is expected";
  } else if (!file.detail().empty()) {
    failure += ": ";
    failure += file.detail();
  }
  error_report_at(file.context(), failure, file.name(), file.record_number(), site);
}

}  // namespace quelbrook::records
