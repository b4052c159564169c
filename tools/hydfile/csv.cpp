//===- tools/hydfile/csv.cpp - The CSV form of a hydrograph file ----------===//
//
// One line per step record under a header line of labels. Numbers are written
// in the shortest form that reads back to the same 64-bit value and read back
// with std::from_chars, so a file taken to CSV and back is the same file byte
// for byte (a NaN keeps its sign but not its payload). Errors name the CSV and
// the line, like a compiler's.
//
#include "tools/hydfile/hydfile.h"

#include "tools/hydfile/csv_text.h"

#include "records/run_context.h"
#include "records/status.h"
#include "records/text_files.h"
#include "util/strings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <functional>
#include <optional>
#include <system_error>

namespace quelbrook::hydfile {

namespace {

using namespace detail;

constexpr std::string_view ITMUNI_COMMENT = "itmuni";
constexpr std::string_view LAYOUT_COMMENT = "layout";
constexpr std::string_view VALUES_COMMENT = "values";
constexpr std::string_view COUNT_COMMENT = "count";
constexpr std::string_view LEAD_COMMENT = "lead";
constexpr std::string_view HEADER_FORM = "\"time,<label1>,<label2>,...\"";
/// Characters of one CSV line at most: 256 labels, or values in their longest
/// form, with room to spare.
constexpr std::size_t CSV_LINE_LIMIT = std::size_t{1} << 20;

/// Splits one line into its fields. A field in double quotes keeps its
/// blanks and commas (a doubled quote stands for one); an unquoted field loses
/// its leading and trailing blanks. Empty `why` when the line is well formed.
void split_fields(std::string_view line, std::vector<std::string>& fields, std::string& why) {
  fields.clear();
  why.clear();
  std::size_t i = 0;
  while (true) {
    while (i < line.size() && is_blank(line[i])) ++i;
    std::string field;
    if (i < line.size() && line[i] == '"') {
      const std::size_t column = fields.size() + 1;
      ++i;
      bool closed = false;
      while (i < line.size()) {
        if (line[i] == '"') {
          if (i + 1 < line.size() && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        field += line[i++];
      }
      if (!closed) {
        why = "column " + std::to_string(column) + ": the double quote is not closed";
        return;
      }
      while (i < line.size() && is_blank(line[i])) ++i;
      if (i < line.size() && line[i] != ',') {
        why = "column " + std::to_string(column) + ": text after the closing double quote";
        return;
      }
    } else {
      const std::size_t end = std::min(line.find(',', i), line.size());
      field.assign(trim(line.substr(i, end - i)));
      i = end;
    }
    fields.push_back(std::move(field));
    if (i >= line.size()) return;
    ++i;  // the comma
  }
}

/// Reads a whole field as a number: optional sign, then anything
/// std::from_chars takes in general form ("1.5", "-2e-3", "inf", "nan").
/// With `four` the number is read as a 4-byte real (rounded once, from the
/// decimal) and widened.
bool parse_number(std::string_view text, double& value, bool four) noexcept {
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && text.front() == '-') return false;
  }
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  if (four) {
    float f = 0.0F;
    const auto [ptr, ec] = std::from_chars(text.data(), end, f);
    value = f;
    return ec == std::errc{} && ptr == end;
  }
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc{} && ptr == end;
}

/// The word after "# NAME" of a comment, or nullopt when the comment is not
/// one of NAME.
std::optional<std::string_view> comment_value(std::string_view comment, std::string_view name) {
  comment = trim(comment.substr(1));
  if (comment.substr(0, name.size()) != name) return std::nullopt;
  std::string_view rest = comment.substr(name.size());
  if (!rest.empty() && !is_blank(rest.front())) return std::nullopt;
  return trim(rest);
}

/// A layout comment: true when the comment is one (with `why` set when its
/// value is bad), false for any other comment.
bool layout_comment(std::string_view comment, hyd_data& h, std::string& why) {
  why.clear();
  if (const auto v = comment_value(comment, LAYOUT_COMMENT)) {
    if (*v == "framed") {
      h.layout.frame = hydlayout::framing::framed;
    } else if (*v == "unframed") {
      h.layout.frame = hydlayout::framing::unframed;
    } else {
      why = "\"# layout\" is followed by framed or unframed";
    }
    return true;
  }
  if (const auto v = comment_value(comment, VALUES_COMMENT)) {
    if (*v == "8" || *v == "4") {
      h.layout.value_bytes = *v == "8" ? 8 : 4;
    } else {
      why = "\"# values\" is followed by 8 or 4 (bytes per value)";
    }
    return true;
  }
  if (const auto v = comment_value(comment, COUNT_COMMENT)) {
    if (*v == "negative") {
      h.layout.count_negative = true;
    } else {
      why = "\"# count\" is followed by negative";
    }
    return true;
  }
  if (const auto v = comment_value(comment, LEAD_COMMENT)) {
    if (v->size() == 2 + sizeof(std::int32_t) && v->front() == '"' && v->back() == '"') {
      std::memcpy(&h.lead, v->data() + 1, sizeof h.lead);
      return true;
    }
    const char* end = v->data() + v->size();
    const auto [ptr, ec] = std::from_chars(v->data(), end, h.lead);
    if (v->empty() || ec != std::errc{} || ptr != end) {
      why = "\"# lead\" is followed by a whole number or 4 characters in double quotes";
    }
    return true;
  }
  return false;
}

/// A "# itmuni N" comment: true with `code` set, or true with `bad` set when
/// the number after it is not a 4-byte integer; false for any other comment.
bool itmuni_comment(std::string_view comment, std::int32_t& code, bool& bad) {
  comment = trim(comment.substr(1));
  if (comment.substr(0, ITMUNI_COMMENT.size()) != ITMUNI_COMMENT) return false;
  std::string_view rest = comment.substr(ITMUNI_COMMENT.size());
  if (!rest.empty() && !is_blank(rest.front())) return false;
  rest = trim(rest);
  const char* end = rest.data() + rest.size();
  const auto [ptr, ec] = std::from_chars(rest.data(), end, code);
  bad = rest.empty() || ec != std::errc{} || ptr != end;
  return true;
}

/// The header line, split into `fields`: "time" (in any case), then the
/// labels, which are added to out.labels padded to LENLABEL.
int header_line(std::string_view line, const std::vector<std::string>& fields, std::size_t line_no,
                const failure& fail, hyd_data& out) {
  if (!equal_ignoring_case(fields.front(), TIME_COLUMN)) {
    return fail.at(line_no, "expected the header line " + std::string(HEADER_FORM) + ", found " +
                                quoted(line));
  }
  for (std::size_t k = 1; k < fields.size(); ++k) {
    if (fields[k].size() > static_cast<std::size_t>(LENLABEL)) {
      return fail.at(line_no, "column " + std::to_string(k + 1) + ": label " + quoted(fields[k]) +
                                  " is " + std::to_string(fields[k].size()) +
                                  " characters long; a label has at most " +
                                  std::to_string(LENLABEL));
    }
    out.labels.push_back(pad_label(fields[k]));
  }
  return 0;
}

/// One step line, split into `fields`: its time and one value per label
/// into `row`, read as the layout's values are.
int step_line(const std::vector<std::string>& fields, std::size_t line_no, const failure& fail,
              const hyd_data& head, std::vector<double>& row) {
  const std::size_t n = head.series();
  if (fields.size() != n + 1) {
    return fail.at(line_no, std::to_string(fields.size()) + " fields, expected " +
                                std::to_string(n + 1) + " (the time and " + std::to_string(n) +
                                " values, one per label)");
  }
  row.resize(fields.size());
  for (std::size_t k = 0; k < fields.size(); ++k) {
    if (!parse_number(fields[k], row[k], head.layout.value_bytes == 4)) {
      return fail.at(line_no, "column " + std::to_string(k + 1) + ": " + quoted(fields[k]) +
                                  " is not a number");
    }
  }
  return 0;
}

/// A number in its shortest exact form, for messages.
std::string number_text(double v) {
  std::array<char, 32> buf{};
  const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return {buf.data(), result.ptr};
}

/// Reads the CSV form record by record from `in`: `on_header` is called once
/// with the head (layout, itmuni, labels) and `on_step` with each step's line
/// number, time and values. 0, or the first failure's status with
/// "NAME:LINE: what" in `error` (a record that cannot be read too).
int read_csv(records::text_in& in, hyd_data& head,
             const std::function<int(const hyd_data&)>& on_header,
             const std::function<int(std::size_t, double, std::span<const double>)>& on_step,
             std::string& error) {
  const failure fail{in.name(), error, nullptr};
  error.clear();
  bool have_header = false;
  bool any = false;
  std::vector<std::string> fields;
  std::vector<double> row;
  std::string why;
  std::string_view line;
  int st = 0;
  // The text layer takes off a byte-order mark and each record's line end.
  while ((st = in.read_record(line)) == records::IOSTAT_OK) {
    const auto line_no = static_cast<std::size_t>(in.record_number());
    if (line.size() > CSV_LINE_LIMIT) {
      return fail.at(line_no,
                     "the line is longer than " + std::to_string(CSV_LINE_LIMIT) + " characters");
    }
    any = any || !line.empty() || line_no > 1;
    if (trim(line).empty()) continue;
    if (line.front() == '#') {
      bool bad = false;
      std::int32_t code = 0;
      if (itmuni_comment(line, code, bad)) {
        if (bad) return fail.at(line_no, "\"# itmuni\" needs a whole number after it");
        head.itmuni = code;
      } else if (!have_header && layout_comment(line, head, why) && !why.empty()) {
        return fail.at(line_no, why);
      }
      continue;
    }
    split_fields(line, fields, why);
    if (!why.empty()) return fail.at(line_no, why);
    if (!have_header) {
      if (const int h = header_line(line, fields, line_no, fail, head); h != 0) return h;
      have_header = true;
      if (const int h = on_header(head); h != 0) return h;
      continue;
    }
    if (const int s = step_line(fields, line_no, fail, head, row); s != 0) return s;
    const std::span<const double> values(row);
    if (const int s = on_step(line_no, values.front(), values.subspan(1)); s != 0) return s;
  }
  const auto last = static_cast<std::size_t>(in.record_number());
  if (st != records::IOSTAT_END) {
    const std::string why_not =
        in.detail().empty() ? std::string(records::describe_status(st)) : in.detail();
    (void)fail.at(last + 1, "cannot be read: " + why_not);
    return st;
  }
  if (!any) {
    return fail.at(1, "the file is empty; expected the header line " + std::string(HEADER_FORM));
  }
  if (!have_header) {
    return fail.at(last,
                   "no header line " + std::string(HEADER_FORM) + " before the end of the file");
  }
  return 0;
}

}  // namespace

int parse_csv(std::string_view text, std::string_view name, hyd_data& h, std::string& error) {
  hyd_data out;
  out.itmuni = h.itmuni;
  records::run_context ctx;  // a reader that reports through `error` alone
  records::text_in in(ctx);
  in.open_memory(text, name);
  const auto on_header = [](const hyd_data&) { return 0; };
  const auto on_step = [&](std::size_t, double time, std::span<const double> values) {
    out.times.push_back(time);
    out.values.insert(out.values.end(), values.begin(), values.end());
    return 0;
  };
  if (const int st = read_csv(in, out, on_header, on_step, error); st != 0) return st;
  h = std::move(out);
  return 0;
}

int csv_to_hydrograph(records::run_context& ctx, std::string_view csv_path,
                      std::string_view out_path, std::optional<std::int32_t> itmuni,
                      std::string& error) {
  // The table streams through the text layer: one record in memory, one step
  // written at a time, so memory stays flat with the size of the table.
  records::text_in in(ctx);
  if (const int st = in.open(csv_path); st != records::IOSTAT_OK) {
    error = in.name() + ": cannot open: " + in.detail();
    return st;
  }
  const std::string& path = in.name();
  hydlayout::writer out(ctx);
  const auto on_header = [&](const hyd_data& head) {
    int st = out.open(out_path, head.layout);
    if (st == 0) st = out.header(itmuni ? *itmuni : head.itmuni, head.labels, head.lead);
    if (st != 0) error = out.error();
    return st;
  };
  double last_time = 0.0;
  bool any_step = false;
  const auto on_step = [&](std::size_t line_no, double time, std::span<const double> values) {
    // quelbrook takes a step's length from the times: one that goes back or
    // stands still gives a negative or zero volume. Said, and written as given.
    if (any_step && !(time > last_time)) {
      records::warn(ctx, "time goes back or stands still in " + path,
                    path + ":" + std::to_string(line_no) + ": the time " + number_text(time) +
                        (time < last_time ? " goes back from " : " repeats ") +
                        number_text(last_time) +
                        "; quelbrook will give that step a volume of 0 or less");
    }
    last_time = time;
    any_step = true;
    const int st = out.step(time, values);
    if (st != 0) error = out.error();
    return st;
  };
  hyd_data head;
  if (const int st = read_csv(in, head, on_header, on_step, error); st != 0) return st;
  if (const int st = out.commit(); st != 0) {
    error = out.error();
    return st;
  }
  return 0;
}

std::string csv_header(std::int32_t itmuni, std::span<const std::string> labels,
                       const hydlayout::layout& l, std::int32_t lead) {
  std::string out = "# ";
  out += ITMUNI_COMMENT;
  out += ' ';
  out += std::to_string(itmuni);
  out += '\n';
  const auto comment = [&](std::string_view name, std::string_view value) {
    out += "# ";
    out += name;
    out += ' ';
    out += value;
    out += '\n';
  };
  if (l.frame == hydlayout::framing::unframed) comment(LAYOUT_COMMENT, "unframed");
  if (l.value_bytes != 8) comment(VALUES_COMMENT, std::to_string(l.value_bytes));
  if (l.count_negative) comment(COUNT_COMMENT, "negative");
  if (lead != 0) {
    std::array<char, sizeof lead> chars{};
    std::memcpy(chars.data(), &lead, sizeof lead);
    const bool printable = std::all_of(chars.begin(), chars.end(),
                                       [](char c) { return c > ' ' && c < '\x7f' && c != '"'; });
    comment(LEAD_COMMENT, printable ? "\"" + std::string(chars.data(), chars.size()) + "\""
                                    : std::to_string(lead));
  }
  out += TIME_COLUMN;
  for (const std::string& label : labels) {
    const std::string_view shown = util::significant0(label);
    const bool needs_quotes = shown.empty() || is_blank(shown.front()) || is_blank(shown.back()) ||
                              shown.find_first_of(",\"") != std::string_view::npos;
    out += ',';
    if (!needs_quotes) {
      out += shown;
      continue;
    }
    out += '"';
    for (const char c : shown) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += '\n';
  return out;
}

void append_csv_row(std::string& out, double time, std::span<const double> values,
                    int value_bytes) {
  // Room for the longest shortest form of a double ("-2.2250738585072014e-308").
  std::array<char, 32> buf{};
  const auto put = [&](double v) {
    // A 4-byte value is held widened, so it narrows back exactly; its shortest
    // 4-byte form reads back to the same 4-byte value.
    const auto result =
        value_bytes == 4 ? std::to_chars(buf.data(), buf.data() + buf.size(), static_cast<float>(v))
                         : std::to_chars(buf.data(), buf.data() + buf.size(), v);
    out.append(buf.data(), result.ptr);
  };
  put(time);
  for (const double v : values) {
    out += ',';
    put(v);
  }
  out += '\n';
}

std::string to_csv(const hyd_data& h) {
  std::string out = csv_header(h.itmuni, h.labels, h.layout, h.lead);
  const std::span<const double> values(h.values);
  for (std::size_t step = 0; step < h.steps(); ++step) {
    append_csv_row(out, h.times[step], values.subspan(step * h.series(), h.series()),
                   h.layout.value_bytes);
  }
  return out;
}

}  // namespace quelbrook::hydfile
