//===- records/console.cpp - Console output streams -----------------------===//
//
// The console goes through the C library's stdout and stderr, so that its
// lines stay in order with the caller's own stdio output; standard output is
// flushed before any diagnostic and at the end of the run. A console write that the
// operating system refuses (a closed pipe, a full disk) is dropped and noted:
// console_failed() tells the program, which decides what it means (for
// quelbrook a warning, for quelbrook-hyd, whose product is its output, a
// failure).
//
#include "records/console.h"

#include "records/system_calls.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace quelbrook::records {
namespace {

constexpr int STDERR_FD = 2;  ///< the descriptor of standard error

bool out_failed = false;  ///< a write to standard output was refused

/// Standard output or error through the C library's streams, so that the
/// console lines keep their order with whatever else the program (a caller
/// of the library) writes with printf or std::cout.
class stdio_sink final : public sink {
 public:
  explicit stdio_sink(std::FILE* stream) noexcept : stream_(stream) {}
  ~stdio_sink() override { flush(); }
  stdio_sink(const stdio_sink&) = delete;
  stdio_sink& operator=(const stdio_sink&) = delete;

  void write(std::string_view bytes) override {
    if (bytes.empty()) return;
    if (std::fwrite(bytes.data(), 1, bytes.size(), stream_) != bytes.size()) note_failure();
  }
  void flush() override {
    if (std::fflush(stream_) != 0) note_failure();
  }

 private:
  void note_failure() noexcept {
    if (stream_ == stdout) out_failed = true;
    std::clearerr(stream_);
  }

  std::FILE* stream_;
};

stdio_sink& std_out() {
  static stdio_sink s(stdout);
  return s;
}
stdio_sink& std_err() {
  static stdio_sink s(stderr);
  return s;
}

sink* current_out = nullptr;
sink* current_err = nullptr;

}  // namespace

sink& console_out() { return current_out != nullptr ? *current_out : std_out(); }
sink& console_err() { return current_err != nullptr ? *current_err : std_err(); }

void console_line(std::string_view text) {
  sink& out = console_out();
  out.write(text);
  out.write("\n");
}

void diagnostic_line(std::string_view text) {
  console_out().flush();
  sink& err = console_err();
  err.write(text);
  err.write("\n");
  err.flush();
}

void flush_console() {
  console_out().flush();
  console_err().flush();
}

bool console_failed() noexcept { return out_failed; }

void diagnostic_raw(std::string_view text) noexcept {
  const char* p = text.data();
  std::size_t n = text.size();
  while (n > 0) {
    const std::int64_t w = detail::write_some(STDERR_FD, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

console_capture::console_capture() : saved_out_(current_out), saved_err_(current_err) {
  current_out = &out_;
  current_err = &err_;
}

console_capture::~console_capture() {
  current_out = saved_out_;
  current_err = saved_err_;
}

}  // namespace quelbrook::records
