//===- util/records/diagnostics.h - Routine stack, messages, error reports --===//
//
// Each routine that can appear in a traceback opens a trace_scope on entry,
// naming itself and the source location it was called from. The message
// service and the error report print the stack innermost first: one line per
// active routine, naming it and the source line of the call that is active
// in it (for the innermost one, the line that issued the message).
//
#pragma once

#include <string_view>
#include "util/records/source_site.h"

namespace quelbrook::records {

/// Marks a routine as active for the lifetime of the scope.
/// `caller` is where the routine was called from: give routines a trailing
/// `quelbrook::source_site caller = quelbrook::source_site::current()` parameter
/// and pass it here.
class trace_scope {
 public:
  trace_scope(const char* routine, quelbrook::source_site caller) noexcept;
  ~trace_scope();
  trace_scope(const trace_scope&) = delete;
  trace_scope& operator=(const trace_scope&) = delete;
};

/// Name of the innermost active routine, or "quelbrook" when none is active.
[[nodiscard]] const char* current_routine() noexcept;

/// Writes the traceback on standard error; `site` is the innermost call.
void write_traceback(quelbrook::source_site site);

/// Project-relative form of a source file name.
[[nodiscard]] std::string_view source_name(const char* file_name) noexcept;

/// The message service: writes `text` exactly as it stands as one console line
/// on standard output (no leading blank, trailing blanks kept), then the
/// traceback on standard error, and returns. The exit status is unaffected.
void message(std::string_view text,
             quelbrook::source_site site = quelbrook::source_site::current());

/// The error report: a diagnostic naming the failure and the file concerned,
/// then the traceback, on standard error; then ends the run with status 2.
/// An empty `file` leaves the file out of the diagnostic.
[[noreturn]] void error_report(std::string_view failure, std::string_view file,
                               quelbrook::source_site site = quelbrook::source_site::current());

}  // namespace quelbrook::records
