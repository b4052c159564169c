//===- util/records/console.h - Console output streams --------------------===//
//
// Standard output carries console lines, standard error the diagnostics
// (tracebacks and error reports). Both go through a sink that a test can
// replace with a string, so console text can be compared byte for byte.
// Standard output is buffered and flushed before anything is written to
// standard error, so the two interleave in the order written.
//
#pragma once

#include <string>
#include <string_view>

namespace quelbrook::records {

/// Where console bytes go.
class sink {
 public:
  virtual ~sink() = default;
  virtual void write(std::string_view bytes) = 0;
  virtual void flush() {}
};

/// The current standard-output and standard-error sinks.
sink& console_out();
sink& console_err();

/// Writes one console line (the text, then a line feed) on standard output.
void console_line(std::string_view text);

/// Writes one line (the text, then a line feed) on standard error.
void diagnostic_line(std::string_view text);

/// Flushes both console streams to their file descriptors.
void flush_console();

/// True once a write to standard output has been refused.
[[nodiscard]] bool console_failed() noexcept;

/// Writes to standard error at once, without allocating: the last resort
/// when memory has run out.
void diagnostic_raw(std::string_view text) noexcept;

/// Opens /dev/null on any of the descriptors 0, 1 and 2 that is closed, so
/// that no file the program opens takes their place. Called first in main().
void guard_standard_streams() noexcept;

/// While alive, captures standard output and standard error in strings
/// instead of writing them to the process's streams (tests and fuzzers).
class console_capture {
 public:
  console_capture();
  ~console_capture();
  console_capture(const console_capture&) = delete;
  console_capture& operator=(const console_capture&) = delete;

  [[nodiscard]] const std::string& out() const { return out_.text; }
  [[nodiscard]] const std::string& err() const { return err_.text; }
  void clear() {
    out_.text.clear();
    err_.text.clear();
  }

 private:
  struct string_sink final : sink {
    std::string text;
    void write(std::string_view bytes) override { text.append(bytes); }
  };
  string_sink out_;
  string_sink err_;
  sink* saved_out_;
  sink* saved_err_;
};

}  // namespace quelbrook::records
