//===- records/value_list.cpp - Free-format value lists -------------------===//
//
// The reader walks the records of a text file one value at a time. A value
// is the run of characters up to the next blank, tab, comma, slash or end of
// record, or a delimited text; after it, blanks and at most one comma form
// its separator. The end of a record counts as a blank between values, so a
// comma at the end of one record and a comma at the start of the next mark a
// null value, while a single comma at the start of a continuation record only
// separates. Records of blanks alone before the first value are passed over,
// and a comma standing first after them is still at the start of the list: it
// marks a null for the first item. A delimited text ends at the end of its
// record even when its closing delimiter is missing, and must be followed by
// a separator.
//
// Numbers are read by the one number scanner (number_scan.h): a real beyond
// the range of a 64-bit real becomes an infinity, one below it a zero.
//
#include "records/value_list.h"

#include "records/number_scan.h"

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace quelbrook::records {
namespace {

bool is_blank(char c) noexcept { return c == ' ' || c == '\t'; }
bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }
bool ends_value(char c) noexcept { return is_blank(c) || c == ',' || c == '/'; }

/// One value as it stands in the record.
struct value {
  enum class form : unsigned char { null, bare, delimited };
  form f = form::null;
  std::string_view text;  ///< the characters of the value (a delimited text without its delimiters)
  std::string_view raw;   ///< the value as written, repeat count included, for diagnostics
};

/// Walks the records of one value-list read.
class list_reader {
 public:
  explicit list_reader(text_in& file) noexcept : file_(file) {}

  /// The next value for an item. 0 with `v` set, or with `slash` set when a
  /// slash ends the read; -1 at the end of the file; the file's status on a
  /// read failure; IOSTAT_BAD_VALUE for a value of broken form (`v.raw`).
  int next(value& v, bool& slash);

 private:
  /// Reads the value that starts at pos_, with any repeat count, and its separator.
  int scan(value& v);
  /// A delimited text or a bare one at pos_; false when a delimited text is
  /// followed by something other than a separator.
  bool scan_form(value& v);
  /// Passes over the blanks and at most one comma after a value.
  void separator();

  text_in& file_;
  std::string_view record_;
  std::size_t pos_ = 0;
  bool after_comma_ = true;  // the start of the list counts as a comma before it
  std::int64_t repeats_left_ = 0;
  value repeated_;
  std::string delimited_;
};

int list_reader::next(value& v, bool& slash) {
  if (repeats_left_ > 0) {
    --repeats_left_;
    v = repeated_;
    return 0;
  }
  for (;;) {
    while (pos_ < record_.size() && is_blank(record_[pos_])) ++pos_;
    if (pos_ == record_.size()) {
      const int status = file_.read_record(record_);
      if (status != 0) return status;
      pos_ = 0;
      continue;
    }
    const char c = record_[pos_];
    if (c == ',') {
      ++pos_;
      if (after_comma_) {
        v = value{};
        return 0;
      }
      after_comma_ = true;
      continue;
    }
    if (c == '/') {
      slash = true;
      return 0;
    }
    return scan(v);
  }
}

int list_reader::scan(value& v) {
  const std::size_t start = pos_;
  std::size_t i = pos_;
  while (i < record_.size() && is_digit(record_[i])) ++i;
  const bool repeated = i > start && i < record_.size() && record_[i] == '*';
  std::int64_t count = 1;
  bool good = true;
  // A repeat count is a positive integer: "0*" starts no repeat, and the
  // value is read whole from its first character.
  const bool zero =
      repeated && record_.substr(start, i - start).find_first_not_of('0') == std::string_view::npos;
  if (repeated && !zero) {
    good = scan_digits(record_.substr(start, i - start), std::numeric_limits<std::int32_t>::max(),
                       count);
    pos_ = i + 1;
    if (pos_ == record_.size() || ends_value(record_[pos_])) {
      v = value{};
    } else {
      good = scan_form(v) && good;
    }
  } else {
    good = scan_form(v);
  }
  v.raw = record_.substr(start, pos_ - start);
  if (!good) return IOSTAT_BAD_VALUE;
  separator();
  repeats_left_ = count - 1;
  repeated_ = v;
  return 0;
}

bool list_reader::scan_form(value& v) {
  const std::size_t n = record_.size();
  const char quote = record_[pos_];
  if (quote != '\'' && quote != '"') {
    const std::size_t start = pos_;
    while (pos_ < n && !ends_value(record_[pos_])) ++pos_;
    v.f = value::form::bare;
    v.text = record_.substr(start, pos_ - start);
    return true;
  }
  ++pos_;
  delimited_.clear();
  bool closed = false;
  while (pos_ < n) {
    const char c = record_[pos_++];
    if (c == quote) {
      if (pos_ < n && record_[pos_] == quote) {
        ++pos_;
      } else {
        closed = true;
        break;
      }
    }
    delimited_.push_back(c);
  }
  v.f = value::form::delimited;
  v.text = delimited_;
  if (closed && pos_ < n && !ends_value(record_[pos_])) {
    while (pos_ < n && !ends_value(record_[pos_])) ++pos_;
    return false;
  }
  return true;
}

void list_reader::separator() {
  while (pos_ < record_.size() && is_blank(record_[pos_])) ++pos_;
  after_comma_ = pos_ < record_.size() && record_[pos_] == ',';
  if (after_comma_) ++pos_;
}

/// Gives the item its value; false when the value cannot be read as the item needs.
bool store(const list_item& item, const value& v) {
  switch (item.k) {
    case list_item::kind::integer:
      return v.f == value::form::bare &&
             scan_integer(v.text, *static_cast<std::int32_t*>(item.target), VALUE_LIST_RULES);
    case list_item::kind::real:
      return v.f == value::form::bare &&
             scan_real(v.text, *static_cast<double*>(item.target), VALUE_LIST_RULES);
    case list_item::kind::text: {
      const std::span<char> field(static_cast<char*>(item.target),
                                  static_cast<std::size_t>(std::max(item.width, 0)));
      const std::size_t taken = std::min(field.size(), v.text.size());
      std::copy_n(v.text.begin(), taken, field.begin());
      std::fill(field.begin() + static_cast<std::ptrdiff_t>(taken), field.end(), ' ');
      return true;
    }
  }
  return false;
}

/// What an item expects, in words.
std::string_view expected(const list_item& item) noexcept {
  switch (item.k) {
    case list_item::kind::integer:
      return "an integer";
    case list_item::kind::real:
      return "a number";
    case list_item::kind::text:
      return "a text";
  }
  return {};
}

}  // namespace

int read_list(text_in& file, std::span<const list_item> items) {
  // A detail left by an earlier failure would name the wrong text.
  file.set_detail({});
  if (items.empty()) {
    std::string_view record;
    return file.read_record(record);
  }
  list_reader reader(file);
  for (const list_item& item : items) {
    value v;
    bool slash = false;
    const int status = reader.next(v, slash);
    if (status == IOSTAT_BAD_VALUE && !v.raw.empty()) file.set_detail(v.raw, expected(item));
    if (status != 0) return status;
    if (slash) return 0;
    if (v.f == value::form::null) continue;
    if (!store(item, v)) {
      file.set_detail(v.raw, expected(item));
      return IOSTAT_BAD_VALUE;
    }
    if (item.given != nullptr) *item.given = true;
  }
  return 0;
}

}  // namespace quelbrook::records
