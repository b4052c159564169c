//===- hydlayout/layout.cpp - The layouts of a hydrograph file ------------===//
//
// The reader tells the layout from the first bytes of the file before it
// reads anything: "TIME" at bytes 8-11 without a valid first record means an
// unframed file; the count's sign, and in a framed file the length of the
// first step record, give the size of the values. Steps of an unframed file
// are passed over by position alone. Values of 4 bytes are widened to 8 as
// they are handed out, so a caller always sees 8-byte reals.
//
#include "hydlayout/layout.h"

#include "records/diagnostics.h"
#include "records/status.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace quelbrook::hydlayout {

static_assert(std::endian::native == std::endian::little, "hydrograph files are little-endian");
static_assert(sizeof(float) == 4 && std::numeric_limits<float>::is_iec559);

namespace {

using records::bin_field;
using records::bin_out_field;

constexpr std::size_t LENGTH_BYTES = 4;  ///< each length field of a framed record
constexpr std::size_t REAL8 = 8;
constexpr std::size_t REAL4 = 4;
/// Above this many bytes a directory or step is checked against what is left
/// in the file before room is made for it, so that a count far beyond the
/// file costs no memory.
constexpr std::uint64_t PRECHECK_BYTES = std::uint64_t{1} << 20;

std::uint32_t u32_of(const std::byte* p) noexcept {
  std::uint32_t v = 0;
  std::memcpy(&v, p, sizeof v);
  return v;
}

std::int32_t time_lead() noexcept {
  std::int32_t v = 0;
  std::memcpy(&v, TIME_LEAD.data(), sizeof v);
  return v;
}

std::string part_name(part where, std::int64_t step) {
  switch (where) {
    case part::header:
      return "header";
    case part::directory:
      return "directory";
    case part::step:
      return "step record " + std::to_string(step);
  }
  return {};
}

/// Bytes at the start of a file looked at to tell that it is text.
constexpr std::size_t TEXT_LOOK = 256;
/// Characters of a text file's first line shown in a message.
constexpr std::size_t LINE_SHOWN = 60;

/// The first line of `bytes`, the start of a file, when they are plainly
/// text (characters, blanks, tabs and line ends; no NUL or other control
/// byte, which every hydrograph file has in its header); nothing otherwise.
std::optional<std::string_view> first_text_line(std::string_view bytes) noexcept {
  if (bytes.empty()) return std::nullopt;
  for (const char c : bytes) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 && c != '\t' && c != '\r' && c != '\n') return std::nullopt;
    if (u == 0x7F) return std::nullopt;
  }
  constexpr std::string_view BOM = "\xEF\xBB\xBF";
  if (bytes.starts_with(BOM)) bytes.remove_prefix(BOM.size());
  return bytes.substr(0, bytes.find_first_of("\r\n"));
}

/// Widens n 4-byte reals at `from` into 8-byte reals at `to`, exactly.
void widen(const std::byte* from, std::byte* to, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i) {
    float f = 0.0F;
    std::memcpy(&f, from + i * REAL4, REAL4);
    const double d = f;
    std::memcpy(to + i * REAL8, &d, REAL8);
  }
}

}  // namespace

std::string layout_fault(const layout& l, std::size_t series) {
  if (l.value_bytes != static_cast<int>(REAL8) && l.value_bytes != static_cast<int>(REAL4)) {
    return "values of " + std::to_string(l.value_bytes) + " bytes; 8 or 4 are written";
  }
  if (l.value_bytes == static_cast<int>(REAL4) && l.count_negative) {
    return "a count written as -N stands for 8-byte values, not 4";
  }
  if (l.frame == framing::unframed && l.value_bytes == static_cast<int>(REAL8) &&
      (!l.count_negative || series == 0)) {
    return "an unframed file with 8-byte values needs its count written as -N, and a count of 0 "
           "cannot be";
  }
  return {};
}

std::string describe(const layout& l, std::int32_t count) {
  std::string s = l.frame == framing::framed ? "framed" : "unframed";
  s += ", " + std::to_string(l.value_bytes) + "-byte values, count ";
  s += l.count_negative ? "written as " + std::to_string(count) : std::to_string(count);
  return s;
}

reader::reader(records::run_context& ctx) : in_(ctx) {}
reader::~reader() = default;

int reader::open(std::string_view path) {
  error_.clear();
  reason_.clear();
  failed_record_.clear();
  failed_step_ = 0;
  if (const int st = in_.open(path); st != records::IOSTAT_OK) {
    reason_ = in_.detail();
    error_ = in_.name() + ": cannot open: " + reason_;
    return st;
  }
  return detect();
}

int reader::open_memory(std::string_view bytes, std::string_view name) {
  error_.clear();
  reason_.clear();
  failed_record_.clear();
  failed_step_ = 0;
  in_.open_memory(bytes, name);
  return detect();
}

int reader::detect() {
  layout_ = layout{};
  count_ = itmuni_ = lead_ = 0;
  steps_ = surplus_ = 0;
  text_line_.reset();
  std::array<std::byte, HEADER_BYTES + LEAD_BYTES> head{};
  std::size_t got = 0;
  if (const int st = in_.peek(0, head, got); st != records::IOSTAT_OK) {
    return fail(st, part::header, in_.detail());
  }
  // Whether the file is text is told from what of its start is at hand (a
  // pipe is looked into only as far as its buffer reaches).
  std::array<char, TEXT_LOOK> start{};
  std::size_t seen = 0;
  if (in_.peek(0, std::as_writable_bytes(std::span(start)), seen) == records::IOSTAT_OK) {
    if (const auto line = first_text_line(std::string_view(start.data(), seen))) {
      text_line_ = std::string(*line);
    }
  }
  if (got == head.size() &&
      std::memcmp(head.data() + HEADER_BYTES, TIME_LEAD.data(), TIME_LEAD.size()) == 0) {
    // A framed file whose first record is L bytes long has L again after them.
    const std::uint32_t length = u32_of(head.data());
    std::array<std::byte, LENGTH_BYTES> trailing{};
    if (const int st = in_.peek(LENGTH_BYTES + std::uint64_t{length}, trailing, got);
        st != records::IOSTAT_OK) {
      return fail(st, part::header, in_.detail());
    }
    const bool framed = got == trailing.size() && u32_of(trailing.data()) == length;
    if (!framed) layout_.frame = framing::unframed;
  }
  return records::IOSTAT_OK;
}

std::int64_t reader::unequal_lengths() const noexcept { return in_.unequal_lengths(); }

std::uint64_t reader::offset() const noexcept { return in_.position(); }

int reader::fail(int status, part where, std::string_view what) {
  failed_step_ = where == part::step ? steps_ + 1 : 0;
  failed_record_ = part_name(where, steps_ + 1);
  if (text_line_ && where != part::step && status != records::IOSTAT_IO) {
    // A text file given for a hydrograph file: its header and directory make
    // no sense, and what they announce says nothing to the reader.
    reason_ = "not a hydrograph file but a text file, whose first line is " +
              (text_line_->empty() ? std::string("empty")
                                   : records::quote_text(*text_line_, LINE_SHOWN)) +
              "; a hydrograph file is the binary file of step records that the groundwater "
              "model writes (or quelbrook-hyd from-csv makes from a CSV table)";
    error_ = in_.name() + ": " + reason_;
    return status;
  }
  error_ = in_.name() + ": " + part_name(where, steps_ + 1);
  if (!what.empty()) {
    error_ += ": ";
    error_ += what;
  }
  reason_.assign(what);
  return status;
}

int reader::read_fields(std::initializer_list<bin_field> fields, part where, std::uint64_t holds) {
  const std::uint64_t at = in_.position();
  const int st = layout_.frame == framing::framed ? in_.read(fields) : in_.read_raw(fields);
  if (st == records::IOSTAT_OK) {
    if (layout_.frame == framing::framed && in_.last_length() > holds) ++surplus_;
    return st;
  }
  if (where == part::step && st == records::IOSTAT_END) return st;
  std::string what = st == records::IOSTAT_END ? std::string("the file ends before it")
                                               : std::string(in_.detail());
  what += " (at byte offset " + std::to_string(at) + ")";
  // A header or directory that is missing makes the file too short.
  return fail(st == records::IOSTAT_END ? records::IOSTAT_SHORT : st, where, what);
}

int reader::read_header() {
  const int st =
      read_fields({bin_field::i4(count_), bin_field::i4(itmuni_)}, part::header, HEADER_BYTES);
  if (st != records::IOSTAT_OK) return st;
  layout_.count_negative = count_ < 0;
  if (count_ < 0) {
    layout_.value_bytes = REAL8;
  } else if (layout_.frame == framing::unframed) {
    layout_.value_bytes = REAL4;
  } else {
    // A framed file whose first step record holds exactly a time and N values
    // of 4 bytes has 4-byte values.
    std::array<std::byte, LENGTH_BYTES> length{};
    std::size_t got = 0;
    const std::uint64_t dir_at = in_.position();
    if (in_.peek(dir_at, length, got) == records::IOSTAT_OK && got == length.size()) {
      const std::uint64_t step_at = dir_at + 2 * LENGTH_BYTES + u32_of(length.data());
      if (in_.peek(step_at, length, got) == records::IOSTAT_OK && got == length.size() &&
          u32_of(length.data()) == REAL4 * (1 + static_cast<std::uint64_t>(count_))) {
        layout_.value_bytes = REAL4;
      }
    }
  }
  return st;
}

int reader::read_directory(std::span<char> labels) {
  // Labels left unread are no surplus: the record holds every label.
  const std::uint64_t holds = LEAD_BYTES + static_cast<std::uint64_t>(series()) * LABEL_BYTES;
  return read_fields({bin_field::i4(lead_), bin_field::text(labels)}, part::directory, holds);
}

int reader::read_directory(std::string& labels) {
  labels.clear();
  const std::uint64_t want = static_cast<std::uint64_t>(series()) * LABEL_BYTES;
  std::uint64_t size = 0;
  const std::uint64_t at = in_.position();
  if (want > PRECHECK_BYTES && in_.size_now(size) && size >= at && want > size - at) {
    return fail(records::IOSTAT_SHORT, part::directory,
                std::to_string(series()) + " labels need " + std::to_string(want) +
                    " bytes, only " + std::to_string(size - at) +
                    " are left in the file (at byte offset " + std::to_string(at) + ")");
  }
  labels.resize(static_cast<std::size_t>(want));
  const int st = read_directory(std::span<char>(labels));
  if (st != records::IOSTAT_OK) labels.clear();
  return st;
}

int reader::skip_steps(std::int64_t n, double& last_time) {
  if (n <= 0) return records::IOSTAT_OK;
  const std::size_t tbytes = static_cast<std::size_t>(layout_.value_bytes);
  std::array<std::byte, REAL8> t{};
  const auto take_time = [&] {
    if (tbytes == REAL8) {
      std::memcpy(&last_time, t.data(), REAL8);
    } else {
      widen(t.data(), reinterpret_cast<std::byte*>(&last_time), 1);
    }
  };
  const bin_field time_field = bin_field::raw(std::span(t).first(tbytes));
  if (layout_.frame == framing::framed) {
    // Only the time is read; a step record that holds no more than its time
    // and values has no surplus. The records that lie whole in the window
    // are passed over together, within one guard; one across the window's
    // end, or one that is not whole, goes the one-record way.
    const std::uint64_t holds = step_bytes(layout_, series());
    const std::span<std::byte> time_room = std::span(t).first(tbytes);
    const auto copy_time = [](const std::byte* data, const void* arg) noexcept {
      const auto& to = *static_cast<const std::span<std::byte>*>(arg);
      std::memcpy(to.data(), data, to.size());
    };
    for (std::int64_t i = 0; i < n;) {
      records::binary_in::record_run run;
      const std::uint64_t at = in_.position();
      int st = in_.visit_run_in_place(tbytes, static_cast<std::size_t>(n - i), holds, copy_time,
                                      &time_room, run);
      if (st == records::IOSTAT_OK && run.visited > 0) {
        surplus_ += static_cast<std::int64_t>(run.longer);
        steps_ += static_cast<std::int64_t>(run.visited);
        i += static_cast<std::int64_t>(run.visited);
        take_time();
        continue;
      }
      if (st != records::IOSTAT_OK) return step_read(st, at);
      st = read_fields({time_field}, part::step, holds);
      if (st != records::IOSTAT_OK) {
        if (st == records::IOSTAT_END) (void)fail(st, part::step, "the file ends before it");
        return st;
      }
      take_time();
      ++steps_;
      ++i;
    }
    return records::IOSTAT_OK;
  }
  // Unframed: every step has the same size, so only the last one is read.
  const std::uint64_t size = step_bytes(layout_, series());
  const std::uint64_t at = in_.position();
  int st = in_.skip_raw(static_cast<std::uint64_t>(n - 1) * size);
  if (st == records::IOSTAT_OK) st = in_.read_raw({time_field});
  if (st == records::IOSTAT_OK) st = in_.skip_raw(size - tbytes);
  if (st != records::IOSTAT_OK) {
    reason_ = "the file ends inside the " + std::to_string(n) +
              " step records passed over from byte offset " + std::to_string(at) + " (" +
              std::to_string(size) + " bytes each)";
    error_ = in_.name() + ": " + reason_;
    // The first of them that the file does not hold whole.
    std::uint64_t file_size = 0;
    std::int64_t whole = n - 1;
    if (in_.size_now(file_size) && file_size >= at && size > 0) {
      whole = static_cast<std::int64_t>(
          std::min<std::uint64_t>((file_size - at) / size, static_cast<std::uint64_t>(n - 1)));
    }
    failed_step_ = steps_ + whole + 1;
    failed_record_ = part_name(part::step, failed_step_);
    return st;
  }
  take_time();
  steps_ += n;
  return records::IOSTAT_OK;
}

int reader::next_step(std::span<std::byte> room, const std::byte*& data) {
  data = nullptr;
  const std::size_t n = static_cast<std::size_t>(series());
  const std::size_t need = REAL8 * (1 + n);
  const std::uint64_t at = in_.position();
  int st = records::IOSTAT_OK;
  const std::byte* got = nullptr;
  const bool framed = layout_.frame == framing::framed;
  if (layout_.value_bytes == static_cast<int>(REAL8)) {
    st = framed ? in_.read_in_place(room.first(need), got)
                : in_.read_raw_in_place(room.first(need), got);
  } else {
    narrow_.resize(REAL4 * (1 + n));
    st = framed ? in_.read_in_place(narrow_, got) : in_.read_raw_in_place(narrow_, got);
    if (st == records::IOSTAT_OK) {
      widen(got, room.data(), 1 + n);
      got = room.data();
    }
  }
  if (st == records::IOSTAT_OK) data = got;
  return step_read(st, at);
}

int reader::next_step_visit(std::span<std::byte> room, records::binary_in::record_visit visit,
                            const void* arg) {
  const std::size_t n = static_cast<std::size_t>(series());
  const std::size_t need = REAL8 * (1 + n);
  const std::uint64_t at = in_.position();
  int st = records::IOSTAT_OK;
  const bool framed = layout_.frame == framing::framed;
  if (layout_.value_bytes == static_cast<int>(REAL8)) {
    st = framed ? in_.visit_in_place(room.first(need), visit, arg)
                : in_.visit_raw_in_place(room.first(need), visit, arg);
  } else {
    // 4-byte values are widened into the room first, and visited there.
    const std::byte* got = nullptr;
    narrow_.resize(REAL4 * (1 + n));
    st = framed ? in_.read_in_place(narrow_, got) : in_.read_raw_in_place(narrow_, got);
    if (st == records::IOSTAT_OK) {
      widen(got, room.data(), 1 + n);
      visit(room.data(), arg);
    }
  }
  return step_read(st, at);
}

int reader::next_steps_visit(std::span<std::byte> room, std::int64_t max,
                             records::binary_in::record_visit visit, const void* arg,
                             std::int64_t& got) {
  got = 0;
  if (max <= 0) return records::IOSTAT_OK;
  if (layout_.value_bytes == static_cast<int>(REAL8)) {
    const std::size_t need = REAL8 * (1 + static_cast<std::size_t>(series()));
    const auto most = static_cast<std::size_t>(max);
    const std::uint64_t at = in_.position();
    std::size_t visited = 0;
    int st = records::IOSTAT_OK;
    if (layout_.frame == framing::framed) {
      records::binary_in::record_run run;
      st = in_.visit_run_in_place(need, most, step_bytes(layout_, series()), visit, arg, run);
      visited = run.visited;
      surplus_ += static_cast<std::int64_t>(run.longer);
    } else {
      st = in_.visit_raw_run_in_place(need, most, visit, arg, visited);
    }
    if (st != records::IOSTAT_OK) return step_read(st, at);
    steps_ += static_cast<std::int64_t>(visited);
    got = static_cast<std::int64_t>(visited);
    if (visited > 0) return st;
  }
  const int st = next_step_visit(room, visit, arg);
  if (st == records::IOSTAT_OK) got = 1;
  return st;
}

int reader::step_read(int status, std::uint64_t at) {
  if (status == records::IOSTAT_OK) {
    const bool framed = layout_.frame == framing::framed;
    if (framed && in_.last_length() > step_bytes(layout_, series())) ++surplus_;
    ++steps_;
    return status;
  }
  if (status == records::IOSTAT_END) return status;
  return fail(status, part::step, in_.detail() + " (at byte offset " + std::to_string(at) + ")");
}

int reader::next_step(double& time, std::vector<double>& values) {
  const auto n = static_cast<std::uint64_t>(series());
  const std::uint64_t need =
      step_bytes(layout_, series()) + (layout_.frame == framing::framed ? 2 * LENGTH_BYTES : 0);
  std::uint64_t size = 0;
  const std::uint64_t at = in_.position();
  if (need > PRECHECK_BYTES && in_.size_now(size) && size >= at && size - at < need) {
    // Too few bytes left for the step: say so without making room for it.
    if (size == at) return records::IOSTAT_END;
    return fail(records::IOSTAT_SHORT, part::step,
                "cut off: " + std::to_string(size - at) + " bytes are left in the file, " +
                    std::to_string(need) + " needed (at byte offset " + std::to_string(at) + ")");
  }
  std::vector<std::byte> room(REAL8 * (1 + n));
  const std::byte* data = nullptr;
  const int st = next_step(room, data);
  if (st != records::IOSTAT_OK) return st;
  std::memcpy(&time, data, REAL8);
  values.resize(n);
  if (n > 0) std::memcpy(values.data(), data + REAL8, REAL8 * n);
  return st;
}

writer::writer(records::run_context& ctx) : out_(ctx) {}
writer::~writer() = default;

int writer::fail(int status, std::string_view what) {
  error_ =
      out_.name() + ": " + std::string(what) + ": " + std::string(records::describe_status(status));
  if (!out_.detail().empty()) error_ += ": " + out_.detail();
  return status;
}

int writer::open(std::string_view path, const layout& l) {
  error_.clear();
  layout_ = l;
  series_ = 0;
  if (const int st = out_.open(path, records::open_mode::atomic); st != records::IOSTAT_OK) {
    return fail(st, "cannot be written");
  }
  return records::IOSTAT_OK;
}

int writer::header(std::int32_t itmuni, std::span<const std::string> labels,
                   std::optional<std::int32_t> lead) {
  if (labels.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    error_ = out_.name() + ": too many series for the 4-byte series count";
    return records::IOSTAT_BAD_VALUE;
  }
  if (const std::string fault = layout_fault(layout_, labels.size()); !fault.empty()) {
    error_ = out_.name() + ": not written: " + fault;
    return records::IOSTAT_BAD_VALUE;
  }
  std::string directory;
  directory.reserve(labels.size() * LABEL_BYTES);
  for (std::size_t k = 0; k < labels.size(); ++k) {
    if (labels[k].size() != LABEL_BYTES) {
      error_ = out_.name() + ": label " + std::to_string(k + 1) + " is " +
               std::to_string(labels[k].size()) + " characters long, not " +
               std::to_string(LABEL_BYTES);
      return records::IOSTAT_BAD_VALUE;
    }
    directory += labels[k];
  }
  series_ = labels.size();
  const auto n = static_cast<std::int32_t>(series_);
  const std::int32_t count = layout_.count_negative ? -n : n;
  // An unframed file is told by "TIME" after its header, so it always gets it.
  const std::int32_t first = layout_.frame == framing::unframed ? time_lead() : lead.value_or(0);
  const bool framed = layout_.frame == framing::framed;
  const auto put = [&](std::initializer_list<bin_out_field> f) {
    return framed ? out_.write(f) : out_.write_raw(f);
  };
  int st = put({bin_out_field::i4(count), bin_out_field::i4(itmuni)});
  if (st == records::IOSTAT_OK)
    st = put({bin_out_field::i4(first), bin_out_field::text(directory)});
  return st == records::IOSTAT_OK ? st : fail(st, "cannot be written");
}

int writer::step(double time, std::span<const double> values) {
  if (values.size() != series_) {
    error_ = out_.name() + ": " + std::to_string(values.size()) + " values for " +
             std::to_string(series_) + " series";
    return records::IOSTAT_BAD_VALUE;
  }
  const bool framed = layout_.frame == framing::framed;
  int st = records::IOSTAT_OK;
  if (layout_.value_bytes == static_cast<int>(REAL8)) {
    const std::initializer_list<bin_out_field> f{bin_out_field::r8(time),
                                                 bin_out_field::r8s(values)};
    st = framed ? out_.write(f) : out_.write_raw(f);
  } else {
    row_.resize(REAL4 * (1 + values.size()));
    const auto narrow = [&](std::size_t i, double v) {
      const auto f = static_cast<float>(v);
      std::memcpy(row_.data() + i * REAL4, &f, REAL4);
    };
    narrow(0, time);
    for (std::size_t k = 0; k < values.size(); ++k) narrow(k + 1, values[k]);
    const std::string_view bytes(reinterpret_cast<const char*>(row_.data()), row_.size());
    st = framed ? out_.write({bin_out_field::text(bytes)})
                : out_.write_raw({bin_out_field::text(bytes)});
  }
  return st == records::IOSTAT_OK ? st : fail(st, "cannot be written");
}

int writer::commit() {
  const int st = out_.close();
  return st == records::IOSTAT_OK ? st : fail(st, "cannot be written");
}

}  // namespace quelbrook::hydlayout
