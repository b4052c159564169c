//===- records/in_buffer.cpp - Buffered byte source and sink --------------===//
//
// What every system shares of the byte source. Pipes and devices, and files
// that are not mapped, are read into a 64 KiB buffer with one read at a time.
// Where the system maps files (in_buffer_posix.cpp), a regular file is read
// one mapped window at a time instead, and a skip beyond the window only
// moves the offset: the next read maps the window there. A text record is
// kept whole, up to RECORD_LIMIT bytes: a stream's buffer grows to hold it,
// and one that runs over the end of a window is put together in a buffer of
// its own, so memory grows with the longest record and no further than the
// bound, whatever the file holds.
//
#include "records/in_buffer.h"

#include "records/status.h"
#include "records/system_calls.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace quelbrook::records {

namespace detail {

int file_name(std::string_view path, std::string& name) {
  const auto last = path.find_last_not_of(' ');
  path = last == std::string_view::npos ? std::string_view{} : path.substr(0, last + 1);
  if (path.empty() || path.size() >= PATH_BYTES || path.find('\0') != std::string_view::npos) {
    name.assign(path.substr(0, std::min<std::size_t>(path.size(), PATH_BYTES)));
    return IOSTAT_NAME;
  }
  name.assign(path);
  return IOSTAT_OK;
}

std::string system_text(int error) { return std::strerror(error); }

namespace {
std::size_t window_for_tests = 0;  ///< 0, or the window set by set_window_bytes
}  // namespace

void set_window_bytes(std::size_t bytes) noexcept { window_for_tests = bytes; }

}  // namespace detail

namespace {

/// The most a stream's buffer grows to: a text record at the bound and the
/// byte after it.
constexpr std::uint64_t STREAM_MOST = detail::RECORD_LIMIT + 1;

}  // namespace

in_buffer::in_buffer(source kind, int fd, bool seekable)
    : kind_(kind), fd_(fd), seekable_(seekable) {
  const std::size_t test = detail::window_for_tests;
  window_ = test > 0 ? test : kind == source::memory ? SIZE_MAX : detail::WINDOW_BYTES;
  if (kind == source::stream) {
    buf_.resize(test > 0 ? test : detail::BUFFER_BYTES);
    cur_ = lim_ = buf_.data();
  }
}

std::unique_ptr<in_buffer> in_buffer::of_memory(std::string_view bytes) {
  std::unique_ptr<in_buffer> b(new in_buffer(source::memory, -1, false));
  b->buf_.assign(bytes.begin(), bytes.end());
  b->size_ = bytes.size();
  return b;
}

bool in_buffer::copy_out(const char* from, std::size_t n, char* to) noexcept {
  auto copy = [from, n, to]() noexcept { std::memcpy(to, from, n); };
  return guarded(copy);
}

int in_buffer::refill() { return kind_ == source::stream ? fill() : next_window(); }

int in_buffer::next_window() {
  const std::uint64_t at = next_;
  if (kind_ == source::memory) {
    if (at >= size_) return IOSTAT_END;
    const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(window_, size_ - at));
    cur_ = buf_.data() + at;
    lim_ = cur_ + n;
    next_ = at + n;
    return IOSTAT_OK;
  }
  return map_window(at);
}

int in_buffer::fall_back_to_reading(std::uint64_t at) {
  unmap();
  if (detail::seek(fd_, static_cast<std::int64_t>(at), SEEK_SET) < 0) {
    error_ = errno;
    return IOSTAT_IO;
  }
  kind_ = source::stream;
  next_ = at;
  buf_.resize(detail::window_for_tests > 0 ? detail::window_for_tests : detail::BUFFER_BYTES);
  cur_ = lim_ = buf_.data();
  return fill();
}

int in_buffer::fill() {
  if (eof_) return IOSTAT_END;
  std::size_t pos = static_cast<std::size_t>(cur_ - buf_.data());
  std::size_t end = static_cast<std::size_t>(lim_ - buf_.data());
  if (pos == end) pos = end = 0;
  if (end == buf_.size()) {
    if (pos > 0) {
      // Keep the unread bytes and make room after them.
      std::memmove(buf_.data(), buf_.data() + pos, end - pos);
      end -= pos;
      pos = 0;
    } else {
      // Only a text record fills the whole buffer: it grows to hold one
      // record at the bound and the byte that tells it goes on, no more.
      const auto most = static_cast<std::size_t>(STREAM_MOST);
      buf_.resize(std::max(buf_.size(), std::min(buf_.size() * 2, most)));
    }
  }
  int st = IOSTAT_OK;
  for (;;) {
    const std::int64_t n = detail::read_some(fd_, buf_.data() + end, buf_.size() - end);
    if (n > 0) {
      end += static_cast<std::size_t>(n);
      next_ += static_cast<std::uint64_t>(n);
      break;
    }
    if (n == 0) {
      eof_ = true;
      st = IOSTAT_END;
      break;
    }
    if (errno != EINTR) {
      error_ = errno;
      st = IOSTAT_IO;
      break;
    }
  }
  cur_ = buf_.data() + pos;
  lim_ = buf_.data() + end;
  return st;
}

int in_buffer::line_from_stream(std::string_view& content) {
  // The record is kept whole: the buffer grows with it (fill() doubles a full
  // buffer) up to one record at the bound and the byte after it.
  std::size_t scanned = 0;
  for (;;) {
    const auto held = static_cast<std::size_t>(lim_ - cur_);
    const void* lf = scanned < held ? std::memchr(cur_ + scanned, '\n', held - scanned) : nullptr;
    const char* stop = lf != nullptr ? static_cast<const char*>(lf) : lim_;
    if (static_cast<std::uint64_t>(stop - cur_) > detail::RECORD_LIMIT) {
      error_ = EFBIG;
      cur_ = lf != nullptr ? stop + 1 : stop;
      return IOSTAT_IO;
    }
    if (lf != nullptr || eof_) {
      if (lf == nullptr && held == 0) return IOSTAT_END;
      content = std::string_view(cur_, static_cast<std::size_t>(stop - cur_));
      cur_ = lf != nullptr ? stop + 1 : stop;
      return IOSTAT_OK;
    }
    // fill() may move the unread bytes to the front: scan only what is new.
    scanned = held;
    if (fill() == IOSTAT_IO) return IOSTAT_IO;
  }
}

int in_buffer::line_from_windows(std::string_view& content) {
  if (cur_ == lim_) {
    if (const int st = next_window(); st != IOSTAT_OK) return st;
  }
  const auto too_long = [this](std::uint64_t bytes, const char* resume) {
    if (bytes <= detail::RECORD_LIMIT) return false;
    error_ = EFBIG;
    cur_ = resume;
    return true;
  };
  // The LF in the bytes at hand, or null; a mapped window is scanned guarded.
  const char* lf = nullptr;
  auto find_lf = [&]() noexcept {
    lf = static_cast<const char*>(std::memchr(cur_, '\n', static_cast<std::size_t>(lim_ - cur_)));
  };
  if (!guarded(find_lf)) return IOSTAT_SHRUNK;
  if (lf != nullptr && in_place()) {
    const auto length = static_cast<std::size_t>(lf - cur_);
    if (too_long(length, lf + 1)) return IOSTAT_IO;
    content = std::string_view(cur_, length);
    cur_ = lf + 1;
    return IOSTAT_OK;
  }
  // The record is put together in a buffer of its own: it runs over the end
  // of the window (gathered window by window up to its LF or the end of the
  // file), or lies in a mapped window, whose bytes are copied out.
  line_.clear();
  for (;;) {
    const char* stop = lf != nullptr ? lf : lim_;
    const auto piece = static_cast<std::size_t>(stop - cur_);
    if (too_long(std::uint64_t{line_.size()} + piece, lf != nullptr ? stop + 1 : stop)) {
      return IOSTAT_IO;
    }
    const std::size_t held = line_.size();
    line_.resize(held + piece);
    if (!copy_out(cur_, piece, line_.data() + held)) return IOSTAT_SHRUNK;
    cur_ = lf != nullptr ? stop + 1 : stop;
    if (lf != nullptr) break;
    const int st = next_window();
    if (st == IOSTAT_END) break;
    if (st != IOSTAT_OK) return st;
    if (!guarded(find_lf)) return IOSTAT_SHRUNK;
  }
  content = line_;
  return IOSTAT_OK;
}

int in_buffer::read_line(std::string_view& record) {
  std::string_view content;
  const int st = kind_ == source::stream ? line_from_stream(content) : line_from_windows(content);
  if (st != IOSTAT_OK) {
    record = {};
    return st;
  }
  const auto cr = content.find('\r');
  record = cr == std::string_view::npos ? content : content.substr(0, cr);
  return IOSTAT_OK;
}

int in_buffer::read_exact(std::span<std::byte> dst, std::size_t& got) {
  got = 0;
  while (got < dst.size()) {
    if (cur_ == lim_) {
      if (kind_ == source::stream && !eof_ && dst.size() - got >= buf_.size()) {
        // A large piece goes straight into its destination.
        const std::int64_t n = detail::read_some(fd_, dst.data() + got, dst.size() - got);
        if (n > 0) {
          got += static_cast<std::size_t>(n);
          next_ += static_cast<std::uint64_t>(n);
        } else if (n == 0) {
          eof_ = true;
        } else if (errno != EINTR) {
          error_ = errno;
          return IOSTAT_IO;
        }
        continue;
      }
      if (const int st = refill(); st != IOSTAT_OK) return st;
    }
    const std::size_t n = std::min(static_cast<std::size_t>(lim_ - cur_), dst.size() - got);
    if (kind_ == source::mapped) prefetch_ahead(n);
    if (!copy_out(cur_, n, reinterpret_cast<char*>(dst.data() + got))) return IOSTAT_SHRUNK;
    cur_ += n;
    got += n;
  }
  return IOSTAT_OK;
}

int in_buffer::skip(std::uint64_t n) {
  const auto held = static_cast<std::size_t>(lim_ - cur_);
  if (n <= held) {
    cur_ += n;
    if (kind_ == source::mapped) prefetch_ahead(1);
    return IOSTAT_OK;
  }
  if (kind_ == source::stream) return skip_stream(n - held);
  const std::uint64_t at = next_ - held;
  cur_ = lim_;
  if (at > size_ || n > size_ - at) {
    if (kind_ == source::mapped) {
      // The file may have grown since its size was last taken.
      detail::file_facts facts;
      if (const int e = detail::facts_of(fd_, facts); e != 0) {
        error_ = e;
        return IOSTAT_IO;
      }
      size_ = facts.size;
    }
    if (at > size_ || n > size_ - at) {
      // Stay at the end, so later reads see the end of the file too.
      next_ = std::max(at, size_);
      return IOSTAT_END;
    }
  }
  next_ = at + n;
  return IOSTAT_OK;
}

int in_buffer::skip_stream(std::uint64_t n) {
  cur_ = lim_ = buf_.data();
  if (eof_) return IOSTAT_END;
  if (seekable_) {
    detail::file_facts facts;
    const std::int64_t here = detail::seek(fd_, 0, SEEK_CUR);
    if (here < 0) {
      error_ = errno;
      return IOSTAT_IO;
    }
    if (const int e = detail::facts_of(fd_, facts); e != 0) {
      error_ = e;
      return IOSTAT_IO;
    }
    const auto at = static_cast<std::uint64_t>(here);
    const std::uint64_t left = facts.size > at ? facts.size - at : 0;
    if (n > left) {
      // Stay at the end, so later reads see the end of the file too.
      const std::int64_t end = detail::seek(fd_, 0, SEEK_END);
      if (end < 0) {
        error_ = errno;
        return IOSTAT_IO;
      }
      next_ = static_cast<std::uint64_t>(end);
      eof_ = true;
      return IOSTAT_END;
    }
    const std::int64_t to = detail::seek(fd_, static_cast<std::int64_t>(n), SEEK_CUR);
    if (to < 0) {
      error_ = errno;
      return IOSTAT_IO;
    }
    next_ = static_cast<std::uint64_t>(to);
    return IOSTAT_OK;
  }
  // A pipe or device: read and drop.
  while (n > 0) {
    const int st = fill();
    if (st != IOSTAT_OK) return st;
    const auto held = static_cast<std::size_t>(lim_ - cur_);
    const auto take = static_cast<std::size_t>(std::min<std::uint64_t>(n, held));
    n -= take;
    cur_ += take;
  }
  return IOSTAT_OK;
}

bool in_buffer::cut_below_reading() {
  if (kind_ != source::mapped) return shrunk_;
  detail::file_facts facts;
  if (!shrunk_ && detail::facts_of(fd_, facts) == 0 && facts.size < position()) shrunk_ = true;
  return shrunk_;
}

bool in_buffer::size_now(std::uint64_t& size) {
  if (kind_ == source::memory) {
    size = size_;
    return true;
  }
  if (kind_ == source::stream && !seekable_) return false;
  detail::file_facts facts;
  if (detail::facts_of(fd_, facts) != 0) return false;
  size = facts.size;
  return true;
}

int in_buffer::peek_at(std::uint64_t offset, std::span<std::byte> dst, std::size_t& got) {
  got = 0;
  if (kind_ == source::memory) {
    if (offset < size_) {
      got = static_cast<std::size_t>(std::min<std::uint64_t>(dst.size(), size_ - offset));
      std::memcpy(dst.data(), buf_.data() + offset, got);
    }
    return IOSTAT_OK;
  }
  if (kind_ == source::mapped || seekable_) {
    while (got < dst.size()) {
      const std::int64_t n =
          detail::read_some_at(fd_, dst.data() + got, dst.size() - got, offset + got);
      if (n > 0) {
        got += static_cast<std::size_t>(n);
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        error_ = errno;
        return IOSTAT_IO;
      }
    }
    return IOSTAT_OK;
  }
  // A pipe: fill the buffer as far as the bytes asked for, within its size.
  const std::uint64_t here = position();
  if (offset < here) return IOSTAT_OK;
  const std::uint64_t want = offset - here + dst.size();
  while (static_cast<std::uint64_t>(lim_ - cur_) < want && want <= buf_.size()) {
    const int st = fill();
    if (st == IOSTAT_END) break;
    if (st != IOSTAT_OK) return st;
  }
  const auto held = static_cast<std::uint64_t>(lim_ - cur_);
  if (offset - here < held) {
    got = static_cast<std::size_t>(std::min<std::uint64_t>(dst.size(), held - (offset - here)));
    std::memcpy(dst.data(), cur_ + (offset - here), got);
  }
  return IOSTAT_OK;
}

}  // namespace quelbrook::records
