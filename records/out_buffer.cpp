//===- records/out_buffer.cpp - Buffered byte sink ------------------------===//
//
// What every system shares of the byte sink. Writes collect bytes in a
// 64 KiB buffer; a piece larger than the buffer goes to the file directly.
// The commit of a run's deferred outputs is shared too: its two phases, the
// order of the renames and the undoing of them. How an atomic output's
// temporary is made, named, checked and put in place is each system's own
// (out_buffer_posix.cpp, out_buffer_windows.cpp).
//
#include "records/out_buffer.h"

#include "records/in_buffer.h"
#include "records/run_context.h"
#include "records/status.h"
#include "records/system_calls.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace quelbrook::records {

namespace {

std::function<bool(int)>& commit_hook() {
  static std::function<bool(int)> hook;
  return hook;
}

/// Holds the signals off while it lives.
class signals_held {
 public:
  signals_held() noexcept { detail::hold_signals(); }
  ~signals_held() { detail::release_signals(); }
  signals_held(const signals_held&) = delete;
  signals_held& operator=(const signals_held&) = delete;
};

/// The two phases of a commit over `outputs` (see the file comment of
/// out_buffer.h); what is left of a failed one the outputs' destructors
/// remove.
int commit_in_two_phases(std::span<const std::unique_ptr<out_buffer>> outputs,
                         detail::commit_steps& steps, std::string& name, std::string& why) {
  const std::size_t n = outputs.size();
  // Outputs may share a target (term files of one name, however spelled):
  // the first of them keeps the file it names now and puts it back on a
  // failure, and the last one's file is the one left in place. A folder is
  // synced once, after its last rename.
  std::vector<bool> first_of_target(n, true);
  std::vector<bool> last_in_folder(n, true);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (outputs[j]->place() == outputs[i]->place()) first_of_target[i] = false;
      if (outputs[j]->place().folder == outputs[i]->place().folder) last_in_folder[j] = false;
    }
  }
  const auto failed = [&](const out_buffer& out, int st) {
    name = out.target();
    why = out.why();
    return st;
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (const int st = outputs[i]->prepare_commit(steps, first_of_target[i]); st != IOSTAT_OK) {
      return failed(*outputs[i], st);
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (const int st = outputs[i]->commit(steps); st != IOSTAT_OK) {
      failed(*outputs[i], st);
      // The earlier files go back, the last renamed first.
      for (std::size_t k = i; k-- > 0;) {
        if (const std::string left = outputs[k]->restore(); !left.empty()) why += "; " + left;
      }
      return st;
    }
  }
  for (std::size_t i = 0; i < n; ++i) outputs[i]->finish_commit(last_in_folder[i]);
  return IOSTAT_OK;
}

}  // namespace

out_buffer::~out_buffer() {
  if (atomic_) {
    abandon();
  } else if (fd_ >= 0) {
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

int out_buffer::put_record_slowly(std::string_view record) {
  constexpr std::string_view END = "\r\n";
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
  if (deferred_) return IOSTAT_OK;
  // One output alone: its rename is all or nothing by itself, and there is no
  // earlier file to put back.
  detail::commit_steps steps;
  st = prepare_commit(steps, false);
  if (st == IOSTAT_OK) st = commit(steps);
  if (st != IOSTAT_OK) {
    abandon();
    return st;
  }
  finish_commit(true);
  return IOSTAT_OK;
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

int commit_all(std::vector<std::unique_ptr<out_buffer>>& outputs, std::string& name,
               std::string& why) {
  const signals_held held;
  commit_steps steps(commit_hook());
  const int st = commit_in_two_phases(outputs, steps, name, why);
  // What a failed commit left (temporaries, kept files) goes before a signal
  // that came meanwhile is acted on.
  outputs.clear();
  return st;
}

void set_commit_hook(std::function<bool(int step)> hook) { commit_hook() = std::move(hook); }

}  // namespace detail

int commit_outputs(run_context& ctx, std::string& name, std::string& why) {
  return detail::commit_all(ctx.deferred_outputs, name, why);
}

void discard_outputs(run_context& ctx) noexcept { ctx.deferred_outputs.clear(); }

}  // namespace quelbrook::records
