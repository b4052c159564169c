//===- util/records/out_buffer.cpp - Buffered byte sink -------------------===//
//
// The POSIX file calls of the record layer's outputs. Writes collect bytes in
// a 64 KiB buffer; a piece larger than the buffer goes to the file directly.
// An atomic output is a temporary file made with mkostemp beside the target,
// synced and renamed over it at close, or removed when anything failed.
//
#include "util/records/out_buffer.h"

#include "util/records/in_buffer.h"
#include "util/records/status.h"
#include "util/records/system_calls.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstring>

namespace quelbrook::records {

using detail::close_quietly;
using detail::open_retrying;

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
  temp_ = dir + "." + base + ".XXXXXX";
  if (temp_.size() >= PATH_MAX) {
    why_ = detail::system_text(ENAMETOOLONG);
    return IOSTAT_CANNOT_WRITE;
  }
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
  if (::fchmod(fd_, static_cast<mode_t>(0666 & ~mask)) != 0) {
    why_ = detail::system_text(errno);
    abandon();
    return IOSTAT_CANNOT_WRITE;
  }
  return IOSTAT_OK;
}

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
  if (bytes.size() > buf_.size() - used_) {
    if (const int st = flush(); st != IOSTAT_OK) return st;
    if (bytes.size() >= buf_.size()) return write_all(bytes.data(), bytes.size());
  }
  std::memcpy(buf_.data() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return IOSTAT_OK;
}

int out_buffer::put_record(std::string_view record) {
  constexpr std::string_view END = "\r\n";
  if (fd_ >= 0 && failed_ == 0 && record.size() + END.size() <= buf_.size() - used_) {
    // Both fit in the buffer, as they nearly always do: one copy each and no
    // second round of checks.
    char* at = buf_.data() + used_;
    if (!record.empty()) std::memcpy(at, record.data(), record.size());
    std::memcpy(at + record.size(), END.data(), END.size());
    used_ += record.size() + END.size();
    return IOSTAT_OK;
  }
  int st = put(record);
  if (st == IOSTAT_OK) st = put(END);
  return st;
}

int out_buffer::flush() {
  if (fd_ < 0) return IOSTAT_NOT_OPEN;
  if (failed_ != 0) return failed_;
  const std::size_t n = used_;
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
  if (st == IOSTAT_OK && atomic_ && ::fsync(fd_) != 0) st = fail(IOSTAT_IO, errno);
  const int fd = fd_;
  fd_ = -1;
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

namespace detail {

int open_output(out_buffer& out, std::string_view path, bool atomic, std::string& name,
                std::string& why) {
  why.clear();
  if (const int st = file_name(path, name); st != IOSTAT_OK) {
    why = "the file name is empty or too long";
    return st;
  }
  if (const int st = atomic ? out.open_atomic(name) : out.open(name); st != IOSTAT_OK) {
    why = out.why();
    return st;
  }
  return IOSTAT_OK;
}

}  // namespace detail

}  // namespace quelbrook::records
