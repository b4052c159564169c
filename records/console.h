//===- records/console.h - Console output streams -------------------------===//
//
// Standard output carries console lines, standard error the diagnostics
// (tracebacks and error reports). Both go through the sinks of the run's
// context: the process's streams, or sinks the run was given (a string, so
// that console text can be compared byte for byte).
// Standard output is buffered and flushed before anything is written to
// standard error, so the two interleave in the order written.
//
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

namespace quelbrook::records {

class run_context;

/// Where console bytes go.
class sink {
 public:
  virtual ~sink() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() {}
};

/// The run's current standard-output and standard-error sinks.
sink& console_out(run_context& ctx);
sink& console_err(run_context& ctx);

/// Writes one console line (the text, then a line feed) on the run's
/// standard output.
void console_line(run_context& ctx, std::string_view text);

/// Writes one line (the text, then a line feed) on the run's standard error.
void diagnostic_line(run_context& ctx, std::string_view text);

/// Flushes both console streams of the run to their file descriptors.
void flush_console(run_context& ctx);

/// True once a write of the run to the process's standard output has been
/// refused.
[[nodiscard]] bool console_failed(const run_context& ctx) noexcept;

namespace detail {
/// A sink writing to the C library's `stream` (stdout or stderr); a refused
/// write to stdout sets `failed`.
[[nodiscard]] std::unique_ptr<sink> stdio_sink_of(std::FILE* stream, bool& failed);
}  // namespace detail

/// Writes to standard error at once, without allocating: the last resort
/// when memory has run out.
void diagnostic_raw(std::string_view text) noexcept;

/// Opens the null device on any of the descriptors 0, 1 and 2 that is
/// closed, so that no file the program opens takes their place, and has all
/// three pass bytes as they are (no line-end translation where a system has
/// it): console lines end with LF alone. Called first in main().
void guard_standard_streams() noexcept;

/// Prepares the process for a run, first thing in main(): the standard
/// streams guarded, and the signals by which a system would end the process
/// on a failed write (to a closed pipe, past a file-size limit) set aside,
/// so that the write fails with a status instead.
void prepare_process() noexcept;

/// The program's arguments as UTF-8 bytes, the form every path of the layer
/// is taken in: as they are on POSIX; on Windows, which hands a program its
/// arguments in the system's code page, they are taken again from the
/// command line as it was typed. Called first in main(), before the
/// arguments are looked at; `argv` then points to storage of the layer.
void utf8_arguments(int& argc, char**& argv);

/// A sink that keeps the bytes in a string (tests, fuzzers, a program that
/// shows a run's console itself).
class string_sink final : public sink {
 public:
  void write(std::string_view bytes) override { text_.append(bytes); }
  [[nodiscard]] const std::string& text() const noexcept { return text_; }
  void clear() noexcept { text_.clear(); }

 private:
  std::string text_;
};

/// While alive, captures the run's standard output and standard error in
/// strings instead of writing them to its sinks (tests and fuzzers).
class console_capture {
 public:
  explicit console_capture(run_context& ctx);
  ~console_capture();
  console_capture(const console_capture&) = delete;
  console_capture& operator=(const console_capture&) = delete;

  [[nodiscard]] const std::string& out() const { return out_.text(); }
  [[nodiscard]] const std::string& err() const { return err_.text(); }
  void clear() {
    out_.clear();
    err_.clear();
  }

 private:
  run_context& ctx_;
  string_sink out_;
  string_sink err_;
  sink* saved_out_;
  sink* saved_err_;
};

}  // namespace quelbrook::records
