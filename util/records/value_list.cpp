//===- util/records/value_list.cpp - Free-format value lists --------------===//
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
// Numbers are checked for their exact form first and only then converted, so
// nothing the conversion routine would accept beyond that form gets in. Reals
// are correctly rounded; one beyond the range of a 64-bit real becomes an
// infinity, one below it a zero.
//
#include "util/records/value_list.h"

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

/// Decimal digits (non-empty) as a value of at most `limit`; false when the
/// digits are not all digits or the value exceeds the limit.
bool parse_digits(std::string_view digits, std::int64_t limit, std::int64_t& value) noexcept {
  if (digits.empty()) return false;
  std::int64_t v = 0;
  for (char c : digits) {
    if (!is_digit(c)) return false;
    v = v * 10 + (c - '0');
    // v stays below 10 * limit + 10, so limits up to 2^32 cannot overflow.
    if (v > limit) return false;
  }
  value = v;
  return true;
}

/// An optional sign followed by decimal digits, within 32 bits.
bool parse_integer(std::string_view s, std::int32_t& out) noexcept {
  bool negative = false;
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  constexpr std::int64_t most_negative =
      -static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::min());
  std::int64_t v = 0;
  if (!parse_digits(s, most_negative, v)) return false;
  if (negative) v = -v;
  if (v > std::numeric_limits<std::int32_t>::max()) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}

/// An optional sign, digits with an optional decimal point (at least one
/// digit), and an optional exponent: E, e, D or d, then a signed integer.
bool parse_real(std::string_view s, double& out) {
  const std::size_t n = s.size();
  std::size_t i = 0;
  bool negative = false;
  if (i < n && (s[i] == '+' || s[i] == '-')) {
    negative = s[i] == '-';
    ++i;
  }
  const std::size_t mantissa_start = i;
  while (i < n && is_digit(s[i])) ++i;
  const std::size_t integer_digits = i - mantissa_start;
  std::size_t fraction_digits = 0;
  if (i < n && s[i] == '.') {
    ++i;
    const std::size_t fraction_start = i;
    while (i < n && is_digit(s[i])) ++i;
    fraction_digits = i - fraction_start;
  }
  if (integer_digits + fraction_digits == 0) return false;
  const std::string_view mantissa = s.substr(mantissa_start, i - mantissa_start);

  std::string_view exponent;
  if (i < n && (s[i] == 'E' || s[i] == 'e' || s[i] == 'D' || s[i] == 'd')) {
    ++i;
    const std::size_t exponent_start = i;
    if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
    const std::size_t digits_start = i;
    while (i < n && is_digit(s[i])) ++i;
    if (i == digits_start) return false;
    exponent = s.substr(exponent_start, i - exponent_start);
  }
  if (i != n) return false;

  // The converter takes neither a plus sign nor D as the exponent letter.
  std::string form;
  form.reserve(s.size() + 1);
  if (negative) form.push_back('-');
  form.append(mantissa);
  if (!exponent.empty()) {
    form.push_back('e');
    form.append(exponent);
  }
  double v = 0.0;
  const char* const first = form.data();
  const char* const last = first + form.size();
  const auto [end, ec] = std::from_chars(first, last, v, std::chars_format::general);
  if (ec == std::errc() && end == last) {
    out = v;
    return true;
  }
  if (ec != std::errc::result_out_of_range) return false;

  // Out of range: the power of ten of the first significant digit tells
  // whether the value is too large (an infinity) or too small (a zero).
  std::int64_t power = 0;
  std::size_t k = 0;
  while (k < mantissa.size() && (mantissa[k] == '0' || mantissa[k] == '.')) ++k;
  const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
  if (k == mantissa.size()) {
    power = std::numeric_limits<std::int32_t>::min();  // all zeros: the value is zero
  } else if (k < point) {
    power = static_cast<std::int64_t>(point - k) - 1;
  } else {
    power = -static_cast<std::int64_t>(k - point);
  }
  std::string_view exponent_digits = exponent;
  bool exponent_negative = false;
  if (!exponent_digits.empty() &&
      (exponent_digits.front() == '+' || exponent_digits.front() == '-')) {
    exponent_negative = exponent_digits.front() == '-';
    exponent_digits.remove_prefix(1);
  }
  constexpr std::int64_t exponent_cap = 1'000'000'000;
  std::int64_t e = 0;
  if (!exponent_digits.empty() && !parse_digits(exponent_digits, exponent_cap, e)) e = exponent_cap;
  power += exponent_negative ? -e : e;
  const double magnitude = power >= 0 ? std::numeric_limits<double>::infinity() : 0.0;
  out = negative ? -magnitude : magnitude;
  return true;
}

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
  const bool zero = repeated && record_.substr(start, i - start).find_first_not_of('0') ==
                                    std::string_view::npos;
  if (repeated && !zero) {
    good = parse_digits(record_.substr(start, i - start), std::numeric_limits<std::int32_t>::max(),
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
             parse_integer(v.text, *static_cast<std::int32_t*>(item.target));
    case list_item::kind::real:
      return v.f == value::form::bare && parse_real(v.text, *static_cast<double*>(item.target));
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

}  // namespace

int read_list(text_in& file, std::span<const list_item> items) {
  // A detail left by an earlier failure would name the wrong text.
  detail::unit_access::set_detail(file, {});
  if (items.empty()) {
    std::string_view record;
    return file.read_record(record);
  }
  list_reader reader(file);
  for (const list_item& item : items) {
    value v;
    bool slash = false;
    const int status = reader.next(v, slash);
    if (status == IOSTAT_BAD_VALUE && !v.raw.empty()) detail::unit_access::set_detail(file, v.raw);
    if (status != 0) return status;
    if (slash) return 0;
    if (v.f == value::form::null) continue;
    if (!store(item, v)) {
      detail::unit_access::set_detail(file, v.raw);
      return IOSTAT_BAD_VALUE;
    }
    if (item.given != nullptr) *item.given = true;
  }
  return 0;
}

}  // namespace quelbrook::records
