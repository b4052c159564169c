//===- util/records/console.cpp - Console output streams ------------------===//
//
// Standard output is collected in a buffer and written out when it fills,
// before any diagnostic, and at the end of the run. A console write that the
// operating system refuses (a closed pipe, a full disk) is dropped and noted:
// console_failed() tells the program, which decides what it means (for
// quelbrook a warning, for quelbrook-hyd, whose product is its output, a
// failure). The descriptors' guard and the process's preparation are each
// system's own (system_posix.cpp, system_windows.cpp).
//
#include "util/records/console.h"

#include "util/records/system_calls.h"

#include <cerrno>
#include <string>

namespace quelbrook::records {
namespace {

constexpr int STDOUT_FD = 1;  ///< the descriptor of standard output
constexpr int STDERR_FD = 2;  ///< the descriptor of standard error

bool out_failed = false;  ///< a write to standard output was refused

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const std::int64_t n = detail::write_some(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      if (fd == STDOUT_FD) out_failed = true;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

class fd_sink final : public sink {
 public:
  fd_sink(int fd, std::size_t capacity) : fd_(fd), capacity_(capacity) { buf_.reserve(capacity); }
  ~fd_sink() override { flush(); }
  fd_sink(const fd_sink&) = delete;
  fd_sink& operator=(const fd_sink&) = delete;

  void write(std::string_view bytes) override {
    if (buf_.size() + bytes.size() > capacity_) flush();
    if (bytes.size() >= capacity_) {
      write_all(fd_, bytes);
    } else {
      buf_.append(bytes);
    }
  }
  void flush() override {
    write_all(fd_, buf_);
    buf_.clear();
  }

 private:
  int fd_;
  std::size_t capacity_;
  std::string buf_;
};

fd_sink& std_out() {
  static fd_sink s(STDOUT_FD, std::size_t{64} * 1024);
  return s;
}
fd_sink& std_err() {
  static fd_sink s(STDERR_FD, 0);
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
