//===- records/diagnostics.h - Routine stack, messages, error reports -----===//
//
// Each routine that can appear in a traceback opens a trace_scope on entry,
// naming itself and the source location it was called from. The message
// service and the error report print the stack innermost first: one line per
// active routine, naming it and the source line of the call that is active
// in it (for the innermost one, the line that issued the message). The
// stack, the warnings given and what is being read are the run's, kept in its
// context.
//
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include "records/source_site.h"

namespace quelbrook::records {

class run_context;

/// Marks a routine as active in the run for the lifetime of the scope.
/// `caller` is where the routine was called from: give routines a trailing
/// `quelbrook::source_site caller = quelbrook::source_site::current()` parameter
/// and pass it here.
class trace_scope {
 public:
  trace_scope(run_context& ctx, const char* routine, quelbrook::source_site caller) noexcept;
  ~trace_scope();
  trace_scope(const trace_scope&) = delete;
  trace_scope& operator=(const trace_scope&) = delete;

 private:
  run_context& ctx_;
};

/// Name of the run's innermost active routine, or "quelbrook" when none is
/// active.
[[nodiscard]] const char* current_routine(const run_context& ctx) noexcept;

/// Writes the run's traceback on its standard error; `site` is the
/// innermost call.
void write_traceback(run_context& ctx, quelbrook::source_site site);

/// Project-relative form of a source file name.
[[nodiscard]] std::string_view source_name(const char* file_name) noexcept;

/// The message service: writes `text` exactly as it stands as one console line
/// on standard output (no leading blank, trailing blanks kept), then the
/// traceback on standard error, and returns. The exit status is unaffected.
void message(run_context& ctx, std::string_view text,
             quelbrook::source_site site = quelbrook::source_site::current());

/// The error report: a diagnostic naming the failure and the file concerned,
/// then the traceback, on standard error; then ends the run with status 2.
/// An empty `file` leaves the file out of the diagnostic.
[[noreturn]] void error_report(run_context& ctx, std::string_view failure, std::string_view file,
                               quelbrook::source_site site = quelbrook::source_site::current());

/// Names what is being read while the scope lives, in the file format's own
/// words ("the period record: nss bgnsim iyr0 iyr1 optBase optRsv"): an error
/// report issued meanwhile says it. The text must outlive the scope.
class reading_scope {
 public:
  reading_scope(run_context& ctx, std::string_view what) noexcept;
  ~reading_scope();
  reading_scope(const reading_scope&) = delete;
  reading_scope& operator=(const reading_scope&) = delete;

 private:
  run_context& ctx_;
};

/// What the run's innermost reading_scope names, or empty.
[[nodiscard]] std::string_view current_reading(const run_context& ctx) noexcept;

/// The error report for a failed transfer of a text file: as error_report,
/// naming the file's record (line) `record` when it is not 0 and what is
/// being read.
[[noreturn]] void error_report_at(run_context& ctx, std::string_view failure, std::string_view file,
                                  long long record,
                                  quelbrook::source_site site = quelbrook::source_site::current());

/// The program's name that starts every diagnostic line ("quelbrook"): the
/// process's, set once by main() before any run.
void set_program_name(std::string_view name);
[[nodiscard]] std::string_view program_name() noexcept;

/// One explanatory line on standard error, "PROGRAM: TEXT": what a stop of
/// the program's own making means and what to do about it.
void explain(run_context& ctx, std::string_view text);

/// A warning, "PROGRAM: warning: TEXT", where the run goes on unchanged. A
/// warning of a `kind` already given in the run is counted instead of
/// printed; flush_warnings() says how many more there were of each kind, and
/// starts the count afresh.
void warn(run_context& ctx, std::string_view kind, std::string_view text);
void flush_warnings(run_context& ctx);

/// `text` in double quotes for a message: non-printing bytes escaped (\t,
/// \r, \xNN, a quote as \"), cut after about `most` characters with "...".
[[nodiscard]] std::string quote_text(std::string_view text, std::size_t most = 60);

/// A file's path in double quotes for a message: as it stands (backslashes
/// and letters beyond ASCII too), only control bytes escaped as \xNN.
[[nodiscard]] std::string quote_path(std::string_view path);

/// The path as the system resolves it: a relative one joined to the working
/// directory.
[[nodiscard]] std::string resolved_path(std::string_view path);

/// The path as one word of a command line of the system's shell, quoted
/// only where it must be, for a hint that shows a command to type.
[[nodiscard]] std::string command_word(std::string_view path);

/// A count with thousands separated by commas: 1,234.
[[nodiscard]] std::string count_text(long long n);

}  // namespace quelbrook::records
