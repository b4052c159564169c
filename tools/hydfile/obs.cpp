//===- tools/hydfile/obs.cpp - Continuous observation output --------------===//
//
// Reads the CSV and the binary form of the groundwater model's continuous
// observation output from memory and turns the observations into a
// hydrograph. Every count read from a binary file is checked against the
// bytes that follow it before anything is sized by it, so a damaged count
// gives an error, never a large allocation. Errors name the file (and for a
// CSV file the line), like a compiler's.
//
#include "tools/hydfile/obs.h"

#include "tools/hydfile/csv_text.h"

#include "records/status.h"
#include "util/capacities.h"
#include "util/strings.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <system_error>

namespace quelbrook::hydfile {

static_assert(std::endian::native == std::endian::little, "observation files are little-endian");
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

namespace {

using namespace detail;

constexpr std::string_view BINARY_MARK = "cont ";  ///< how a binary file starts
constexpr std::size_t TEXT_HEADER_BYTES = 100;
constexpr std::size_t PRECISION_AT = 5;  ///< characters 6-11: single or double
constexpr std::size_t PRECISION_BYTES = 6;
constexpr std::size_t NAME_LENGTH_AT = 11;  ///< characters 12-100: the name length as text
constexpr std::size_t COUNT_BYTES = 4;
constexpr std::size_t REAL4 = 4;
constexpr std::size_t REAL8 = 8;

constexpr std::string_view HEADER_FORM = "\"time,NAME,...\"";
constexpr std::string_view LABEL_OPTION = "--label";

/// Reads n little-endian reals of `real_bytes` bytes each from `from` onto
/// the end of `to`, 4-byte ones widened exactly.
void append_reals(const char* from, std::size_t n, std::size_t real_bytes,
                  std::vector<double>& to) {
  for (std::size_t i = 0; i < n; ++i) {
    if (real_bytes == REAL4) {
      float f = 0.0F;
      std::memcpy(&f, from + i * REAL4, REAL4);
      to.push_back(f);
    } else {
      double d = 0.0;
      std::memcpy(&d, from + i * REAL8, REAL8);
      to.push_back(d);
    }
  }
}

int parse_binary(std::string_view bytes, const failure& fail, observations& out) {
  if (bytes.size() < TEXT_HEADER_BYTES) {
    return fail.because("the file ends inside the " + std::to_string(TEXT_HEADER_BYTES) +
                        "-byte text header (it holds " + std::to_string(bytes.size()) + " bytes)");
  }
  const std::string_view precision = bytes.substr(PRECISION_AT, PRECISION_BYTES);
  std::size_t real_bytes = 0;
  if (equal_ignoring_case(precision, "single")) {
    real_bytes = REAL4;
  } else if (equal_ignoring_case(precision, "double")) {
    real_bytes = REAL8;
  } else {
    return fail.because("text header: characters 6-11 are " + quoted(precision) +
                        ", expected the precision single or double");
  }
  const std::string_view length_text =
      trim(bytes.substr(NAME_LENGTH_AT, TEXT_HEADER_BYTES - NAME_LENGTH_AT));
  std::int32_t name_length = 0;
  const char* length_end = length_text.data() + length_text.size();
  const auto [ptr, ec] = std::from_chars(length_text.data(), length_end, name_length);
  if (length_text.empty() || ec != std::errc{} || ptr != length_end || name_length <= 0) {
    return fail.because("text header: characters 12-100 hold " + quoted(length_text) +
                        ", expected the name length, a whole number above 0");
  }

  std::string_view rest = bytes.substr(TEXT_HEADER_BYTES);
  if (rest.size() < COUNT_BYTES) {
    return fail.because("the file ends inside the observation count (4 bytes at byte offset " +
                        std::to_string(TEXT_HEADER_BYTES) + ")");
  }
  std::int32_t count = 0;
  std::memcpy(&count, rest.data(), COUNT_BYTES);
  rest.remove_prefix(COUNT_BYTES);
  if (count == 0) return fail.because("no observations: the observation count is 0");
  if (count < 0) {
    return fail.because("the observation count is " + std::to_string(count) +
                        ", expected 1 or more");
  }

  // Checked by division, so that no product of two counts from the file can
  // overflow before the file has shown it holds that many bytes.
  const auto n = static_cast<std::size_t>(count);
  const auto length = static_cast<std::size_t>(name_length);
  if (rest.size() / length < n) {
    return fail.because("the file ends inside the names: " + std::to_string(n) + " names of " +
                        std::to_string(length) + " characters need " +
                        std::to_string(static_cast<std::uint64_t>(n) * length) + " bytes, " +
                        std::to_string(rest.size()) + " follow the count");
  }
  observations obs;
  obs.names.reserve(n);
  for (std::size_t k = 0; k < n; ++k) {
    obs.names.emplace_back(util::significant0(rest.substr(k * length, length)));
  }
  rest.remove_prefix(n * length);

  // n is below 2^31 and bounded by the bytes of the names, so this does not overflow.
  const std::size_t record_bytes = (1 + n) * real_bytes;
  const std::size_t records = rest.size() / record_bytes;
  if (const std::size_t cut = rest.size() % record_bytes; cut != 0) {
    return fail.because("time record " + std::to_string(records + 1) + " is cut: it holds " +
                        std::to_string(cut) + " of its " + std::to_string(record_bytes) + " bytes");
  }
  obs.times.reserve(records);
  obs.values.reserve(records * n);
  for (std::size_t r = 0; r < records; ++r) {
    const char* record = rest.data() + r * record_bytes;
    append_reals(record, 1, real_bytes, obs.times);
    append_reals(record + real_bytes, n, real_bytes, obs.values);
  }
  out = std::move(obs);
  return 0;
}

/// Splits a line at its commas into fields without their leading and
/// trailing blanks.
void split_fields(std::string_view line, std::vector<std::string_view>& fields) {
  fields.clear();
  while (true) {
    const std::size_t comma = line.find(',');
    fields.push_back(trim(line.substr(0, comma)));
    if (comma == std::string_view::npos) return;
    line.remove_prefix(comma + 1);
  }
}

/// Reads a whole field as an 8-byte real: optional sign, then anything
/// std::from_chars takes in general form ("1.5", "-2e-3", "inf", "nan").
/// Empty `why` when it is one.
void parse_number(std::string_view text, double& value, std::string& why) {
  why.clear();
  std::string_view digits = text;
  if (!digits.empty() && digits.front() == '+') {
    digits.remove_prefix(1);
    if (!digits.empty() && digits.front() == '-') digits.remove_prefix(digits.size());
  }
  if (digits.empty()) {
    why = quoted(text) + " is not a number";
    return;
  }
  const char* end = digits.data() + digits.size();
  const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
  if (ptr != end || (ec != std::errc{} && ec != std::errc::result_out_of_range)) {
    why = quoted(text) + " is not a number";
  } else if (ec == std::errc::result_out_of_range) {
    why = quoted(text) + " is beyond the range of an 8-byte real";
  }
}

int parse_text(std::string_view text, const failure& fail, observations& out) {
  if (text.substr(0, UTF8_BOM.size()) == UTF8_BOM) text.remove_prefix(UTF8_BOM.size());
  if (text.empty()) {
    return fail.at(1, "the file is empty; expected the header line " + std::string(HEADER_FORM));
  }
  observations obs;
  bool have_header = false;
  std::size_t last_line = 0;
  std::vector<std::string_view> fields;
  std::string why;
  const auto each = [&](std::size_t line_no, std::string_view line) {
    last_line = line_no;
    split_fields(line, fields);
    if (!have_header) {
      if (!equal_ignoring_case(fields.front(), TIME_COLUMN)) {
        return fail.at(line_no, "expected the header line " + std::string(HEADER_FORM) +
                                    ", found " + quoted(line));
      }
      if (fields.size() == 1) {
        return fail.at(line_no, "no observations: the header line has no name after \"time\"");
      }
      for (std::size_t k = 1; k < fields.size(); ++k) {
        if (fields[k].empty()) {
          return fail.at(line_no, "column " + std::to_string(k + 1) + ": the name is empty");
        }
        obs.names.emplace_back(fields[k]);
      }
      have_header = true;
      return 0;
    }
    const std::size_t n = obs.names.size();
    if (fields.size() != n + 1) {
      return fail.at(line_no, std::to_string(fields.size()) + " fields, expected " +
                                  std::to_string(n + 1) + " (the time and " + std::to_string(n) +
                                  " values, one per name)");
    }
    for (std::size_t k = 0; k < fields.size(); ++k) {
      double value = 0;
      parse_number(fields[k], value, why);
      if (!why.empty()) return fail.at(line_no, "column " + std::to_string(k + 1) + ": " + why);
      if (k == 0) {
        obs.times.push_back(value);
      } else {
        obs.values.push_back(value);
      }
    }
    return 0;
  };
  if (const int st = for_each_csv_line(text, each); st != 0) return st;
  if (!have_header) {
    // The number of the file's last line, blank ones included.
    last_line = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
                (text.back() == '\n' ? 0 : 1);
    return fail.at(last_line,
                   "no header line " + std::string(HEADER_FORM) + " before the end of the file");
  }
  out = std::move(obs);
  return 0;
}

std::string label_option(const std::pair<std::string, std::string>& rename) {
  return std::string(LABEL_OPTION) + ' ' + rename.first + '=' + rename.second;
}

std::string observation(std::size_t k, std::string_view name) {
  return std::to_string(k + 1) + ' ' + quoted(name);
}

/// The observation name as a command-line word: as it stands when the shell
/// takes it so, in double quotes otherwise.
std::string shell_word(std::string_view name) {
  const auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           std::string_view("_-.,:+/@%").find(c) != std::string_view::npos;
  };
  std::string word = std::string(name) + "=LABEL";
  if (std::all_of(name.begin(), name.end(), plain)) return word;
  return records::quote_text(word, word.size());
}

/// Every group of observations whose labels are equal, in one message: each
/// label with the observations that have it, then one --label line for each
/// of them, so that a single run shows every option the conversion needs.
/// Observations whose names are equal but for letter case get no line: a
/// --label picks observations by name and would label them alike. Empty
/// when every label is different. `renamed_by[k]` is the index in
/// `renames` of the pair that labelled observation k, renames.size() for none.
std::string shared_labels(const observations& obs,
                          std::span<const std::pair<std::string, std::string>> renames,
                          const std::vector<std::string>& labels,
                          const std::vector<std::size_t>& renamed_by) {
  std::vector<std::vector<std::size_t>> groups;  // in the order of their first observation
  std::map<std::string, std::size_t> group_of;   // label -> its group
  for (std::size_t k = 0; k < labels.size(); ++k) {
    const auto [it, added] = group_of.emplace(labels[k], groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(k);
  }
  std::erase_if(groups, [](const std::vector<std::size_t>& g) { return g.size() < 2; });
  if (groups.empty()) return {};

  constexpr auto max_label = static_cast<std::size_t>(LENLABEL);
  bool cut = false;
  std::string listing;
  std::string options;
  for (const std::vector<std::size_t>& group : groups) {
    listing += "\n  " + quoted(util::significant0(labels[group.front()])) + ": observations ";
    bool same_name = false;
    for (std::size_t m = 0; m < group.size(); ++m) {
      const std::size_t k = group[m];
      if (m > 0) listing += m + 1 == group.size() ? " and " : ", ";
      listing += observation(k, obs.names[k]);
      const bool name_shared = std::any_of(group.begin(), group.end(), [&](std::size_t j) {
        return j != k && equal_ignoring_case(obs.names[j], obs.names[k]);
      });
      same_name = same_name || name_shared;
      if (!name_shared) {
        options += "\n  " + std::string(LABEL_OPTION) + ' ' + shell_word(obs.names[k]);
      }
      if (renamed_by[k] != renames.size()) {
        const std::string given = label_option(renames[renamed_by[k]]);
        listing += " (labelled by " + given + ")";
        if (!name_shared) options += "  (in place of " + given + ")";
      } else if (obs.names[k].size() > max_label) {
        cut = true;
      }
    }
    if (same_name) {
      listing +=
          "; observations whose names are equal but for letter case get one label, from a"
          " --label too";
    }
  }
  std::string message = std::to_string(groups.size()) +
                        (groups.size() == 1 ? " label is" : " labels are") +
                        " taken by more than one observation";
  if (cut) {
    message += " (names longer than " + std::to_string(max_label) + " characters are cut to " +
               std::to_string(max_label) + ")";
  }
  message += ":" + listing;
  if (!options.empty()) {
    message += "\ngive these observations labels of their own (at most " +
               std::to_string(max_label) +
               " characters; of the observations that share a label, one may keep it):" + options;
  }
  return message;
}

}  // namespace

bool gets_initial_record(const observations& obs) noexcept {
  return obs.times.empty() || !(obs.times.front() <= 0.0);
}

int parse_observations(std::string_view bytes, std::string_view name, observations& out,
                       std::string& error) {
  error.clear();
  const failure fail{name, error};
  if (bytes.substr(0, BINARY_MARK.size()) == BINARY_MARK) return parse_binary(bytes, fail, out);
  return parse_text(bytes, fail, out);
}

int observations_to_hydrograph(const observations& obs,
                               std::span<const std::pair<std::string, std::string>> renames,
                               std::int32_t itmuni, hyd_data& h, std::string& error) {
  error.clear();
  const auto fail = [&](std::string what) {
    error = std::move(what);
    return records::IOSTAT_BAD_VALUE;
  };
  const std::size_t n = obs.names.size();
  if (n == 0) return fail("no observations");
  if (n > static_cast<std::size_t>(MXHYD)) {
    return fail(std::to_string(n) +
                " observations; a hydrograph file for quelbrook holds at most " +
                std::to_string(MXHYD) + " series (MXHYD)");
  }
  if (obs.values.size() != obs.times.size() * n) {
    return fail(std::to_string(obs.values.size()) + " values for " +
                std::to_string(obs.times.size()) + " times of " + std::to_string(n) +
                " observations");
  }

  constexpr auto max_label = static_cast<std::size_t>(LENLABEL);
  std::vector<std::string> labels(n);
  // For each observation, the rename that gave its label (renames.size() for none).
  std::vector<std::size_t> renamed_by(n, renames.size());
  for (std::size_t r = 0; r < renames.size(); ++r) {
    const auto& [from, to] = renames[r];
    if (to.empty()) return fail(label_option(renames[r]) + ": the label is empty");
    if (to.size() > max_label) {
      return fail(label_option(renames[r]) + ": the label is " + std::to_string(to.size()) +
                  " characters long; a label has at most " + std::to_string(max_label));
    }
    bool matched = false;
    for (std::size_t k = 0; k < n; ++k) {
      if (!equal_ignoring_case(obs.names[k], from)) continue;
      if (renamed_by[k] != renames.size()) {
        return fail(label_option(renames[r]) + ": observation " + observation(k, obs.names[k]) +
                    " already has a label from " + label_option(renames[renamed_by[k]]));
      }
      renamed_by[k] = r;
      labels[k] = to;
      matched = true;
    }
    if (!matched) {
      return fail(label_option(renames[r]) + ": no observation is named " + quoted(from));
    }
  }

  for (std::size_t k = 0; k < n; ++k) {
    if (renamed_by[k] == renames.size()) labels[k] = obs.names[k].substr(0, max_label);
    labels[k] = pad_label(labels[k]);
  }
  if (std::string shared = shared_labels(obs, renames, labels, renamed_by); !shared.empty()) {
    return fail(std::move(shared));
  }

  hyd_data out;
  out.itmuni = itmuni;
  out.labels = std::move(labels);
  if (gets_initial_record(obs)) {
    out.times.reserve(obs.times.size() + 1);
    out.values.reserve(obs.values.size() + n);
    out.times.push_back(0.0);
    out.values.assign(n, 0.0);
  }
  out.times.insert(out.times.end(), obs.times.begin(), obs.times.end());
  out.values.insert(out.values.end(), obs.values.begin(), obs.values.end());
  h = std::move(out);
  return 0;
}

}  // namespace quelbrook::hydfile
