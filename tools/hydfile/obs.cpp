//===- tools/hydfile/obs.cpp - Continuous observation output --------------===//
//
// Reads the CSV and the binary form of the groundwater model's continuous
// observation output through the record layer, one time record at a time,
// and turns the observations into a hydrograph. Every count read from a
// binary file is checked against the bytes that follow it before anything is
// sized by it, so a damaged count gives an error, never a large allocation.
// Errors name the file (and for a CSV file the line), like a compiler's.
//
#include "tools/hydfile/obs.h"

#include "tools/hydfile/csv_text.h"

#include "records/status.h"
#include "util/capacities.h"
#include "util/strings.h"

#include <algorithm>
#include <array>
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
using records::bin_field;

constexpr std::string_view BINARY_MARK = "cont ";  ///< how a binary file starts
constexpr std::size_t TEXT_HEADER_BYTES = 100;
constexpr std::size_t PRECISION_AT = 5;  ///< characters 6-11: single or double
constexpr std::size_t PRECISION_BYTES = 6;
constexpr std::size_t NAME_LENGTH_AT = 11;  ///< characters 12-100: the name length as text
constexpr std::size_t REAL4 = 4;
constexpr std::size_t REAL8 = 8;
constexpr std::size_t NAME_PIECE = 4096;  ///< bytes of a name read at a time

constexpr std::string_view HEADER_FORM = "\"time,NAME,...\"";
constexpr std::string_view LABEL_OPTION = "--label";

// The records of a binary file, as a failure names them.
constexpr std::string_view HEADER_RECORD = "text header";
constexpr std::string_view COUNT_RECORD = "observation count";
constexpr std::string_view NAMES_RECORD = "names";

/// The little-endian real of `real_bytes` bytes at `from`, a 4-byte one
/// widened exactly.
double real_at(const char* from, std::size_t real_bytes) noexcept {
  if (real_bytes == REAL4) {
    float f = 0.0F;
    std::memcpy(&f, from, REAL4);
    return f;
  }
  double d = 0.0;
  std::memcpy(&d, from, REAL8);
  return d;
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
std::string shared_labels(std::span<const std::string> names,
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
      listing += observation(k, names[k]);
      const bool name_shared = std::any_of(group.begin(), group.end(), [&](std::size_t j) {
        return j != k && equal_ignoring_case(names[j], names[k]);
      });
      same_name = same_name || name_shared;
      if (!name_shared) {
        options += "\n  " + std::string(LABEL_OPTION) + ' ' + shell_word(names[k]);
      }
      if (renamed_by[k] != renames.size()) {
        const std::string given = label_option(renames[renamed_by[k]]);
        listing += " (labelled by " + given + ")";
        if (!name_shared) options += "  (in place of " + given + ")";
      } else if (names[k].size() > max_label) {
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

observation_reader::observation_reader() = default;
observation_reader::~observation_reader() = default;

int observation_reader::open(std::string_view path, std::string& error) {
  error.clear();
  failure_ = {};
  // Opened for binary reading (a regular file mapped); a CSV file is handed
  // to the text layer once its first bytes have told its form.
  if (const int st = bin_.open(path); st != records::IOSTAT_OK) {
    error = bin_.name() + ": cannot open: " + bin_.detail();
    failure_ = {bin_.name(), {}, "cannot open: " + bin_.detail(), error};
    return st;
  }
  return start(error);
}

int observation_reader::open_memory(std::string_view bytes, std::string_view name,
                                    std::string& error) {
  error.clear();
  failure_ = {};
  bin_.open_memory(bytes, name);
  return start(error);
}

int observation_reader::start(std::string& error) {
  name_ = bin_.name();
  names_.clear();
  records_ = 0;
  std::array<char, BINARY_MARK.size()> mark{};
  std::size_t got = 0;
  if (const int st = bin_.peek(0, std::as_writable_bytes(std::span(mark)), got);
      st != records::IOSTAT_OK) {
    return read_failure(bin_, st, error);
  }
  binary_ = std::string_view(mark.data(), got) == BINARY_MARK;
  if (binary_) return start_binary(error);
  text_.take_over(bin_);
  return start_text(error);
}

int observation_reader::read_failure(const records::input_file& file, int status,
                                     std::string& error, std::size_t line) {
  const failure fail{name_, error, &failure_};
  const std::string why =
      file.detail().empty() ? std::string(records::describe_status(status)) : file.detail();
  if (line > 0) {
    (void)fail.at(line, "cannot be read: " + why);
  } else {
    (void)fail.because("cannot be read: " + why);
  }
  return status;
}

int observation_reader::start_binary(std::string& error) {
  const failure fail{name_, error, &failure_};
  std::array<char, TEXT_HEADER_BYTES> header_bytes{};
  const auto cut = [](int st) { return st == records::IOSTAT_END || st == records::IOSTAT_SHORT; };
  int st = bin_.read_raw({bin_field::text(header_bytes)});
  if (cut(st)) {
    return fail.in(HEADER_RECORD, "the file ends inside the " + std::to_string(TEXT_HEADER_BYTES) +
                                      "-byte text header (it holds " +
                                      std::to_string(bin_.position()) + " bytes)");
  }
  if (st != records::IOSTAT_OK) return read_failure(bin_, st, error);
  const std::string_view header(header_bytes.data(), header_bytes.size());
  const std::string_view precision = header.substr(PRECISION_AT, PRECISION_BYTES);
  if (equal_ignoring_case(precision, "single")) {
    real_bytes_ = REAL4;
  } else if (equal_ignoring_case(precision, "double")) {
    real_bytes_ = REAL8;
  } else {
    return fail.in(HEADER_RECORD, "text header: characters 6-11 are " + quoted(precision) +
                                      ", expected the precision single or double");
  }
  const std::string_view length_text = trim(header.substr(NAME_LENGTH_AT));
  std::int32_t name_length = 0;
  const char* length_end = length_text.data() + length_text.size();
  const auto [ptr, ec] = std::from_chars(length_text.data(), length_end, name_length);
  if (length_text.empty() || ec != std::errc{} || ptr != length_end || name_length <= 0) {
    return fail.in(HEADER_RECORD, "text header: characters 12-100 hold " + quoted(length_text) +
                                      ", expected the name length, a whole number above 0");
  }

  std::int32_t count = 0;
  st = bin_.read_raw({bin_field::i4(count)});
  if (cut(st)) {
    return fail.in(COUNT_RECORD,
                   "the file ends inside the observation count (4 bytes at byte offset " +
                       std::to_string(TEXT_HEADER_BYTES) + ")");
  }
  if (st != records::IOSTAT_OK) return read_failure(bin_, st, error);
  if (count == 0) return fail.in(COUNT_RECORD, "no observations: the observation count is 0");
  if (count < 0) {
    return fail.in(COUNT_RECORD,
                   "the observation count is " + std::to_string(count) + ", expected 1 or more");
  }

  // Checked by division, so that no product of two counts from the file can
  // overflow before the file has shown it holds that many bytes: against its
  // size where it has one, else (a pipe) by reading the names one by one.
  const auto n = static_cast<std::size_t>(count);
  const auto length = static_cast<std::size_t>(name_length);
  const std::uint64_t names_at = bin_.position();
  const auto names_cut = [&](std::uint64_t follow) {
    return fail.in(NAMES_RECORD, "the file ends inside the names: " + std::to_string(n) +
                                     " names of " + std::to_string(length) + " characters need " +
                                     std::to_string(static_cast<std::uint64_t>(n) * length) +
                                     " bytes, " + std::to_string(follow) + " follow the count");
  };
  std::uint64_t size = 0;
  if (bin_.size_now(size) && size >= names_at) {
    if ((size - names_at) / length < n) return names_cut(size - names_at);
    names_.reserve(n);
  }
  // A name is read in pieces, so that the memory it takes grows with the
  // bytes the file holds, not with the length its header gives (which a
  // pipe's size cannot be checked against first).
  std::array<char, NAME_PIECE> piece{};
  std::string name;
  for (std::size_t k = 0; k < n; ++k) {
    name.clear();
    for (std::size_t left = length; left > 0;) {
      const std::size_t take = std::min(left, piece.size());
      st = bin_.read_raw({bin_field::text(std::span(piece).first(take))});
      // Cut off: every byte after the count has been read.
      if (cut(st)) return names_cut(bin_.position() - names_at);
      if (st != records::IOSTAT_OK) return read_failure(bin_, st, error);
      name.append(piece.data(), take);
      left -= take;
    }
    names_.emplace_back(util::significant0(name));
  }
  // n is below 2^31 and bounded by the bytes of the names, so this does not overflow.
  room_.resize((1 + n) * real_bytes_);
  return 0;
}

int observation_reader::next_binary(double& time, std::vector<double>& values, std::string& error) {
  const failure fail{name_, error, &failure_};
  const std::uint64_t at = bin_.position();
  const std::byte* data = nullptr;
  const int st = bin_.read_raw_in_place(room_, data);
  if (st == records::IOSTAT_END) return st;
  if (st == records::IOSTAT_SHORT) {
    return fail.in("time record " + std::to_string(records_ + 1),
                   "time record " + std::to_string(records_ + 1) + " is cut: it holds " +
                       std::to_string(bin_.position() - at) + " of its " +
                       std::to_string(room_.size()) + " bytes");
  }
  if (st != records::IOSTAT_OK) return read_failure(bin_, st, error);
  ++records_;
  const auto* bytes = reinterpret_cast<const char*>(data);
  time = real_at(bytes, real_bytes_);
  values.resize(names_.size());
  for (std::size_t k = 0; k < values.size(); ++k) {
    values[k] = real_at(bytes + (1 + k) * real_bytes_, real_bytes_);
  }
  return 0;
}

int observation_reader::start_text(std::string& error) {
  const failure fail{name_, error, &failure_};
  std::string_view line;
  int st = 0;
  while ((st = text_.read_record(line)) == records::IOSTAT_OK) {
    if (trim(line).empty()) continue;
    const auto line_no = static_cast<std::size_t>(text_.record_number());
    split_fields(line, fields_);
    if (!equal_ignoring_case(fields_.front(), TIME_COLUMN)) {
      return fail.at(line_no, "expected the header line " + std::string(HEADER_FORM) + ", found " +
                                  quoted(line));
    }
    if (fields_.size() == 1) {
      return fail.at(line_no, "no observations: the header line has no name after \"time\"");
    }
    for (std::size_t k = 1; k < fields_.size(); ++k) {
      if (fields_[k].empty()) {
        return fail.at(line_no, "column " + std::to_string(k + 1) + ": the name is empty");
      }
      names_.emplace_back(fields_[k]);
    }
    return 0;
  }
  const auto last = static_cast<std::size_t>(text_.record_number());
  if (st != records::IOSTAT_END) return read_failure(text_, st, error, last + 1);
  if (last == 0) {
    return fail.at(1, "the file is empty; expected the header line " + std::string(HEADER_FORM));
  }
  // The number of the file's last line, blank ones included.
  return fail.at(last,
                 "no header line " + std::string(HEADER_FORM) + " before the end of the file");
}

int observation_reader::next_text(double& time, std::vector<double>& values, std::string& error) {
  const failure fail{name_, error, &failure_};
  std::string_view line;
  int st = 0;
  while ((st = text_.read_record(line)) == records::IOSTAT_OK) {
    if (trim(line).empty()) continue;
    const auto line_no = static_cast<std::size_t>(text_.record_number());
    split_fields(line, fields_);
    const std::size_t n = names_.size();
    if (fields_.size() != n + 1) {
      return fail.at(line_no, std::to_string(fields_.size()) + " fields, expected " +
                                  std::to_string(n + 1) + " (the time and " + std::to_string(n) +
                                  " values, one per name)");
    }
    values.clear();
    for (std::size_t k = 0; k < fields_.size(); ++k) {
      double value = 0;
      parse_number(fields_[k], value, why_);
      if (!why_.empty()) return fail.at(line_no, "column " + std::to_string(k + 1) + ": " + why_);
      if (k == 0) {
        time = value;
      } else {
        values.push_back(value);
      }
    }
    ++records_;
    return 0;
  }
  if (st == records::IOSTAT_END) return st;
  return read_failure(text_, st, error, static_cast<std::size_t>(text_.record_number()) + 1);
}

int observation_reader::next(double& time, std::vector<double>& values, std::string& error) {
  error.clear();
  failure_ = {};
  return binary_ ? next_binary(time, values, error) : next_text(time, values, error);
}

namespace {

/// Reads the rest of the file that `in` has opened into `out`.
int read_rest(observation_reader& in, observations& out, std::string& error) {
  observations obs;
  obs.names = in.names();
  double time = 0;
  std::vector<double> values;
  int st = 0;
  while ((st = in.next(time, values, error)) == 0) {
    obs.times.push_back(time);
    obs.values.insert(obs.values.end(), values.begin(), values.end());
  }
  if (st != records::IOSTAT_END) return st;
  out = std::move(obs);
  return 0;
}

}  // namespace

int parse_observations(std::string_view bytes, std::string_view name, observations& out,
                       std::string& error) {
  observation_reader in;
  if (const int st = in.open_memory(bytes, name, error); st != 0) return st;
  return read_rest(in, out, error);
}

int read_observations(std::string_view path, observations& out, file_failure& failure) {
  observation_reader in;
  std::string error;
  int st = in.open(path, error);
  if (st == 0) st = read_rest(in, out, error);
  failure = st == 0 ? file_failure{} : in.last_failure();
  // A failure the reader gave no parts for is told whole.
  if (st != 0 && failure.message.empty()) failure = {std::string(path), {}, error, error};
  return st;
}

bool gets_initial_record(std::optional<double> first_time) noexcept {
  return !first_time || !(*first_time <= 0.0);
}

bool gets_initial_record(const observations& obs) noexcept {
  return gets_initial_record(obs.times.empty() ? std::nullopt
                                               : std::optional<double>(obs.times.front()));
}

int observation_labels(std::span<const std::string> names,
                       std::span<const std::pair<std::string, std::string>> renames,
                       std::vector<std::string>& labels, std::string& error) {
  error.clear();
  const auto fail = [&](std::string what) {
    error = std::move(what);
    return records::IOSTAT_BAD_VALUE;
  };
  const std::size_t n = names.size();
  if (n == 0) return fail("no observations");
  if (n > static_cast<std::size_t>(MXHYD)) {
    return fail(std::to_string(n) +
                " observations; a hydrograph file for quelbrook holds at most " +
                std::to_string(MXHYD) + " series (MXHYD)");
  }

  constexpr auto max_label = static_cast<std::size_t>(LENLABEL);
  std::vector<std::string> out(n);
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
      if (!equal_ignoring_case(names[k], from)) continue;
      if (renamed_by[k] != renames.size()) {
        return fail(label_option(renames[r]) + ": observation " + observation(k, names[k]) +
                    " already has a label from " + label_option(renames[renamed_by[k]]));
      }
      renamed_by[k] = r;
      out[k] = to;
      matched = true;
    }
    if (!matched) {
      return fail(label_option(renames[r]) + ": no observation is named " + quoted(from));
    }
  }

  for (std::size_t k = 0; k < n; ++k) {
    if (renamed_by[k] == renames.size()) out[k] = names[k].substr(0, max_label);
    out[k] = pad_label(out[k]);
  }
  if (std::string shared = shared_labels(names, renames, out, renamed_by); !shared.empty()) {
    return fail(std::move(shared));
  }
  labels = std::move(out);
  return 0;
}

int observations_to_hydrograph(const observations& obs,
                               std::span<const std::pair<std::string, std::string>> renames,
                               std::int32_t itmuni, hyd_data& h, std::string& error) {
  std::vector<std::string> labels;
  if (const int st = observation_labels(obs.names, renames, labels, error); st != 0) return st;
  const std::size_t n = obs.names.size();
  if (obs.values.size() != obs.times.size() * n) {
    error = std::to_string(obs.values.size()) + " values for " + std::to_string(obs.times.size()) +
            " times of " + std::to_string(n) + " observations";
    return records::IOSTAT_BAD_VALUE;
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

int convert_observations(records::run_context& ctx, std::string_view obs_path,
                         std::string_view out_path,
                         std::span<const std::pair<std::string, std::string>> renames,
                         std::int32_t itmuni, std::optional<double>& first_time,
                         std::string& error) {
  first_time.reset();
  observation_reader in;
  if (const int st = in.open(obs_path, error); st != 0) return st;
  std::vector<std::string> labels;
  if (const int st = observation_labels(in.names(), renames, labels, error); st != 0) return st;
  hydlayout::writer out(ctx);
  int st = out.open(out_path);
  if (st == 0) st = out.header(itmuni, labels);
  if (st != 0) {
    error = out.error();
    return st;
  }
  double time = 0;
  std::vector<double> values;
  int got = in.next(time, values, error);
  if (got == 0) first_time = time;
  if (gets_initial_record(first_time)) {
    st = out.step(0.0, std::vector<double>(labels.size(), 0.0));
  }
  for (; got == 0 && st == 0; got = in.next(time, values, error)) st = out.step(time, values);
  if (st == 0 && got != records::IOSTAT_END) return got;
  if (st == 0) st = out.commit();
  if (st != 0) error = out.error();
  return st;
}

}  // namespace quelbrook::hydfile
