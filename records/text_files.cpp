//===- records/text_files.cpp - Text files of records ---------------------===//
//
// text_in hands out records from its byte source; text_out writes each record
// and its CR LF into its byte sink, so a record costs no allocation.
//
#include "records/text_files.h"

#include "records/diagnostics.h"
#include "records/in_buffer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>

namespace quelbrook::records {
namespace {

[[nodiscard]] bool is_printable(char c) noexcept { return c >= ' ' && c <= '~'; }

/// True when the bytes at every other position from `first` on are NUL and
/// those between them ASCII text: UTF-16 of ASCII characters.
[[nodiscard]] bool nul_between_ascii(std::string_view record, std::size_t first) noexcept {
  bool text = false;
  for (std::size_t i = 0; i < record.size(); ++i) {
    const bool nul_place = i % 2 == first;
    if (nul_place != (record[i] == '\0')) return false;
    text = text || is_printable(record[i]);
  }
  return text;
}

/// What shows that a file whose first record is `record` holds UTF-16 text,
/// or empty: a byte-order mark of UTF-16, or a NUL byte beside every ASCII
/// character.
[[nodiscard]] std::string_view utf16_sign(std::string_view record) noexcept {
  if (record.starts_with("\xFF\xFE")) return "it begins with the byte-order mark FF FE";
  if (record.starts_with("\xFE\xFF")) return "it begins with the byte-order mark FE FF";
  if (record.size() >= 2 && (nul_between_ascii(record, 0) || nul_between_ascii(record, 1))) {
    return "its first line has a NUL byte beside every character";
  }
  return {};
}

}  // namespace

text_in::text_in(run_context& ctx) : input_file(ctx) { map_ = false; }
text_in::~text_in() = default;
text_in::text_in(text_in&&) noexcept = default;
text_in& text_in::operator=(text_in&&) noexcept = default;

int text_in::read_record(std::string_view& record) {
  record = {};
  if (!buf_) return IOSTAT_NOT_OPEN;
  const bool first = buf_->position() == 0;
  // A byte-order mark that an editor put at the start of the file is not
  // part of the first record, nor of the bytes it may hold: it is passed
  // over before the record is read. Only a pipe read a byte or two at a time
  // (a window that tests set) cannot be looked into that far; there the mark
  // is cut off the record read.
  constexpr std::string_view BOM = "\xEF\xBB\xBF";
  bool bom_passed = false;
  if (first) {
    std::array<char, BOM.size()> head{};
    std::size_t got = 0;
    bom_passed = buf_->peek_at(0, std::as_writable_bytes(std::span(head)), got) == IOSTAT_OK &&
                 std::string_view(head.data(), got) == BOM && buf_->skip(BOM.size()) == IOSTAT_OK;
  }
  int st = buf_->read_line(record);
  // A file of the mark alone holds one empty record, its last line.
  if (st == IOSTAT_END && bom_passed) st = IOSTAT_OK;
  if (st == IOSTAT_OK) ++record_number_;
  if (st == IOSTAT_IO) {
    // A record beyond the bound: said as such, not as the system's words for
    // a file too large.
    set_detail(buf_->error() == EFBIG
                   ? "the line is longer than " + std::to_string(detail::RECORD_LIMIT) + " bytes"
                   : detail::system_text(buf_->error()));
  }
  if (st != IOSTAT_OK || !first) return st;
  if (!bom_passed && record.starts_with(BOM)) record.remove_prefix(BOM.size());
  // Text saved as UTF-16 is read byte by byte like any other, so its
  // characters come with NULs between them; the reader is told why.
  if (const std::string_view sign = utf16_sign(record); !sign.empty()) {
    warn(context(), "UTF-16 text in " + name_,
         "file " + quote_path(name_) + ", line 1: the file is UTF-16 text (" + std::string(sign) +
             "), which is read one byte a character, so a NUL comes between its characters and "
             "nothing in it reads as meant: save it as plain text, UTF-8 or ASCII (in an "
             "editor's \"Save as\", the encoding UTF-8)");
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

text_out::text_out(run_context& ctx) : output_file(ctx) {}
text_out::~text_out() = default;
text_out::text_out(text_out&&) noexcept = default;
text_out& text_out::operator=(text_out&&) noexcept = default;

}  // namespace quelbrook::records
