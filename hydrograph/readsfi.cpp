//===- hydrograph/readsfi.cpp - One case's hydrograph file into VOLM ------===//
//
// READSFI works in the order the file is laid out: header and directory, the
// matching of every gage id against the series labels, the leading step
// records passed over, then one block of 24 step records per year. The
// floating-point operations are written in the one order that gives the
// accounting's volumes bit for bit: FACT is rounded to a double before it is
// used, each product is added to its running sum directly, and an accounting
// point's volume is formed slot by slot. The build never lets the compiler
// fuse or reorder them (-ffp-contract=off, no fast-math).
//
#include "hydrograph/readsfi.h"

#include "hydlayout/layout.h"
#include "hydrograph/term_file.h"
#include "records/checks.h"
#include "records/console.h"
#include "records/diagnostics.h"
#include "records/file_identity.h"
#include "records/fixed_layout.h"
#include "records/free_format.h"
#include "records/run_end.h"
#include "records/status.h"
#include "records/text_files.h"
#include "util/strings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace quelbrook::hydrograph {
namespace {

/// The working tables of one call; they start afresh with every case.
struct sfi_work {
  sfi_work(records::run_context& run, const gage_origin& from)
      : ctx(run),
        origin(from),
        DIR(run, "DIR"),
        INDEX(run, "INDEX"),
        terms(run),
        SUM(run, "SUM"),
        term(run, "term") {}
  records::run_context& ctx;
  const gage_origin& origin;                   ///< where the gage ids came from
  records::array1<text<LENLABEL>, MXHYD> DIR;  ///< series labels
  records::array2<int, MXACCT, MXGAGE> INDEX;  ///< +k, -k or 0 per gage slot
  detail::term_table terms;
  /// A step record's time and values Q(1..N), where the record is not read
  /// in place.
  std::array<std::byte, sizeof(double) * (1 + MXHYD)> step{};
  records::array1<double, MXHYD> SUM;  ///< volume of each series in the year
  detail::term_sums term;
  records::fixed_line line;
  /// The series that terms use, each once, in ascending order (0-based).
  std::array<std::size_t, MXTERM> used{};
  std::size_t nused = 0;
};

/// Lists the distinct series of the terms in w.used.
void list_used_series(sfi_work& w) {
  std::array<bool, MXHYD> seen{};
  w.nused = 0;
  for (int it = 1; it <= w.terms.nterm; ++it) {
    seen[static_cast<std::size_t>(w.terms.idhyd(it) - 1)] = true;
  }
  for (std::size_t k = 0; k < seen.size(); ++k) {
    if (seen[k]) w.used[w.nused++] = k;
  }
}

/// SUM(k) = SUM(k) + FACT * Q(k) for the used series alone: the same
/// operation, series by series, as the loop over all of them.
void add_used_products(std::span<double> sums, const std::byte* values, double FACT,
                       std::span<const std::size_t> used) {
  for (const std::size_t k : used) {
    double q = 0.0;
    std::memcpy(&q, values + k * sizeof q, sizeof q);
    sums[k] = sums[k] + FACT * q;
  }
}

/// Series per used series below which only the used ones are summed.
constexpr std::size_t SPARSE_RATIO = 4;

bool is_blank(std::string_view s) { return s.find_first_not_of(' ') == std::string_view::npos; }

// ---------------------------------------------------------------------------
// Explanations and warnings. Their texts are made only when one is given.

/// The console line of a fatal message, as util::ERROR2 writes it.
records::ff_line fatal_line(std::string_view text1, std::string_view text2) {
  records::ff_line l;
  l.text(util::significant(text1)).text(" ").text(util::significant(text2));
  return l;
}

/// Ends the run as the fatal message routines do, with the console line `l`
/// (status 1), and explains it on standard error after the line.
[[noreturn]] void stop_explained(records::run_context& ctx, const records::ff_line& l,
                                 std::initializer_list<std::string_view> why) {
  records::console_ff(ctx, l);
  for (const std::string_view w : why) records::explain(ctx, w);
  records::end_run(ctx, records::exit_status::stopped);
}

std::string file_text(const path_text<LENFILE>& FILE) {
  return std::string(util::significant0(FILE.view()));
}

/// "accounting point 2 "Lower B" (points.txt, line 3)", with what is known.
std::string point_text(int I, const name_table& NAME, const gage_origin& o) {
  std::string s = "accounting point " + std::to_string(I);
  if (const std::string_view name = util::significant0(NAME(I).view()); !name.empty()) {
    s += ' ';
    s += records::quote_text(name);
  }
  const long long line = I >= 1 && I <= MXACCT ? o.line.at(static_cast<std::size_t>(I)) : 0;
  if (!o.file.empty()) {
    s += " (" + o.file;
    if (line > 0) s += ", line " + records::count_text(line);
    s += ')';
  } else if (line > 0) {
    s += " (line " + records::count_text(line) + " of the accounting-point file)";
  }
  return s;
}

/// A gage id as a message shows it: quoted, without its trailing blanks.
std::string gage_text(const text<LENGAGE>& gage) {
  return records::quote_text(util::significant0(gage.view()));
}

/// The label without its blanks, letters as capitals.
std::string folded(std::string_view label) {
  std::string s;
  for (const char c : label) {
    if (c == ' ') continue;
    s += c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }
  return s;
}

/// Levenshtein distance of two short texts.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

constexpr std::size_t MXNEAREST = 3;  ///< labels a failed match suggests

/// The labels of DIR(1..N) nearest to `label`, quoted, for the message of a
/// gage id that matches none: first those equal to it but for letter case
/// and blanks, then the nearest by edit distance, at most MXNEAREST in all.
/// A label is near when fewer than all its characters differ, and at most a
/// third of them (or one).
std::string nearest_labels(std::string_view label, int N, const sfi_work& w) {
  struct candidate {
    std::size_t rank;  ///< 0: equal but for letter case and blanks; else 1 + distance
    int K;
  };
  const std::string_view want = util::significant0(label);
  const std::string want_folded = folded(want);
  std::vector<candidate> found;
  for (int K = 1; K <= N; ++K) {
    const std::string_view have = util::significant0(w.DIR(K).view());
    const bool repeated = std::any_of(found.begin(), found.end(), [&](const candidate& c) {
      return util::significant0(w.DIR(c.K).view()) == have;
    });
    if (repeated) continue;
    if (folded(have) == want_folded) {
      found.push_back({0, K});
      continue;
    }
    const std::size_t d = edit_distance(want, have);
    const std::size_t longer = std::max(want.size(), have.size());
    if (d < longer && d <= std::max<std::size_t>(1, longer / 3)) {
      found.push_back({1 + d, K});
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const candidate& a, const candidate& b) { return a.rank < b.rank; });
  std::string s;
  for (std::size_t i = 0; i < found.size() && i < MXNEAREST; ++i) {
    if (i > 0) s += ", ";
    s += records::quote_text(util::significant0(w.DIR(found[i].K).view()));
    if (found[i].rank == 0) s += " (equal but for letter case or blanks)";
  }
  return s;
}

/// The console lines of a gage id that matches no label, and what they mean.
[[noreturn]] void stop_no_match(const text<LENGAGE>& gage, int I, int N,
                                const path_text<LENFILE>& FILE, const name_table& NAME,
                                const sfi_work& w) {
  records::ff_line l;
  l.text("Error reading file ").text(util::significant0(FILE.view()));
  records::console_line(w.ctx, l.view());
  const std::string file = file_text(FILE);
  std::string why = "the hydrograph file " + file + " is sound: gage id " + gage_text(gage) +
                    " of " + point_text(I, NAME, w.origin);
  // A gage id that is a label whole has lost its sign.
  const char first = gage.at(w.ctx, 1);
  if (first != '+' && first != '-' && gage.at(w.ctx, LENGAGE) == ' ') {
    const std::string_view whole = gage.sub(w.ctx, 1, LENLABEL);
    for (int K = 1; K <= N; ++K) {
      if (w.DIR(K).view() != whole) continue;
      why +=
          " has no sign: a gage id begins with + (its series added) or - (subtracted), then "
          "the series label, as in " +
          records::quote_text("+" + std::string(util::significant0(whole)));
      stop_explained(w.ctx, fatal_line("No match to gage", gage.view()), {why});
    }
  }
  if (N <= 0) {
    why += " matches no label, for the file holds no series";
  } else {
    why += N == 1 ? std::string(" does not match the file's one series label")
                  : " matches none of its " + records::count_text(N) + " series labels";
    const std::string nearest = nearest_labels(gage.sub(w.ctx, 2, LENGAGE), N, w);
    why += nearest.empty() ? "; none is near it" : "; nearest: " + nearest;
  }
  const std::string how =
      "the label of a gage id (after its sign) must equal a series label byte for byte, letter "
      "case and blanks included; quelbrook-hyd labels " +
      records::command_word(file) + " lists them";
  stop_explained(w.ctx, fatal_line("No match to gage", gage.view()), {why, how});
}

/// What an accounting year and a step of it are called in messages.
std::string step_place(std::int64_t record, int IYR, int step) {
  return "step record " + records::count_text(record) + " (accounting year " + std::to_string(IYR) +
         " of the run, step " + std::to_string(step) + " of its " + std::to_string(NSTEPYEAR) + ")";
}

/// A time, a span of time or a number of years as a message shows it:
/// rounded to a whole number with commas from `whole_from` up, with `digits`
/// significant digits below.
std::string amount_text(double x, double whole_from = 1000.0, int digits = 4) {
  constexpr double WHOLE_BELOW = 1e15;
  if (std::isfinite(x) && std::fabs(x) >= whole_from && std::fabs(x) < WHOLE_BELOW) {
    return records::count_text(std::llround(x));
  }
  std::array<char, 32> buf{};
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::general, digits);
  return {buf.data(), r.ptr};
}

/// How long a year is in each of the file's time units (the ITMUNI code), and
/// how far an accounting year's span may be from it before it is warned of.
struct year_span_check {
  bool on = false;     ///< false: time unit 0 or unknown, no check
  double lo = 0.0;     ///< shortest span taken as a year, in the file's unit
  double hi = 0.0;     ///< longest
  double per_day = 1;  ///< time units per day
  const char* unit = "";

  static year_span_check of(std::int32_t itmuni) {
    constexpr double SHORTEST_DAYS = 360.0;
    constexpr double LONGEST_DAYS = 370.0;
    constexpr double SECONDS_PER_DAY = 86400.0;
    constexpr double MINUTES_PER_DAY = 1440.0;
    constexpr double HOURS_PER_DAY = 24.0;
    constexpr double DAYS_PER_YEAR = 365.25;
    year_span_check c;
    switch (itmuni) {
      case 1:
        c = {true, 0, 0, SECONDS_PER_DAY, "seconds"};
        break;
      case 2:
        c = {true, 0, 0, MINUTES_PER_DAY, "minutes"};
        break;
      case 3:
        c = {true, 0, 0, HOURS_PER_DAY, "hours"};
        break;
      case 4:
        c = {true, 0, 0, 1.0, "days"};
        break;
      case 5:
        c = {true, 0, 0, 1.0 / DAYS_PER_YEAR, "years"};
        break;
      default:
        return c;
    }
    c.lo = SHORTEST_DAYS * c.per_day;
    c.hi = LONGEST_DAYS * c.per_day;
    return c;
  }
};

/// The warnings of one call about the file's times; a kind is named once
/// per call, when it is first given.
struct time_warnings {
  explicit time_warnings(records::run_context& run) : ctx(run) {}
  records::run_context& ctx;
  std::string_view file;  ///< the case's file, as given
  year_span_check span;
  int nss = 0;           ///< the parameter file's nss, for a hint on a steady-state step
  std::string backward;  ///< the kinds given so far
  std::string no_length;
  std::string year_span;
  /// The times of the year being read: its start, then each step's end.
  std::array<double, NSTEPYEAR + 1> times{};
};

/// Gives `kind` (made with `make_kind` the first time) with the text that
/// `make_text` makes, or counts it when it was given already.
template <class MakeKind, class MakeText>
void warn_once_made(records::run_context& ctx, std::string& kind, MakeKind make_kind,
                    MakeText make_text) {
  if (!kind.empty()) {
    records::warn(ctx, kind, {});
    return;
  }
  kind = make_kind();
  records::warn(ctx, kind, make_text());
}

/// A step whose time is not after the time before it.
[[gnu::cold]] [[gnu::noinline]] void warn_step_time(time_warnings& tw, std::int64_t record, int IYR,
                                                    int step, double before, double time) {
  const std::string file(tw.file);
  if (time < before) {
    warn_once_made(
        tw.ctx, tw.backward, [&] { return "time going backwards in " + file; },
        [&] {
          return "time goes backwards in " + file + " at " + step_place(record, IYR, step) +
                 ", from " + amount_text(before) + " to " + amount_text(time) +
                 ": the step's flows enter the year's volumes with their sign reversed";
        });
  } else {
    warn_once_made(
        tw.ctx, tw.no_length, [&] { return "steps of no length in " + file; },
        [&] {
          return step_place(record, IYR, step) + " of " + file +
                 " has the time of the step before it, " + amount_text(time) +
                 ": a step of no length adds no volume";
        });
  }
}

/// Steps at the start of the first accounting year far shorter than its
/// others: steady-state step records (of a day, say, among half-months) that
/// nss does not pass over. 0 when there are none.
int leading_short_steps(const time_warnings& tw) {
  constexpr double SHORT_PART = 0.25;  ///< a step shorter than this part of the median is short
  std::array<double, NSTEPYEAR> lengths{};
  for (std::size_t k = 0; k < lengths.size(); ++k) lengths[k] = tw.times[k + 1] - tw.times[k];
  std::array<double, NSTEPYEAR> sorted = lengths;
  std::sort(sorted.begin(), sorted.end());
  const double median = sorted[NSTEPYEAR / 2];
  if (!(median > 0.0) || !std::isfinite(median)) return 0;
  int m = 0;
  while (m < NSTEPYEAR / 2 && lengths[static_cast<std::size_t>(m)] < SHORT_PART * median) ++m;
  return m;
}

/// An accounting year whose 24 steps do not span about a year.
[[gnu::cold]] [[gnu::noinline]] void warn_year_span(time_warnings& tw, int IYR, double start,
                                                    double end) {
  const std::string file(tw.file);
  if (const int m = IYR == 1 ? leading_short_steps(tw) : 0; m > 0) {
    warn_once_made(
        tw.ctx, tw.year_span, [&] { return "accounting years not one year long in " + file; },
        [&] {
          const double span = end - start;
          const double steady = tw.times[static_cast<std::size_t>(m)] - start;
          return "accounting year 1 of the run spans " + amount_text(span) + " " + tw.span.unit +
                 " in " + file + " (time " + amount_text(start) + " to " + amount_text(end) +
                 "), and its first " +
                 (m == 1 ? std::string("step record spans only ")
                         : std::to_string(m) + " step records span only ") +
                 amount_text(steady) + " " + tw.span.unit +
                 ": they look like steady-state step records that nss does not pass over, so "
                 "every accounting year starts that many records early; nss " +
                 std::to_string(static_cast<long long>(tw.nss) + m) + " (not " +
                 std::to_string(tw.nss) + ") would pass over them";
        });
    return;
  }
  warn_once_made(
      tw.ctx, tw.year_span, [&] { return "accounting years not one year long in " + file; },
      [&] {
        constexpr double DAYS_PER_YEAR = 365.25;
        const double span = end - start;
        const double days = span / tw.span.per_day;
        std::string s = "accounting year " + std::to_string(IYR) + " of the run spans " +
                        amount_text(span) + " " + tw.span.unit;
        if (std::string_view(tw.span.unit) != "days") s += " (" + amount_text(days) + " days)";
        s += " in " + file + " (time " + amount_text(start) + " to " + amount_text(end) +
             "), about " + amount_text(days / DAYS_PER_YEAR, 10.0, 3) +
             " calendar years: an accounting year is " + std::to_string(NSTEPYEAR) +
             " steps of the file, a year only for steps of about half a month (a file of "
             "monthly steps read " +
             std::to_string(NSTEPYEAR) +
             " steps at a time puts two calendar years into each accounting year)";
        return s;
      });
}

// SUM(k) = SUM(k) + FACT * Q(k) for k = 1..N, once per step record. Each
// product is rounded to a double and then added, in every version: the AVX2
// one does four series at a time with separate multiply and add instructions
// (the target has no fused multiply-add, and the build allows no contraction),
// so its sums are bit for bit those of the plain loop.
void add_products_plain(std::span<double> sums, const std::byte* values, double FACT) {
  for (std::size_t k = 0; k < sums.size(); ++k) {
    double q = 0.0;
    std::memcpy(&q, values + k * sizeof q, sizeof q);
    sums[k] = sums[k] + FACT * q;
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
constexpr std::size_t AVX2_DOUBLES = 4;  ///< doubles per AVX2 register

__attribute__((target("avx2"))) void add_products_avx2(std::span<double> sums,
                                                       const std::byte* values, double FACT) {
  const __m256d f = _mm256_set1_pd(FACT);
  const std::size_t n = sums.size();
  std::size_t k = 0;
  for (; k + AVX2_DOUBLES <= n; k += AVX2_DOUBLES) {
    const __m256d q = _mm256_loadu_pd(reinterpret_cast<const double*>(values + k * sizeof(double)));
    const __m256d product = _mm256_mul_pd(f, q);
    _mm256_storeu_pd(sums.data() + k, _mm256_add_pd(_mm256_loadu_pd(sums.data() + k), product));
  }
  add_products_plain(sums.subspan(k), values + k * sizeof(double), FACT);
}

bool has_avx2() {
  static const bool yes = __builtin_cpu_supports("avx2");
  return yes;
}

void add_products(std::span<double> sums, const std::byte* values, double FACT) {
  if (has_avx2()) {
    add_products_avx2(sums, values, FACT);
  } else {
    add_products_plain(sums, values, FACT);
  }
}
#else
void add_products(std::span<double> sums, const std::byte* values, double FACT) {
  add_products_plain(sums, values, FACT);
}
#endif

/// Reads the directory into DIR(1..N). With N of 0 only the leading field
/// is read.
void read_directory(hydlayout::reader& hyd, int N, const path_text<LENFILE>& FILE, sfi_work& w) {
  std::array<char, static_cast<std::size_t>(LENLABEL) * MXHYD> raw{};
  const auto nlabel = static_cast<std::size_t>(N);
  const std::span<char> labels = std::span(raw).first(nlabel * LENLABEL);
  if (hyd.read_directory(labels) != records::IOSTAT_OK) {
    stop_explained(w.ctx, fatal_line("Cannot read directory", FILE.view()), {hyd.error()});
  }
  const std::string_view all(raw.data(), raw.size());
  for (int K = 1; K <= N; ++K) {
    w.DIR(K) = all.substr(static_cast<std::size_t>(K - 1) * LENLABEL, LENLABEL);
  }
}

/// Builds INDEX and the term table from the gage ids of points 1 to NACCT.
/// The match is the highest series whose label equals the gage id's columns
/// 2 to 21 byte for byte; the sign is looked at only once a label matched.
void match_gages(const gage_table& GAGE, int NACCT, int N, const path_text<LENFILE>& FILE,
                 const name_table& NAME, sfi_work& w) {
  w.terms.nterm = 0;
  for (int I = 1; I <= NACCT; ++I) {
    for (int J = 1; J <= MXGAGE; ++J) {
      const text<LENGAGE>& gage = GAGE(I, J);
      if (is_blank(gage.view())) {
        w.INDEX(I, J) = 0;
        continue;
      }
      const std::string_view label = gage.sub(w.ctx, 2, LENGAGE);
      int match = 0;
      for (int K = 1; K <= N; ++K) {
        if (w.DIR(K).view() == label) match = K;
      }
      if (match == 0) stop_no_match(gage, I, N, FILE, NAME, w);
      const char sign = gage.at(w.ctx, 1);
      if (sign != '+' && sign != '-') {
        stop_explained(w.ctx, fatal_line("Invalid gage type", gage.view()),
                       {"a gage id begins with + (its series added) or - (subtracted): gage id " +
                        gage_text(gage) + " of " + point_text(I, NAME, w.origin) + " begins with " +
                        records::quote_text(std::string_view(&sign, 1))});
      }
      w.INDEX(I, J) = sign == '+' ? match : -match;
      const int t = w.terms.nterm + 1;
      w.terms.idacct(t) = I;
      w.terms.idgage(t) = J;
      w.terms.idhyd(t) = match;
      w.terms.signterm(t) = sign == '+' ? 1.0 : -1.0;
      w.terms.nterm = t;
    }
  }
}

/// How the step records of every year are summed: fixed for the whole file.
struct step_summing {
  std::span<std::byte> room;          ///< w.step, cut to one record: the time and N values
  std::span<double> sums;             ///< SUM(1..N)
  std::span<const std::size_t> used;  ///< the series the terms use
  bool sparse = false;                ///< true: only the used series are summed
};

/// Where the year loop is, for the message of a step record it cannot read.
struct year_place {
  int IYR = 0;
  int NYEAR = 0;
  int NSKIP = 0;
};

/// The console line of a step record of the year loop that cannot be read,
/// and what it means.
[[noreturn]] void stop_step_unread(const hydlayout::reader& hyd, int st,
                                   const path_text<LENFILE>& FILE, const year_place& at, int step) {
  const std::string file = file_text(FILE);
  const std::int64_t record = hyd.steps_read() + 1;
  std::string why = step_place(record, at.IYR, step) + " of " + file;
  if (st == records::IOSTAT_END) {
    const long long needed = static_cast<long long>(std::max(at.NSKIP, 0)) +
                             static_cast<long long>(NSTEPYEAR) * at.NYEAR;
    why += " is not there: the file ends after " + records::count_text(hyd.steps_read()) +
           " step records; the run reads " + records::count_text(needed) + " (" +
           records::count_text(std::max(at.NSKIP, 0)) + " passed over, then " +
           std::to_string(NSTEPYEAR) + " for each of " + std::to_string(at.NYEAR) +
           " accounting years)";
  } else {
    why += " cannot be read: " + hyd.reason();
  }
  stop_explained(hyd.unit().context(), fatal_line("Error reading file", FILE.view()), {why});
}

/// Sums the year's steps: reads its NSTEPYEAR step records in order and adds
/// FACT * Q(k) of each to SUM(k), FACT being the time since the step before
/// (T) over CUFT_PER_ACFT. T is left at the year's last step time; the time
/// before the year's first step is returned. The caller starts SUM at 0 for
/// the year.
double sum_year_steps(hydlayout::reader& hyd, const path_text<LENFILE>& FILE,
                      records::valued<double>& T, const step_summing& s, const year_place& at,
                      time_warnings& tw) {
  const double start = T();
  tw.times[0] = start;
  for (int step = 1; step <= NSTEPYEAR; ++step) {
    const double T0 = T();
    const std::byte* data = nullptr;
    if (const int st = hyd.next_step(s.room, data); st != records::IOSTAT_OK) {
      // A file cut shorter by another process is no fault of the file's own.
      if (st == records::IOSTAT_SHRUNK) records::require(st, hyd.unit());
      stop_step_unread(hyd, st, FILE, at, step);
    }
    double time = 0.0;
    std::memcpy(&time, data, sizeof time);
    if (time <= T0) [[unlikely]] {
      warn_step_time(tw, hyd.steps_read(), at.IYR, step, T0, time);
    }
    T = time;
    tw.times[static_cast<std::size_t>(step)] = time;
    const double FACT = (time - T0) / CUFT_PER_ACFT;
    if (s.sparse) {
      add_used_products(s.sums, data + sizeof time, FACT, s.used);
    } else {
      add_products(s.sums, data + sizeof time, FACT);
    }
  }
  return start;
}

/// Forms the points' volumes of year IYR from the year's SUM: the terms'
/// volumes, then VOLM(1..NACCT, IYR), which the caller starts at 0.
void form_point_volumes(sfi_work& w, volume_plane& VOLM, int IYR) {
  // A term's volume is the sum of FACT * Q(idhyd) over the year's steps
  // from 0, in step order: the very operations that formed SUM(idhyd), so
  // it is taken from there, bit for bit the same.
  for (int it = 1; it <= w.terms.nterm; ++it) w.term(it) = w.SUM(w.terms.idhyd(it));

  // A point's volume adds or subtracts the volumes of its gages' series,
  // from 0 and in order of gage slot. The term table holds exactly the
  // slots INDEX gives a series, point by point and slot by slot, so a walk
  // over it makes the same operations in the same order as one over INDEX
  // without visiting the blank slots.
  for (int it = 1; it <= w.terms.nterm; ++it) {
    const int I = w.terms.idacct(it);
    const int k = w.terms.idhyd(it);
    if (w.terms.signterm(it) > 0.0) {
      VOLM(I, IYR) = VOLM(I, IYR) + w.SUM(k);
    } else {
      VOLM(I, IYR) = VOLM(I, IYR) - w.SUM(k);
    }
  }
}

/// A time as a message shows it: the shortest text that reads back as it.
std::string time_text(double x) {
  std::array<char, 32> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x);
  return {buf.data(), r.ptr};
}

/// True when an impact case's time `t` is the reference's `t1`, within a
/// relative 1e-6, so that 4-byte and 8-byte files of one run agree. A time
/// that is not a finite number agrees with nothing.
bool times_agree(double t, double t1) {
  constexpr double TOLERANCE = 1e-6;
  if (!std::isfinite(t) || !std::isfinite(t1)) return false;
  return std::fabs(t - t1) <= TOLERANCE * std::max(1.0, std::fabs(t1));
}

/// Ends the run where case L's time `t` at step record `record` is not the
/// reference case's `t1`: at the end of accounting year IYR, or (IYR 0) at the
/// last step record passed over.
[[noreturn]] void stop_times_differ(records::run_context& ctx, const path_text<LENFILE>& FILE,
                                    int L, int IYR, std::int64_t record, double t, double t1) {
  const std::string where =
      IYR == 0
          ? (record == 1
                 ? std::string("the one step record passed over")
                 : "the last of the " + records::count_text(record) + " step records passed over") +
                " before the first accounting year"
          : "the end of accounting year " + std::to_string(IYR) + " of the run (step record " +
                records::count_text(record) + ")";
  const std::string why = "the hydrograph file of case " + std::to_string(L) + ", " +
                          file_text(FILE) + ", does not go with the reference case's: at " + where +
                          " its time is " + time_text(t) + ", the reference case's " +
                          time_text(t1) +
                          "; impacts are differences of one model's runs over "
                          "the same steps";
  const std::string how =
      "check that the file is the output of the run meant for case " + std::to_string(L) +
      " and not of another run, and that nss and bgnsim fit both runs (a run that starts in "
      "another year or has another steady-state step passes over other records)";
  stop_explained(ctx, fatal_line("Case times differ from the reference", FILE.view()), {why, how});
}

}  // namespace

void READSFI(records::run_context& ctx, const path_text<LENFILE>& FILE, const gage_table& GAGE,
             volume_plane& VOLM, int NACCT, int NYEAR, int NSKIP, const name_table& NAME,
             int optBase, const path_text<LENPATH>& termfile, int L, case_times& times,
             const gage_origin& origin, quelbrook::source_site caller) {
  records::trace_scope scope(ctx, "READSFI", caller);
  sfi_work w(ctx, origin);
  if (L == 1) {
    // The reference records its times afresh.
    times.skipped = false;
    times.years = 0;
  }

  // Any of the model's layouts: framed or not, 8-byte or 4-byte values
  // (widened to 8 as they are read), the count written as N or as -N.
  hydlayout::reader hyd(ctx);
  if (hyd.open(FILE.view()) != records::IOSTAT_OK) {
    stop_explained(ctx, fatal_line("Cannot open file", FILE.view()),
                   {"cannot open the hydrograph file " +
                    records::resolved_path(util::significant0(FILE.view())) + ": " + hyd.reason()});
  }
  if (hyd.read_header() != records::IOSTAT_OK) {
    stop_explained(ctx, fatal_line("Cannot read count", FILE.view()), {hyd.error()});
  }
  if (hyd.series() > MXHYD) {
    records::ff_line l;
    l.text("Too many HYDMOD items").text(" ").integer(hyd.series());
    stop_explained(ctx, l,
                   {file_text(FILE) + " holds " + records::count_text(hyd.series()) +
                    " series; a hydrograph file may hold at most " + std::to_string(MXHYD)});
  }
  const int N = static_cast<int>(hyd.series());
  read_directory(hyd, N, FILE, w);
  match_gages(GAGE, NACCT, N, FILE, NAME, w);

  // T has no value until a step record gives it one: with NSKIP of 0 or less
  // the first step has no start time, and the value check ends the run there.
  records::valued<double> T(ctx, "T");
  if (NSKIP > 0) {
    double t = 0.0;
    if (const int st = hyd.skip_steps(NSKIP, t); st != records::IOSTAT_OK) {
      const std::string what = "step record " + records::count_text(hyd.failed_step()) +
                               ", one of the " + records::count_text(NSKIP) +
                               " passed over before the first accounting year";
      const records::reading_scope reading(ctx, what);
      records::require(st, hyd.unit());
    }
    T = t;
    if (L == 1) {
      times.skipped = true;
      times.skip_end = t;
    } else if (times.skipped && !times_agree(t, times.skip_end)) {
      stop_times_differ(ctx, FILE, L, 0, NSKIP, t, times.skip_end);
    }
  }

  records::text_out tf(ctx);
  if (optBase == 1) {
    // The term file is put in place with the run's other outputs at its end.
    if (records::names_an_input(ctx, termfile.view())) {
      const std::string why = "the term file of this case, " +
                              records::quote_text(util::significant0(termfile.view())) +
                              ", names one of the run's inputs (the parameter file, the "
                              "accounting-point file or a hydrograph file): nothing is written; "
                              "give the term file a name of its own";
      stop_explained(ctx, fatal_line("Output file is an input", termfile.view()), {why});
    }
    records::require(tf.open(termfile.view(), records::open_mode::deferred), tf);
  }

  const std::size_t nq = static_cast<std::size_t>(std::max(N, 0));
  // A step record's time and values Q(1..N) are taken where they lie in the
  // file's mapped window (or from a copy in w.step), and the per-step sums
  // run over them and a span of SUM: N is at most MXHYD here, so the span
  // stays inside the array and the loop needs no subscript check per
  // element, which lets it keep up with the reading.
  const std::span<std::byte> step_room = std::span(w.step).first(sizeof(double) * (1 + nq));
  const std::span<double> sums = w.SUM.elements().first(nq);
  // Only the sums of series that a term uses reach a volume. Each sum is
  // formed on its own, so leaving the others out changes no bit; where most
  // series are used, the vector loop over all of them is the faster.
  list_used_series(w);
  const std::span<const std::size_t> used = std::span(w.used).first(w.nused);
  const step_summing summing{step_room, sums, used, w.nused * SPARSE_RATIO <= nq};
  // The run goes on unchanged when the times look wrong: it is warned of.
  time_warnings tw(ctx);
  tw.file = util::significant0(FILE.view());
  tw.span = year_span_check::of(hyd.itmuni());
  tw.nss = times.nss;
  for (int IYR = 1; IYR <= NYEAR; ++IYR) {
    std::fill(sums.begin(), sums.end(), 0.0);  // SUM(1..N)
    for (int I = 1; I <= NACCT; ++I) VOLM(I, IYR) = 0.0;
    w.term.fill(0.0);
    const double start = sum_year_steps(hyd, FILE, T, summing, {IYR, NYEAR, NSKIP}, tw);
    if (tw.span.on) {
      const double span = T() - start;
      if (span < tw.span.lo || span > tw.span.hi) [[unlikely]]
        warn_year_span(tw, IYR, start, T());
    }
    form_point_volumes(w, VOLM, IYR);
    if (IYR <= MXYEAR) {
      double& t1 = times.year_end.at(static_cast<std::size_t>(IYR - 1));
      if (L == 1) {
        t1 = T();
        times.years = IYR;
      } else if (IYR <= times.years && !times_agree(T(), t1)) {
        stop_times_differ(ctx, FILE, L, IYR, hyd.steps_read(), T(), t1);
      }
    }

    if (optBase == 1) {
      if (IYR == 1) detail::write_term_heading(tf, w.terms, NAME, GAGE, w.line);
      detail::write_term_year(tf, w.terms, w.term, w.line);
    }
  }

  // The last step's values were summed where they lay: make sure they were
  // the file's.
  records::require(hyd.finish(), hyd.unit());
  if (optBase == 1) records::require(tf.close(), tf);
}

}  // namespace quelbrook::hydrograph
