//===- records/source_site.h - Source file and line of a call -------------===//
//
// The place in the source that a traceback line or a failed check names. It
// is taken as a default argument, so it holds the caller's file and line.
// (Built on the compilers' __builtin_FILE and __builtin_LINE, which both
// supported compilers provide; their standard libraries do not all provide
// std::source_location.)
//
#pragma once

namespace quelbrook {

class source_site {
 public:
  static constexpr source_site current(const char* file = __builtin_FILE(),
                                       unsigned line = __builtin_LINE()) noexcept {
    return source_site(file, line);
  }
  constexpr source_site() noexcept = default;

  [[nodiscard]] constexpr const char* file_name() const noexcept { return file_; }
  [[nodiscard]] constexpr unsigned line() const noexcept { return line_; }

 private:
  constexpr source_site(const char* file, unsigned line) noexcept : file_(file), line_(line) {}
  const char* file_ = "";
  unsigned line_ = 0;
};

}  // namespace quelbrook
