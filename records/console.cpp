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

#include "records/run_context.h"
#include "records/system_calls.h"

#include <cerrno>
#include <cstdio>
#include <string>

namespace quelbrook::records {
namespace {

constexpr int STDERR_FD = 2;  ///< the descriptor of standard error

/// Standard output or error through the C library's streams, so that the
/// console lines keep their order with whatever else the program (a caller
/// of the library) writes with printf or std::cout.
class stdio_sink final : public sink {
 public:
  stdio_sink(std::FILE* stream, bool& failed) noexcept : stream_(stream), failed_(failed) {}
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
    if (stream_ == stdout) failed_ = true;
    std::clearerr(stream_);
  }

  std::FILE* stream_;
  bool& failed_;
};

}  // namespace

namespace detail {

std::unique_ptr<sink> stdio_sink_of(std::FILE* stream, bool& failed) {
  return std::make_unique<stdio_sink>(stream, failed);
}

}  // namespace detail

sink& console_out(run_context& ctx) { return *ctx.out; }
sink& console_err(run_context& ctx) { return *ctx.err; }

void console_line(run_context& ctx, std::string_view text) {
  sink& out = console_out(ctx);
  out.write(text);
  out.write("\n");
}

void diagnostic_line(run_context& ctx, std::string_view text) {
  console_out(ctx).flush();
  sink& err = console_err(ctx);
  err.write(text);
  err.write("\n");
  err.flush();
}

void flush_console(run_context& ctx) {
  console_out(ctx).flush();
  console_err(ctx).flush();
}

bool console_failed(const run_context& ctx) noexcept { return ctx.out_failed; }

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

console_capture::console_capture(run_context& ctx)
    : ctx_(ctx), saved_out_(ctx.out), saved_err_(ctx.err) {
  ctx_.out = &out_;
  ctx_.err = &err_;
}

console_capture::~console_capture() {
  ctx_.out = saved_out_;
  ctx_.err = saved_err_;
}

}  // namespace quelbrook::records
