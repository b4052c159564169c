//===- util/records/text_files.cpp - Text files of records ----------------===//
//
// text_in hands out records from its byte source; text_out writes each record
// and its CR LF into its byte sink, so a record costs no allocation.
//
#include "util/records/text_files.h"

#include "util/records/in_buffer.h"

#include <algorithm>
#include <cstring>

namespace quelbrook::records {

text_in::text_in() { map_ = false; }
text_in::~text_in() = default;
text_in::text_in(text_in&&) noexcept = default;
text_in& text_in::operator=(text_in&&) noexcept = default;

int text_in::read_record(std::string_view& record) {
  record = {};
  if (!buf_) return IOSTAT_NOT_OPEN;
  const bool first = buf_->position() == 0;
  const int st = buf_->read_line(record);
  if (st == IOSTAT_OK) ++record_number_;
  if (st == IOSTAT_IO) set_detail(detail::system_text(buf_->error()));
  // A byte-order mark that an editor put at the start of the file is not
  // part of the first record.
  constexpr std::string_view BOM = "\xEF\xBB\xBF";
  if (st == IOSTAT_OK && first && record.substr(0, BOM.size()) == BOM) {
    record.remove_prefix(BOM.size());
  }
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

text_out::text_out() = default;
text_out::~text_out() = default;
text_out::text_out(text_out&&) noexcept = default;
text_out& text_out::operator=(text_out&&) noexcept = default;

int text_out::write_record(std::string_view record) { return put_record(record); }

}  // namespace quelbrook::records
