//===- fuzz/fuzz_support.h - Shared pieces of the fuzz targets ------------===//
//
// Every target feeds one input to one reader, in a run context made afresh
// for the input. The console is captured so the
// reader's messages and error reports do not flood the fuzzer's output, and a
// run-ending condition (records::run_end) is an expected outcome: it is caught
// and the input counts as handled. Anything else that escapes, and every
// sanitizer report, is a finding.
//
// Readers that only take a path get the input through a file in a private
// directory under /dev/shm (or the temporary directory when that is missing),
// removed again when the process ends.
//
#pragma once

#include "records/console.h"
#include "records/run_context.h"
#include "records/run_end.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::fuzz {

/// Runs `body`, a part of the run of `ctx`, with that run's console
/// captured; a run_end is caught and its status returned (-1 when the body
/// returned normally). Each input is a run of its own: a target makes its
/// context afresh for each.
template <class F>
int guarded(records::run_context& ctx, F&& body) {
  records::console_capture capture(ctx);
  try {
    body();
  } catch (const records::run_end& end) {
    return end.code();
  }
  return -1;
}

/// Reads a little-endian value from the front of the input and drops it;
/// 0 when the input is too short.
template <class T>
T take(const std::uint8_t*& data, std::size_t& size) {
  T v{};
  for (std::size_t i = 0; i < sizeof(T) && size > 0; ++i, ++data, --size) {
    v = static_cast<T>(v | static_cast<T>(static_cast<T>(*data) << (8 * i)));
  }
  return v;
}

/// A private scratch directory for this process, made on first use. The
/// files made in it are removed with it when the process ends normally;
/// fuzz/run.sh removes what a crashed process leaves.
class scratch {
 public:
  static scratch& get() {
    static scratch s;
    return s;
  }
  /// Path of file `name` in the directory; the file is removed at exit.
  std::string path(std::string_view name) {
    std::string p = dir_ + "/" + std::string(name);
    bool known = false;
    for (const std::string& f : files_) known = known || f == p;
    if (!known) files_.push_back(p);
    return p;
  }
  ~scratch() {
    for (const std::string& f : files_) ::unlink(f.c_str());
    ::rmdir(dir_.c_str());
  }
  scratch(const scratch&) = delete;
  scratch& operator=(const scratch&) = delete;

 private:
  scratch() {
    const char* base = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    dir_ = std::string(base) + "/qbfuzz-" + std::to_string(::getpid());
    ::mkdir(dir_.c_str(), 0700);
  }
  std::string dir_;
  std::vector<std::string> files_;
};

/// Path of a scratch file `name` in the private directory.
inline std::string scratch_path(std::string_view name) { return scratch::get().path(name); }

/// Writes the bytes to a scratch file (replacing it) and returns its path.
inline std::string write_scratch(std::string_view name, const std::uint8_t* data,
                                 std::size_t size) {
  const std::string path = scratch_path(name);
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) __builtin_trap();  // the scratch directory is gone: the harness cannot go on
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) __builtin_trap();
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  ::close(fd);
  return path;
}

inline std::string write_scratch(std::string_view name, std::string_view bytes) {
  return write_scratch(name, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

inline std::string_view as_chars(const std::uint8_t* data, std::size_t size) {
  return {reinterpret_cast<const char*>(data), size};
}

/// Takes the first line (without its LF) off the front of `input`: the
/// readable header by which a seed says how its reader is to be called.
inline std::string_view first_line(std::string_view& input) {
  const std::size_t lf = input.find('\n');
  const std::string_view line = input.substr(0, lf);
  input.remove_prefix(lf == std::string_view::npos ? input.size() : lf + 1);
  return line;
}

/// The decimal number at the front of `s` (digits only, at most 9 of them);
/// `fallback` when there is none.
inline int leading_number(std::string_view s, int fallback) {
  int v = 0;
  std::size_t k = 0;
  for (; k < s.size() && k < 9 && s[k] >= '0' && s[k] <= '9'; ++k) v = v * 10 + (s[k] - '0');
  return k == 0 ? fallback : v;
}

/// The whitespace-separated decimal numbers of a header line, each
/// optionally signed, at most `n` of them; missing ones are `fallback`.
template <std::size_t n>
std::array<int, n> header_numbers(std::string_view line, int fallback) {
  std::array<int, n> v;
  v.fill(fallback);
  std::size_t at = 0;
  for (std::size_t k = 0; k < n; ++k) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    if (at >= line.size()) break;
    const bool negative = line[at] == '-';
    if (negative || line[at] == '+') ++at;
    const int value = leading_number(line.substr(at), fallback);
    v[k] = negative ? -value : value;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t') ++at;
  }
  return v;
}

}  // namespace quelbrook::fuzz
