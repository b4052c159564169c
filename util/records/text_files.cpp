//===- util/records/text_files.cpp - Text files of records ----------------===//
//
// text_in hands out records from an in_buffer; text_out writes each record
// and its CR LF into an out_buffer, so a record costs no allocation.
//
#include "util/records/text_files.h"

#include "util/records/in_buffer.h"

#include <algorithm>
#include <cstring>

namespace quelbrook::records {

text_in::text_in() = default;
text_in::~text_in() = default;
text_in::text_in(text_in&&) noexcept = default;
text_in& text_in::operator=(text_in&&) noexcept = default;

int text_in::open(std::string_view path) {
  buf_.reset();
  detail_.clear();
  if (const int st = detail::file_name(path, name_); st != IOSTAT_OK) {
    detail_ = "the file name is empty or too long";
    return st;
  }
  return in_buffer::open(name_, buf_, detail_);
}

void text_in::open_memory(std::string_view bytes, std::string_view name) {
  name_.assign(name);
  detail_.clear();
  buf_ = in_buffer::of_memory(bytes);
}

int text_in::read_record(std::string_view& record) {
  record = {};
  if (!buf_) return IOSTAT_NOT_OPEN;
  const int st = buf_->read_line(record);
  if (st == IOSTAT_IO) detail_ = detail::system_text(buf_->error());
  return st;
}

int text_in::read_text(std::span<char> field) {
  std::string_view record;
  const int st = read_record(record);
  if (st != IOSTAT_OK) return st;
  const std::size_t n = std::min(record.size(), field.size());
  // A field of no width has no storage to copy into.
  if (n > 0) std::memcpy(field.data(), record.data(), n);
  std::fill(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(), ' ');
  return IOSTAT_OK;
}

void text_in::close() noexcept { buf_.reset(); }

bool text_in::is_open() const noexcept { return buf_ != nullptr; }

struct text_out::impl {
  out_buffer out;
};

text_out::text_out() = default;
text_out::~text_out() = default;
text_out::text_out(text_out&&) noexcept = default;
text_out& text_out::operator=(text_out&&) noexcept = default;

int text_out::open(std::string_view path) {
  impl_.reset();
  auto next = std::make_unique<impl>();
  const int st = detail::open_output(next->out, path, false, name_, detail_);
  if (st == IOSTAT_OK) impl_ = std::move(next);
  return st;
}

int text_out::open_atomic(std::string_view path) {
  impl_.reset();
  auto next = std::make_unique<impl>();
  const int st = detail::open_output(next->out, path, true, name_, detail_);
  if (st == IOSTAT_OK) impl_ = std::move(next);
  return st;
}

int text_out::write_record(std::string_view record) {
  if (!impl_) return IOSTAT_NOT_OPEN;
  const int st = impl_->out.put_record(record);
  if (st != IOSTAT_OK) detail_ = impl_->out.why();
  return st;
}

int text_out::close() {
  if (!impl_) return IOSTAT_NOT_OPEN;
  const int st = impl_->out.close();
  if (st != IOSTAT_OK) detail_ = impl_->out.why();
  impl_.reset();
  return st;
}

bool text_out::is_open() const noexcept { return impl_ != nullptr; }

}  // namespace quelbrook::records
