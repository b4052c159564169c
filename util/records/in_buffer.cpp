//===- util/records/in_buffer.cpp - Buffered byte source and sink ---------===//
//
// The POSIX file calls of the record layer. Reads fill a 64 KiB buffer with
// one read() at a time; a text record longer than the buffer grows it to the
// record's length (bytes actually read, never a length taken from the file).
// Writes collect bytes in a 64 KiB buffer; a piece larger than the buffer
// goes to the file directly.
//
#include "util/records/in_buffer.h"

#include "util/records/status.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace quelbrook::records {

namespace detail {

// Drops trailing blanks first, so "data.txt  " becomes "data.txt" and a path of blanks alone
// counts as empty. PATH_MAX includes the closing NUL, so a name of exactly that length is refused;
// a NUL inside would silently cut the name at the system call.
int file_name(std::string_view path, std::string& name) {
  const auto last = path.find_last_not_of(' ');
  path = last == std::string_view::npos ? std::string_view{} : path.substr(0, last + 1);
  if (path.empty() || path.size() >= PATH_MAX || path.find('\0') != std::string_view::npos) {
    // A refused name is still handed back, cut to PATH_MAX bytes, so the caller has something to
    // show.
    name.assign(path.substr(0, std::min<std::size_t>(path.size(), PATH_MAX)));
    return IOSTAT_NAME;
  }
  name.assign(path);
  return IOSTAT_OK;
}

// Copies the text into a string because a later strerror call may overwrite its storage.
std::string system_text(int error) { return std::strerror(error); }

}  // namespace detail

namespace {

// Retries when a signal interrupts the open. O_CLOEXEC keeps the descriptor from leaking into
// programs started by exec.
int open_retrying(const char* path, int flags, mode_t mode = 0) {
  int fd;
  do {
    fd = ::open(path, flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

void close_quietly(int fd) noexcept {
  if (fd >= 0) ::close(fd);
}

}  // namespace

// Takes ownership of fd, which the destructor closes; -1 stands for a source without a file.
in_buffer::in_buffer(int fd, bool seekable) : fd_(fd), seekable_(seekable) {
  buf_.resize(detail::BUFFER_BYTES);
}

in_buffer::~in_buffer() { close_quietly(fd_); }

int in_buffer::open(const std::string& path, std::unique_ptr<in_buffer>& result, std::string& why) {
  result.reset();
  const int fd = open_retrying(path.c_str(), O_RDONLY);
  if (fd < 0) {
    why = detail::system_text(errno);
    return IOSTAT_NOT_FOUND;
  }
  struct stat st {};
  // The check uses the open descriptor rather than the path, so it describes the very file that
  // will be read. It is needed because a directory can be opened read-only and would fail only at
  // the first read.
  if (::fstat(fd, &st) != 0) {
    why = detail::system_text(errno);
    close_quietly(fd);
    return IOSTAT_NOT_FOUND;
  }
  if (S_ISDIR(st.st_mode)) {
    why = detail::system_text(EISDIR);
    close_quietly(fd);
    return IOSTAT_NOT_FOUND;
  }
  result.reset(new in_buffer(fd, S_ISREG(st.st_mode)));
  return IOSTAT_OK;
}

std::unique_ptr<in_buffer> in_buffer::of_memory(std::string_view bytes) {
  std::unique_ptr<in_buffer> b(new in_buffer(-1, false));
  b->buf_.assign(bytes.begin(), bytes.end());
  b->end_ = bytes.size();
  // With eof_ set from the start, fill() returns before it could read from descriptor -1, and
  // skip() before it could seek.
  b->eof_ = true;
  return b;
}

// Invariant: pos_ <= end_ <= buf_.size(), and the unread bytes are those from pos_ up to end_. May
// move or reallocate buf_, so views into it do not survive the call.
int in_buffer::fill() {
  if (eof_) return IOSTAT_END;
  if (pos_ == end_) pos_ = end_ = 0;
  if (end_ == buf_.size()) {
    if (pos_ > 0) {
      // Keep the unread bytes and make room after them.
      std::copy(buf_.begin() + static_cast<std::ptrdiff_t>(pos_),
                buf_.begin() + static_cast<std::ptrdiff_t>(end_), buf_.begin());
      end_ -= pos_;
      pos_ = 0;
    } else {
      // Reached only when unread bytes occupy the whole buffer, that is, when read_line() holds an
      // unfinished record: 64 KiB becomes 128 KiB, then 256 KiB.
      buf_.resize(buf_.size() * 2);
    }
  }
  for (;;) {
    const ssize_t n = ::read(fd_, buf_.data() + end_, buf_.size() - end_);
    if (n > 0) {
      end_ += static_cast<std::size_t>(n);
      return IOSTAT_OK;
    }
    if (n == 0) {
      eof_ = true;
      return IOSTAT_END;
    }
    if (errno != EINTR) {
      error_ = errno;
      return IOSTAT_IO;
    }
  }
}

// Searches the unread bytes for an LF and calls fill() until one turns up or the file ends. The
// record is a view into buf_, not a copy.
int in_buffer::read_line(std::string_view& record) {
  std::size_t scanned = pos_;
  for (;;) {
    const char* base = buf_.data();
    const void* lf = scanned < end_ ? std::memchr(base + scanned, '\n', end_ - scanned) : nullptr;
    if (lf != nullptr || eof_) {
      const std::size_t stop =
          lf != nullptr ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : end_;
      // At the end of the file, leftover bytes form a last record; only when none are left is the
      // end reported.
      if (lf == nullptr && pos_ == end_) {
        record = {};
        return IOSTAT_END;
      }
      std::string_view content(base + pos_, stop - pos_);
      // The content stops at the first CR, but pos_ moves past the LF: "ab\rcd\n" yields "ab", and
      // "cd" is dropped with the line ending.
      const auto cr = content.find('\r');
      record = cr == std::string_view::npos ? content : content.substr(0, cr);
      pos_ = lf != nullptr ? stop + 1 : stop;
      return IOSTAT_OK;
    }
    const std::size_t seen = end_ - pos_;
    const int st = fill();
    // fill() may move the unread bytes to the front: scan only what is new.
    scanned = pos_ + seen;
    // Only a failed read leaves here. At the end of the file the loop goes round once more, with
    // eof_ set, to hand out an unterminated last line.
    if (st == IOSTAT_IO) return st;
  }
}

int in_buffer::read_exact(std::span<std::byte> dst, std::size_t& got) {
  got = 0;
  while (got < dst.size()) {
    if (pos_ == end_) {
      // Bypassing the buffer is allowed only while it is empty, or bytes would arrive out of
      // order. After a zero read, the next round goes to fill(), which reports the end.
      if (!eof_ && dst.size() - got >= buf_.size()) {
        // A large piece goes straight into its destination.
        const ssize_t n = ::read(fd_, dst.data() + got, dst.size() - got);
        if (n > 0) {
          got += static_cast<std::size_t>(n);
        } else if (n == 0) {
          eof_ = true;
        } else if (errno != EINTR) {
          error_ = errno;
          return IOSTAT_IO;
        }
        continue;
      }
      const int st = fill();
      if (st == IOSTAT_END) return IOSTAT_END;
      if (st != IOSTAT_OK) return st;
    }
    const std::size_t n = std::min(end_ - pos_, dst.size() - got);
    std::memcpy(dst.data() + got, buf_.data() + pos_, n);
    pos_ += n;
    got += n;
  }
  return IOSTAT_OK;
}

// Uses up the buffered bytes first, then moves the descriptor by the rest: with 100 bytes held,
// skip(250) seeks 150 further.
int in_buffer::skip(std::uint64_t n) {
  const std::size_t held = end_ - pos_;
  if (n <= held) {
    pos_ += static_cast<std::size_t>(n);
    return IOSTAT_OK;
  }
  n -= held;
  pos_ = end_ = 0;
  if (eof_) return IOSTAT_END;
  if (seekable_) {
    struct stat st {};
    // The buffer is now empty, so the descriptor's offset is also the reader's logical position.
    const off_t here = ::lseek(fd_, 0, SEEK_CUR);
    if (here < 0 || ::fstat(fd_, &st) != 0) {
      error_ = errno;
      return IOSTAT_IO;
    }
    // Seeking beyond the end of a regular file succeeds, so the distance must be compared with the
    // size to notice a file that is too short.
    const auto left = static_cast<std::uint64_t>(std::max<off_t>(st.st_size - here, 0));
    if (n > left) {
      // Stay at the end, so later reads see the end of the file too.
      if (::lseek(fd_, 0, SEEK_END) < 0) {
        error_ = errno;
        return IOSTAT_IO;
      }
      eof_ = true;
      return IOSTAT_END;
    }
    if (::lseek(fd_, static_cast<off_t>(n), SEEK_CUR) < 0) {
      error_ = errno;
      return IOSTAT_IO;
    }
    return IOSTAT_OK;
  }
  // A pipe or device: read and drop.
  while (n > 0) {
    const int st = fill();
    if (st != IOSTAT_OK) return st;
    const std::size_t take = static_cast<std::size_t>(std::min<std::uint64_t>(n, end_ - pos_));
    n -= take;
    pos_ += take;
  }
  return IOSTAT_OK;
}

out_buffer::~out_buffer() {
  if (fd_ < 0) return;
  if (atomic_) {
    abandon();
  } else {
    (void)flush();
    close_quietly(fd_);
    fd_ = -1;
  }
}

// Keeps the first failure and its reason; later ones return that same status, which put() and
// flush() also check before doing anything.
int out_buffer::fail(int status, int error) {
  if (failed_ == 0) {
    failed_ = status;
    why_ = detail::system_text(error);
  }
  return failed_;
}

int out_buffer::open(const std::string& path) {
  buf_.resize(detail::BUFFER_BYTES);
  used_ = 0;
  failed_ = 0;
  atomic_ = false;
  fd_ = open_retrying(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
  if (fd_ < 0) {
    why_ = detail::system_text(errno);
    return IOSTAT_CANNOT_WRITE;
  }
  return IOSTAT_OK;
}

int out_buffer::open_atomic(const std::string& path) {
  buf_.resize(detail::BUFFER_BYTES);
  used_ = 0;
  failed_ = 0;
  atomic_ = true;
  target_ = path;
  // A directory cannot be replaced by a file: refuse it now, not at the rename.
  if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
    why_ = detail::system_text(EISDIR);
    return IOSTAT_CANNOT_WRITE;
  }
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  // The temporary sits in the target's own directory because rename cannot cross file systems:
  // "out/a.txt" gives "out/.a.txt.XXXXXX".
  temp_ = dir + "." + base + ".XXXXXX";
  if (temp_.size() >= PATH_MAX) {
    why_ = detail::system_text(ENAMETOOLONG);
    return IOSTAT_CANNOT_WRITE;
  }
  // mkostemp overwrites the X characters in place, so it needs a writable, NUL-terminated array;
  // the name it chose is copied back to temp_ afterwards.
  std::vector<char> templ(temp_.begin(), temp_.end());
  templ.push_back('\0');
  fd_ = ::mkostemp(templ.data(), O_CLOEXEC);
  if (fd_ < 0) {
    why_ = detail::system_text(errno);
    return IOSTAT_CANNOT_WRITE;
  }
  temp_.assign(templ.data());
  // mkstemp makes the file private; give it what an ordinary new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // With a umask of 022 the mode becomes 0644.
  if (::fchmod(fd_, static_cast<mode_t>(0666 & ~mask)) != 0) {
    why_ = detail::system_text(errno);
    abandon();
    return IOSTAT_CANNOT_WRITE;
  }
  return IOSTAT_OK;
}

// A write may accept fewer bytes than asked, so the loop continues with the remainder.
int out_buffer::write_all(const char* data, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd_, data, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return fail(IOSTAT_IO, errno);
    }
    data += w;
    n -= static_cast<std::size_t>(w);
  }
  return IOSTAT_OK;
}

int out_buffer::put(std::string_view bytes) {
  if (fd_ < 0) return IOSTAT_NOT_OPEN;
  if (failed_ != 0) return failed_;
  if (bytes.empty()) return IOSTAT_OK;
  // With 65000 bytes held, 536 are free, so a piece of 1000 flushes first and is then buffered.
  // Flushing before a direct write keeps the bytes in order.
  if (bytes.size() > buf_.size() - used_) {
    if (const int st = flush(); st != IOSTAT_OK) return st;
    if (bytes.size() >= buf_.size()) return write_all(bytes.data(), bytes.size());
  }
  std::memcpy(buf_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return IOSTAT_OK;
}

int out_buffer::flush() {
  if (fd_ < 0) return IOSTAT_NOT_OPEN;
  if (failed_ != 0) return failed_;
  const std::size_t n = used_;
  // Cleared before writing, so bytes of a failed write are not sent a second time.
  used_ = 0;
  return write_all(buf_.data(), n);
}

void out_buffer::abandon() noexcept {
  close_quietly(fd_);
  fd_ = -1;
  if (atomic_ && !temp_.empty()) ::unlink(temp_.c_str());
  temp_.clear();
  used_ = 0;
}

int out_buffer::close() {
  if (fd_ < 0) return IOSTAT_NOT_OPEN;
  int st = flush();
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete contents.
  if (st == IOSTAT_OK && atomic_ && ::fsync(fd_) != 0) st = fail(IOSTAT_IO, errno);
  const int fd = fd_;
  // Cleared before the close, so neither the destructor nor a second close() touches a descriptor
  // number that may have been reused.
  fd_ = -1;
  // A close can report a delayed write error, so its result counts and prevents the rename.
  if (::close(fd) != 0 && st == IOSTAT_OK) st = fail(IOSTAT_IO, errno);
  if (atomic_) {
    if (st == IOSTAT_OK && ::rename(temp_.c_str(), target_.c_str()) != 0) {
      st = fail(IOSTAT_IO, errno);
    }
    if (st != IOSTAT_OK) ::unlink(temp_.c_str());
    temp_.clear();
  }
  return st;
}

}  // namespace quelbrook::records
