//===- records/out_buffer.cpp - Buffered byte sink ------------------------===//
//
// What every system shares of the byte sink. Writes collect bytes in a
// 64 KiB buffer; a piece larger than the buffer goes to the file directly.
// How an atomic output's temporary is made and put in place is each system's
// own (out_buffer_posix.cpp, out_buffer_windows.cpp).
//
#include "records/out_buffer.h"

#include "records/in_buffer.h"
#include "records/run_context.h"
#include "records/status.h"
#include "records/system_calls.h"

#include <cerrno>
#include <cstring>

namespace quelbrook::records {

out_buffer::~out_buffer() {
  if (fd_ < 0 && !finished_) return;
  if (atomic_) {
    abandon();
  } else {
    (void)flush();
    detail::close_quietly(fd_);
    fd_ = -1;
  }
}

int out_buffer::fail(int status, int error) {
  return fail_text(status, detail::system_text(error));
}

int out_buffer::fail_text(int status, std::string_view text) {
  if (failed_ == 0) {
    failed_ = status;
    why_.assign(text);
  }
  return failed_;
}

int out_buffer::open(const std::string& path) {
  buf_.resize(detail::BUFFER_BYTES);
  used_ = 0;
  failed_ = 0;
  atomic_ = deferred_ = unnamed_ = finished_ = false;
  if (const int e = detail::open_for_writing(path, fd_); e != 0) {
    why_ = detail::system_text(e);
    return IOSTAT_CANNOT_WRITE;
  }
  return IOSTAT_OK;
}

int out_buffer::write_all(const char* data, std::size_t n) {
  while (n > 0) {
    const std::int64_t w = detail::write_some(fd_, data, n);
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
  if (fd_ < 0 || finished_) return IOSTAT_NOT_OPEN;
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
  if (fd_ >= 0 && !finished_ && failed_ == 0 && record.size() + END.size() <= buf_.size() - used_) {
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
  if (fd_ < 0 || finished_) return IOSTAT_NOT_OPEN;
  if (failed_ != 0) return failed_;
  const std::size_t n = used_;
  used_ = 0;
  return write_all(buf_.data(), n);
}

int out_buffer::close() {
  if (fd_ < 0 || finished_) return IOSTAT_NOT_OPEN;
  int st = flush();
  if (!atomic_) {
    const int fd = fd_;
    fd_ = -1;
    if (const int e = detail::close_file(fd); e != 0 && st == IOSTAT_OK) st = fail(IOSTAT_IO, e);
    return st;
  }
  if (st == IOSTAT_OK) {
    if (const int e = detail::sync_file(fd_); e != 0) st = fail(IOSTAT_IO, e);
  }
  if (st != IOSTAT_OK) {
    abandon();
    return st;
  }
  finished_ = true;
  return deferred_ ? IOSTAT_OK : commit();
}

namespace detail {

int open_output(out_buffer& out, std::string_view path, bool atomic, bool deferred,
                std::string& name, std::string& why) {
  why.clear();
  if (const int st = file_name(path, name); st != IOSTAT_OK) {
    why = "the file name is empty or too long";
    return st;
  }
  if (const int st = atomic ? out.open_atomic(name, deferred) : out.open(name); st != IOSTAT_OK) {
    why = out.why();
    return st;
  }
  return IOSTAT_OK;
}

void defer_output(run_context& ctx, std::unique_ptr<out_buffer> out) {
  ctx.deferred_outputs.push_back(std::move(out));
}

}  // namespace detail

int commit_outputs(run_context& ctx, std::string& name, std::string& why) {
  auto& outputs = ctx.deferred_outputs;
  int st = IOSTAT_OK;
  // Every temporary gets its name first, the step that may need room on the
  // disk (a copy where an unnamed file cannot be linked): one that fails
  // leaves every target as it was.
  for (auto& out : outputs) {
    st = out->prepare_commit();
    if (st != IOSTAT_OK) {
      name = out->target();
      why = out->why();
      break;
    }
  }
  for (auto& out : outputs) {
    if (st == IOSTAT_OK) {
      st = out->commit();
      if (st != IOSTAT_OK) {
        name = out->target();
        why = out->why();
      }
    }
    out.reset();  // one that was not committed is removed
  }
  outputs.clear();
  return st;
}

void discard_outputs(run_context& ctx) noexcept { ctx.deferred_outputs.clear(); }

}  // namespace quelbrook::records
