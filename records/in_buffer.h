//===- records/in_buffer.h - Buffered byte source and sink ----------------===//
//
// Internal to the record layer. in_buffer hands out the bytes of a file (or
// of a copy of given bytes) as text records, exact byte counts and skips.
// Where the system maps files (POSIX), a regular file is read through a
// read-only mapping of one window of the file at a time, so its bytes are
// never copied by the kernel and the memory it holds does not grow with the
// file; any other file (a pipe, a device), and every file on Windows, is
// read through a buffer of 64 KiB. It never allocates or maps by a length
// read from a file: a buffer grows only to hold a text record whose bytes are
// there, at most RECORD_LIMIT of them, and a window never reaches past the
// end of the file.
//
// The bytes of a mapped window are read only inside guarded(), so that a file
// that another process cuts shorter under the reading ends it with
// IOSTAT_SHRUNK instead of a fault; a pointer into a window leaves the
// record layer only as the argument of a visit that runs inside guarded().
//
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::records {

namespace detail {

inline constexpr std::size_t BUFFER_BYTES = 64 * 1024;  ///< size of every file buffer
/// Bytes a text record may hold before its LF (a CR among them): a longer
/// record is a read failure, so that a file with no line end (a device such
/// as /dev/zero named by mistake) ends the read instead of being read for
/// ever, and the memory that holds a record stays within this bound.
inline constexpr std::uint64_t RECORD_LIMIT = std::uint64_t{16} << 20;
/// Bytes of a regular file mapped at a time: the largest folio of the page
/// cache, at offsets that are multiples of it.
inline constexpr std::size_t WINDOW_BYTES = std::size_t{2} << 20;
/// How far ahead of the reading of a mapped file bytes are asked for.
inline constexpr std::size_t PREFETCH_BYTES = 4096;
inline constexpr std::size_t CACHE_LINE = 64;  ///< bytes per prefetch

/// For tests: every in_buffer made from now on hands out at most `bytes`
/// bytes at a time (the window of a mapped file, a memory source, the buffer
/// of a pipe), so that records and lines meet window boundaries anywhere.
/// 0 restores the normal sizes.
void set_window_bytes(std::size_t bytes) noexcept;

/// Turns a path as given (trailing blanks dropped) into `name`; 0, or
/// IOSTAT_NAME when it is empty, too long or holds a NUL.
[[nodiscard]] int file_name(std::string_view path, std::string& name);

/// The operating system's text for an errno value.
[[nodiscard]] std::string system_text(int error);

}  // namespace detail

/// A buffered source of bytes: a file opened read-only, or a copy of bytes.
/// A regular file is taken at the size it has; a file cut shorter by another
/// process while a window of it is mapped is found out (shrunk()).
class in_buffer {
 public:
  /// Opens an existing file for reading. 0, or IOSTAT_NOT_FOUND with the
  /// reason in `why` (missing, unreadable, or a directory).
  /// A regular file is mapped only when `map` is true and the system maps
  /// files; else it is read.
  [[nodiscard]] static int open(const std::string& path, std::unique_ptr<in_buffer>& result,
                                std::string& why, bool map);
  /// A source reading a copy of `bytes`.
  [[nodiscard]] static std::unique_ptr<in_buffer> of_memory(std::string_view bytes);

  ~in_buffer();
  in_buffer(const in_buffer&) = delete;
  in_buffer& operator=(const in_buffer&) = delete;

  /// The next text record, whole: up to the next LF, its content ending at
  /// the first CR or LF. A last line without LF is a record. 0, -1 when no
  /// bytes are left, IOSTAT_IO when the read failed or the record runs on for
  /// more than RECORD_LIMIT bytes (error() is then EFBIG, and the reading
  /// goes on after the bytes looked at). `record` lives until the next call.
  [[nodiscard]] int read_line(std::string_view& record);

  /// Reads dst.size() bytes. 0 when all came; -1 when the end of the file came
  /// first (`got` tells how many did); IOSTAT_IO when the read failed.
  [[nodiscard]] int read_exact(std::span<std::byte> dst, std::size_t& got);

  /// Passes over n bytes: within the window or buffer when they are there;
  /// beyond it a mapped file just moves on, any other file seeks or reads.
  /// -1 when the file ends before n bytes; IOSTAT_IO on failure.
  [[nodiscard]] int skip(std::uint64_t n);

  /// The next n bytes where they lie, when all of them are at hand in the
  /// window or buffer; null when they are not (nothing is read then). The
  /// bytes stay valid until the next call that reads, skips or consumes; those
  /// of a mapped file (in_place() false) may be read only within guarded().
  [[nodiscard]] const char* at_hand(std::size_t n) const noexcept {
    return n <= static_cast<std::size_t>(lim_ - cur_) ? cur_ : nullptr;
  }
  /// True when bytes at hand may be read where they lie after the call that
  /// gave them (a buffer or a copy of bytes), false for a mapped window,
  /// whose bytes are copied out within guarded().
  [[nodiscard]] bool in_place() const noexcept { return kind_ != source::mapped; }
  /// Calls f(), which reads bytes that at_hand() gave, so that a mapped file
  /// cut shorter under it cannot fault: true when f() ran to its end; false
  /// when it touched bytes the file no longer has, where f() stops at once
  /// and the source is marked shrunk(). f() allocates nothing, throws
  /// nothing and holds no object with a destructor: it copies, compares and
  /// scans bytes.
  template <class F>
  [[nodiscard]] bool guarded(F& f) noexcept {
    return run_guarded([](void* p) noexcept { (*static_cast<F*>(p))(); }, &f);
  }
  /// Passes over n bytes that at_hand() gave, then asks for `ahead` bytes
  /// ahead of the reading, as read_exact() does for the bytes it reads: the
  /// bytes that will be read, not those that will be passed over.
  void consume(std::size_t n, std::size_t ahead) noexcept {
    cur_ += n;
    if (kind_ == source::mapped) prefetch_ahead(ahead);
  }
  /// Every byte at hand in the window or buffer, where they lie, as
  /// at_hand() gives them: to be read within guarded() for a mapped file.
  [[nodiscard]] std::string_view held() const noexcept {
    return {cur_, static_cast<std::size_t>(lim_ - cur_)};
  }
  /// For a mapped file, asks for the n bytes PREFETCH_BYTES after `p`, a
  /// place in held() (within the window), as consume() does for cur_.
  void prefetch_from(const char* p, std::size_t n) const noexcept {
    if (kind_ == source::mapped) prefetch_at(p, n);
  }

  /// Byte offset in the file of the next byte to be read.
  [[nodiscard]] std::uint64_t position() const noexcept {
    return next_ - static_cast<std::uint64_t>(lim_ - cur_);
  }
  /// The size of the file now, when the source has one (a regular file or a
  /// copy of bytes); false for a pipe or device.
  [[nodiscard]] bool size_now(std::uint64_t& size);
  /// Copies up to dst.size() bytes from byte `offset` of the file into dst
  /// without moving the reading on; `got` tells how many there were. A pipe
  /// can only be looked into as far as its buffer reaches. 0 or IOSTAT_IO.
  [[nodiscard]] int peek_at(std::uint64_t offset, std::span<std::byte> dst, std::size_t& got);

  /// True when the file was cut shorter while a window of it was mapped and
  /// the reading met the missing bytes: the read that met them and every
  /// later one fail with IOSTAT_SHRUNK.
  [[nodiscard]] bool shrunk() const noexcept { return shrunk_; }
  /// True, and the source marked shrunk(), when a mapped file is now shorter
  /// than the bytes read or passed over: the bytes of its last page beyond a
  /// cut read as zeros, not as a fault, so only its size tells. False for
  /// any other source, whose reads give only the file's bytes.
  [[nodiscard]] bool cut_below_reading();

  /// errno of the last IOSTAT_IO, for diagnostics.
  [[nodiscard]] int error() const noexcept { return error_; }

 private:
  enum class source {
    mapped,  ///< a regular file, one window mapped at a time
    memory,  ///< a copy of bytes in buf_
    stream,  ///< any other file, read() into buf_
  };
  in_buffer(source kind, int fd, bool seekable);

  /// Makes more bytes available at [cur_, lim_): the next window of a mapped
  /// file or of a memory source, or a read() into the buffer of a stream.
  /// 0, -1 at the end of the file, IOSTAT_IO.
  int refill();
  /// The window starting at the byte at next_ (mapped and memory sources).
  int next_window();
  /// A mapped file: maps the window starting at `at`, or reads on from
  /// there where it cannot be mapped.
  int map_window(std::uint64_t at);
  /// A stream: reads more bytes after lim_, keeping those from cur_ on.
  int fill();
  /// A mapped file whose window cannot be mapped: read on from `at`.
  int fall_back_to_reading(std::uint64_t at);
  int skip_stream(std::uint64_t n);
  /// The next line's content (up to its LF) from a stream's buffer, or from
  /// the windows of a mapped file or memory source.
  int line_from_stream(std::string_view& content);
  int line_from_windows(std::string_view& content);
  /// Asks for the n bytes PREFETCH_BYTES after cur_ (within the window).
  void prefetch_ahead(std::size_t n) const noexcept { prefetch_at(cur_, n); }
  /// Asks for the n bytes PREFETCH_BYTES after `from` (within the window).
  /// The bytes read from a mapping come from memory, not from a cache:
  /// asking for them ahead lets them arrive while the record before them is
  /// worked on. Inline, for it is asked once per record.
  void prefetch_at(const char* from, std::size_t n) const noexcept {
    if (static_cast<std::size_t>(lim_ - from) <= detail::PREFETCH_BYTES) return;
    const char* p = from + detail::PREFETCH_BYTES;
    const char* end = p + std::min(n, static_cast<std::size_t>(lim_ - p));
    for (; p < end; p += detail::CACHE_LINE) __builtin_prefetch(p);
  }
  void unmap() noexcept;
  /// Lets the handler of SIGBUS know the window mapped now; false when no
  /// slot of its table is free (the window is then not to be read).
  [[nodiscard]] bool watch_window() noexcept;
  using guarded_call = void (*)(void*) noexcept;
  /// The body of guarded(): calls fn(arg) with a recovery point set for a
  /// fault in this source's window.
  [[nodiscard]] bool run_guarded(guarded_call fn, void* arg) noexcept;
  /// Copies n bytes at `from` in the window or buffer to `to`, guarded;
  /// false when the file was cut shorter under them.
  [[nodiscard]] bool copy_out(const char* from, std::size_t n, char* to) noexcept;

  source kind_;
  int fd_ = -1;
  bool seekable_ = false;
  bool eof_ = false;     ///< a stream's read() has found the end
  bool shrunk_ = false;  ///< the reading met bytes of a window that the file no longer has
  int error_ = 0;
  std::size_t window_;  ///< bytes handed out per window (mapped, memory)

  // The bytes at hand; the byte at lim_ is at offset next_ of the source.
  const char* cur_ = nullptr;
  const char* lim_ = nullptr;
  std::uint64_t next_ = 0;
  std::uint64_t size_ = 0;  ///< bytes of a mapped file or memory source

  void* map_ = nullptr;           ///< the mapping that holds the window, or null
  std::size_t map_len_ = 0;       ///< its length in bytes
  std::uint64_t map_off_ = 0;     ///< its offset in the file, a multiple of page_
  std::uint64_t given_back_ = 0;  ///< file offset below which its pages were given back
  std::size_t page_ = 0;
  std::size_t slot_ = SIZE_MAX;  ///< this source's slot in the handler's table

  std::vector<char> buf_;  ///< a stream's buffer, or a memory source's copy
  std::string line_;       ///< a text record that runs over a window boundary
};

}  // namespace quelbrook::records
