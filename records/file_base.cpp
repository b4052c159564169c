//===- records/file_base.cpp - What every file of the layer shares --------===//

#include "records/file_base.h"

#include "records/in_buffer.h"
#include "records/out_buffer.h"

namespace quelbrook::records {

// The special members are defined here because the header only declares in_buffer, and destroying
// a unique_ptr to it needs the complete type.
input_file::input_file(run_context& ctx) : unit(ctx) {}
input_file::~input_file() = default;
input_file::input_file(input_file&&) noexcept = default;
input_file& input_file::operator=(input_file&&) noexcept = default;

int input_file::open(std::string_view path) {
  // The old source, detail and record count go first, so a name that is refused leaves the file
  // closed and not still reading the previous one.
  buf_.reset();
  set_detail({});
  record_number_ = 0;
  if (const int st = detail::file_name(path, name_); st != IOSTAT_OK) {
    set_detail("the file name is empty or too long");
    return st;
  }
  return in_buffer::open(name_, buf_, detail_, map_);
}

void input_file::open_memory(std::string_view bytes, std::string_view name) {
  name_.assign(name);
  set_detail({});
  record_number_ = 0;
  buf_ = in_buffer::of_memory(bytes);
}

void input_file::close() noexcept { buf_.reset(); }

int input_file::peek(std::uint64_t offset, std::span<std::byte> dst, std::size_t& got) {
  got = 0;
  if (!buf_) return IOSTAT_NOT_OPEN;
  const int st = buf_->peek_at(offset, dst, got);
  // Only a failed read takes its detail from the system's error; other statuses leave the detail
  // as it was.
  if (st == IOSTAT_IO) set_detail(detail::system_text(buf_->error()));
  return st;
}

void input_file::take_over(input_file& from) noexcept {
  buf_ = std::move(from.buf_);
  name_ = std::move(from.name_);
  // A moved-from string has an unspecified value, so the name is cleared explicitly. map_ is not
  // taken over.
  from.name_.clear();
  detail_.clear();
  expected_.clear();
  record_number_ = 0;
}

output_file::output_file(run_context& ctx) : unit(ctx) {}
output_file::~output_file() = default;
output_file::output_file(output_file&&) noexcept = default;
output_file& output_file::operator=(output_file&&) noexcept = default;

int output_file::open(std::string_view path, open_mode mode) {
  out_.reset();
  // The new buffer is opened apart and becomes out_ only on success, so is_open() stays false
  // after a failure.
  auto next = std::make_unique<out_buffer>();
  const int st = detail::open_output(*next, path, mode != open_mode::replace,
                                     mode == open_mode::deferred, name_, detail_);
  if (st == IOSTAT_OK) out_ = std::move(next);
  return st;
}

int output_file::close() {
  if (!out_) return IOSTAT_NOT_OPEN;
  const int st = out_->close();
  // The reason must be fetched before out_ is released below.
  if (st != IOSTAT_OK) set_detail(out_->why());
  if (st == IOSTAT_OK && out_->deferred()) {
    // A deferred output that closed well passes to the run's context, which owns it from here on.
    // One that failed is not handed over but released below, so either way a second close()
    // returns IOSTAT_NOT_OPEN.
    detail::defer_output(context(), std::move(out_));
  }
  out_.reset();
  return st;
}

int output_file::put(std::string_view bytes) {
  if (!out_) return IOSTAT_NOT_OPEN;
  const int st = out_->put(bytes);
  // A failed write records the reason but keeps the file open; the caller still has to close it.
  if (st != IOSTAT_OK) set_detail(out_->why());
  return st;
}

int output_file::put_record(std::string_view record) {
  if (!out_) return IOSTAT_NOT_OPEN;
  const int st = out_->put_record(record);
  if (st != IOSTAT_OK) set_detail(out_->why());
  return st;
}

}  // namespace quelbrook::records
