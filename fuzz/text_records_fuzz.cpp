//===- fuzz/text_records_fuzz.cpp - Text records from any bytes -----------===//
//
// The first input line holds up to three numbers: a field width, a window
// size (the layer then hands out at most that many bytes at a time, so that
// records meet window boundaries anywhere; 0 for the normal size) and a mode
// (1: the text is read from a file, otherwise from memory). The rest of the
// input is the text. Every record is compared with the rule it must follow: a
// record ends at LF and its content at the first CR or LF, the record kept
// whole; a byte-order mark at the start is not content; a last line
// without LF is still a record; nothing is left after the last record. Every
// third record is read into the field instead, which must hold the record's
// first characters padded with blanks.
//
#include "fuzz/fuzz_support.h"
#include "records/in_buffer.h"
#include "records/text_files.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

using namespace quelbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  records::run_context ctx;  // the run of this input alone
  std::string_view bytes = fuzz::as_chars(data, size);
  const auto numbers = fuzz::header_numbers<3>(fuzz::first_line(bytes), 0);
  // A sign on a number counts for nothing here.
  const auto width = static_cast<std::size_t>(std::abs(numbers[0]) % 2048);
  records::detail::set_window_bytes(static_cast<std::size_t>(std::abs(numbers[1]) % 4096));

  records::text_in in(ctx);
  if (numbers[2] == 1) {
    if (in.open(fuzz::write_scratch("records.txt", bytes)) != records::IOSTAT_OK) __builtin_trap();
  } else {
    in.open_memory(bytes, "fuzz input");
  }
  std::vector<char> field(width);
  std::size_t at = 0;  // start of the next record in the input
  for (int k = 0;; ++k) {
    std::string_view expected;
    bool have = at < bytes.size();
    if (have) {
      const std::size_t lf = bytes.find('\n', at);
      const std::size_t stop = lf == std::string_view::npos ? bytes.size() : lf;
      expected = bytes.substr(at, stop - at);
      // A byte-order mark at the start of the file is not part of the record.
      constexpr std::string_view BOM = "\xEF\xBB\xBF";
      if (at == 0 && expected.substr(0, BOM.size()) == BOM) expected.remove_prefix(BOM.size());
      // A record is kept whole (an input never comes near RECORD_LIMIT), and
      // its content ends at a CR.
      expected = expected.substr(0, std::min(expected.size(), expected.find('\r')));
      at = lf == std::string_view::npos ? bytes.size() : lf + 1;
    }
    if (k % 3 == 2) {
      const int st = in.read_text(field);
      if (!have) {
        if (st != records::IOSTAT_END) __builtin_trap();
        break;
      }
      if (st != records::IOSTAT_OK) __builtin_trap();
      const std::size_t n = std::min(width, expected.size());
      if (!std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(n),
                      field.begin())) {
        __builtin_trap();
      }
      if (std::any_of(field.begin() + static_cast<std::ptrdiff_t>(n), field.end(),
                      [](char c) { return c != ' '; })) {
        __builtin_trap();
      }
    } else {
      std::string_view record;
      const int st = in.read_record(record);
      if (!have) {
        if (st != records::IOSTAT_END || !record.empty()) __builtin_trap();
        break;
      }
      if (st != records::IOSTAT_OK || record != expected) __builtin_trap();
    }
  }
  // After the end of the file every read stays at the end.
  std::string_view record;
  if (in.read_record(record) != records::IOSTAT_END) __builtin_trap();
  return 0;
}
