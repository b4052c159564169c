//===- hydrograph/readsfi_messages.cpp - What READSFI says when a file fails ===//
//
// A stop writes its console line as the fatal message routines do (the
// text, a blank, the file or the value, trailing blanks cut) and then, on
// standard error, what it means in terms of the files the user gave.
//
#include "hydrograph/readsfi_messages.h"

#include "hydrograph/readsfi.h"
#include "records/console.h"
#include "records/diagnostics.h"
#include "records/free_format.h"
#include "records/run_end.h"
#include "records/status.h"
#include "util/strings.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::hydrograph {
namespace {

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
  // The order matters: the console line comes first, then each text of `why` in turn on standard
  // error, and only then does `end_run` end the run. Nothing after a call of this function is
  // reached, and callers such as stop_unmatched_gage rely on that.
  records::console_ff(ctx, l);
  for (const std::string_view w : why) records::explain(ctx, w);
  records::end_run(ctx, records::exit_status::stopped);
}

/// "accounting point 2 "Lower B" (points.txt, line 3)", with what is known.
std::string point_text(int I, const name_table& NAME, const gage_origin& o) {
  std::string s = "accounting point " + std::to_string(I);
  // A point whose name is all blanks is shown by its number alone, so the message never holds an
  // empty pair of quotes.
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

/// The labels of DIR near `label`, quoted, as the message of a gage id that
/// matches none lists them.
std::string nearest_text(std::string_view label, const detail::series_labels& DIR, int N) {
  // The result stays empty when `nearest_labels` finds nothing, and stop_no_match tests for that
  // to say that no label is near. The labels appear in the order in which they are handed back.
  std::string s;
  for (const detail::near_label& near : detail::nearest_labels(label, DIR, N)) {
    if (!s.empty()) s += ", ";
    s += records::quote_text(util::significant0(DIR(near.K).view()));
    if (near.folds) s += " (equal but for letter case or blanks)";
  }
  return s;
}

/// The console lines of a gage id that matches no label, and what they mean.
[[noreturn]] void stop_no_match(const hydlayout::reader& hyd, const text<LENGAGE>& gage, int I,
                                const name_table& NAME, const detail::series_labels& DIR, int N,
                                const gage_origin& origin) {
  records::run_context& ctx = hyd.unit().context();
  const std::string& file = hyd.name();
  records::ff_line l;
  // This console line goes out on its own before the fatal line that stop_explained writes, so the
  // console shows two lines for an unmatched gage id: the file first, then the id.
  l.text("Error reading file ").text(file);
  records::console_line(ctx, l.view());
  std::string why = "the hydrograph file " + file + " is sound: gage id " + gage_text(gage) +
                    " of " + point_text(I, NAME, origin);
  // A gage id that is a label whole has lost its sign.
  const char first = gage.at(ctx, 1);
  // The missing-sign explanation is tried only when the id starts with neither sign and its last
  // character is blank. An id that fills its whole width is left to the general explanation below.
  if (first != '+' && first != '-' && gage.at(ctx, LENGAGE) == ' ') {
    const std::string_view whole = gage.sub(ctx, 1, LENLABEL);
    // Labels are numbered from 1. The comparison is of full fixed-width text, trailing blanks
    // included, and the first equal label ends the run, so a label that occurs twice is reported
    // once.
    for (int K = 1; K <= N; ++K) {
      if (DIR(K).view() != whole) continue;
      why +=
          " has no sign: a gage id begins with + (its series added) or - (subtracted), then "
          "the series label, as in " +
          records::quote_text("+" + std::string(util::significant0(whole)));
      stop_explained(ctx, fatal_line("No match to gage", gage.view()), {why});
    }
  }
  // A file without series is told apart first, so the search for near labels below runs only when
  // there is at least one label to compare.
  if (N <= 0) {
    why += " matches no label, for the file holds no series";
  } else {
    why += N == 1 ? std::string(" does not match the file's one series label")
                  : " matches none of its " + records::count_text(N) + " series labels";
    // The search starts at the second character because the first holds the sign, which is not
    // part of a series label.
    const std::string nearest = nearest_text(gage.sub(ctx, 2, LENGAGE), DIR, N);
    why += nearest.empty() ? "; none is near it" : "; nearest: " + nearest;
  }
  const std::string how =
      "the label of a gage id (after its sign) must equal a series label byte for byte, letter "
      "case and blanks included; quelbrook-hyd labels " +
      records::command_word(file) + " lists them";
  stop_explained(ctx, fatal_line("No match to gage", gage.view()), {why, how});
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
  // The upper limit keeps `llround` within what a long long can hold; larger, infinite and NaN
  // values take the `to_chars` path below. With the defaults, 1234567.8 is shown as 1,234,568 and
  // 15.21875 as 15.22.
  constexpr double WHOLE_BELOW = 1e15;
  if (std::isfinite(x) && std::fabs(x) >= whole_from && std::fabs(x) < WHOLE_BELOW) {
    return records::count_text(std::llround(x));
  }
  // 32 characters are ample for the few significant digits asked for here, even with a sign and a
  // three-digit exponent, which is why the error code of `to_chars` is not looked at.
  std::array<char, 32> buf{};
  const auto r =
      std::to_chars(buf.data(), buf.data() + buf.size(), x, std::chars_format::general, digits);
  return {buf.data(), r.ptr};
}

/// A time as a message shows it: the shortest text that reads back as it.
std::string time_text(double x) {
  // Used where two times are set against each other: rounded to four digits, 365.21 and 365.22
  // would both read 365.2 and the message would show no difference. The shortest exact form of a
  // double fits in 32 characters.
  std::array<char, 32> buf{};
  const auto r = std::to_chars(buf.data(), buf.data() + buf.size(), x);
  return {buf.data(), r.ptr};
}

/// Gives `kind` (made with `make_kind` the first time) with the text that
/// `make_text` makes, or counts it when it was given already.
template <class MakeKind, class MakeText>
void warn_once_made(records::run_context& ctx, std::string& kind, MakeKind make_kind,
                    MakeText make_text) {
  // `kind` serves both as the key of the warning and as the mark that it was given: empty means
  // not yet. So `make_kind` must return a text that is not empty, and the string must live as long
  // as the reading of the file it speaks for. The long text is built the first time only, however
  // many steps repeat the condition.
  if (!kind.empty()) {
    records::warn(ctx, kind, {});
    return;
  }
  kind = make_kind();
  records::warn(ctx, kind, make_text());
}

/// Steps at the start of the first accounting year far shorter than its
/// others: steady-state step records (of a day, say, among half-months) that
/// nss does not pass over. 0 when there are none.
int leading_short_steps(const detail::time_warnings& tw) {
  // Compares each step with the median length of the year, so no time unit is needed. `tw.times`
  // must hold the first year's times, with the time before its first step at index 0;
  // warn_year_span therefore calls this for year 1 alone.
  constexpr double SHORT_PART = 0.25;  ///< a step shorter than this part of the median is short
  std::array<double, NSTEPYEAR> lengths{};
  for (std::size_t k = 0; k < lengths.size(); ++k) lengths[k] = tw.times[k + 1] - tw.times[k];
  std::array<double, NSTEPYEAR> sorted = lengths;
  std::sort(sorted.begin(), sorted.end());
  // The median is barely moved by a few very short steps, where a mean would be pulled down by
  // them. For an even number of steps this takes the upper of the two middle values.
  const double median = sorted[NSTEPYEAR / 2];
  // Written as a negated comparison so that a NaN median is turned away together with zero and
  // negative ones.
  if (!(median > 0.0) || !std::isfinite(median)) return 0;
  // Counts only the unbroken run of short steps at the start, and at most half the year. With
  // lengths 1, 15, 15 and so on the median is 15 and the limit 3.75, so the count is 1; a short
  // step later in the year does not add to it.
  int m = 0;
  while (m < NSTEPYEAR / 2 && lengths[static_cast<std::size_t>(m)] < SHORT_PART * median) ++m;
  return m;
}

}  // namespace

namespace detail {

void stop_cannot_open(std::string_view FILE, const hydlayout::reader& hyd) {
  records::run_context& ctx = hyd.unit().context();
  // The console line shows the path as it was given, while the explanation shows the resolved one,
  // so that a relative path can be traced to the place that was tried.
  stop_explained(ctx, fatal_line("Cannot open file", FILE),
                 {"cannot open the hydrograph file " +
                  records::resolved_path(util::significant0(FILE)) + ": " + hyd.reason()});
}

void stop_header_unread(const hydlayout::reader& hyd) {
  records::run_context& ctx = hyd.unit().context();
  stop_explained(ctx, fatal_line("Cannot read count", hyd.name()), {hyd.error()});
}

void stop_too_many_series(const hydlayout::reader& hyd) {
  records::run_context& ctx = hyd.unit().context();
  records::ff_line l;
  // The count goes in as an integer, so this line is put together here and not by `fatal_line`,
  // which takes text only.
  l.text("Too many HYDMOD items").text(" ").integer(hyd.series());
  stop_explained(ctx, l,
                 {hyd.name() + " holds " + records::count_text(hyd.series()) +
                  " series; a hydrograph file may hold at most " + std::to_string(MXHYD)});
}

void stop_directory_unread(const hydlayout::reader& hyd) {
  records::run_context& ctx = hyd.unit().context();
  stop_explained(ctx, fatal_line("Cannot read directory", hyd.name()), {hyd.error()});
}

void stop_unmatched_gage(const hydlayout::reader& hyd, const unmatched_gage& u,
                         const gage_table& GAGE, const name_table& NAME, const series_labels& DIR,
                         int N, const gage_origin& origin) {
  records::run_context& ctx = hyd.unit().context();
  const text<LENGAGE>& gage = GAGE(u.I, u.J);
  // stop_no_match does not return, so everything below deals with the other fault, a first
  // character that is not a valid sign.
  if (u.fault == gage_fault::no_match) stop_no_match(hyd, gage, u.I, NAME, DIR, N, origin);
  // The character is copied to a local so that the one-character view made below has storage that
  // lasts until the message is built.
  const char sign = gage.at(ctx, 1);
  stop_explained(ctx, fatal_line("Invalid gage type", gage.view()),
                 {"a gage id begins with + (its series added) or - (subtracted): gage id " +
                  gage_text(gage) + " of " + point_text(u.I, NAME, origin) + " begins with " +
                  records::quote_text(std::string_view(&sign, 1))});
}

// Does nothing when the status is good, so it can be called straight after the skipping. On a
// failure it ends the run through `records::require`, not through stop_explained as the stops
// around it do, and hands on the `site` it was given.
void require_skipped(const hydlayout::reader& hyd, int st, int NSKIP, quelbrook::source_site site) {
  if (st == records::IOSTAT_OK) return;
  records::run_context& ctx = hyd.unit().context();
  const std::string what = "step record " + records::count_text(hyd.failed_step()) +
                           ", one of the " + records::count_text(NSKIP) +
                           " passed over before the first accounting year";
  // The scope has to be alive while `require` runs, since it supplies the description of what was
  // being read; `what` is declared before it and so outlives it.
  const records::reading_scope reading(ctx, what);
  records::require(st, hyd.unit(), site);
}

void stop_term_file_is_input(records::run_context& ctx, const path_text<LENPATH>& termfile) {
  const std::string why = "the term file of this case, " +
                          records::quote_text(util::significant0(termfile.view())) +
                          ", names one of the run's inputs (the parameter file, the "
                          "accounting-point file or a hydrograph file): nothing is written; "
                          "give the term file a name of its own";
  stop_explained(ctx, fatal_line("Output file is an input", termfile.view()), {why});
}

void stop_step_unread(const hydlayout::reader& hyd, int st, const year_place& at, int step) {
  records::run_context& ctx = hyd.unit().context();
  // The record that failed is not among those counted as read, hence the 1 added to get its number
  // in the file.
  const std::int64_t record = hyd.steps_read() + 1;
  std::string why = step_place(record, at.IYR, step) + " of " + hyd.name();
  if (st == records::IOSTAT_END) {
    // A negative NSKIP counts as 0, and the product is formed in long long so that many years
    // cannot overflow an int. With NSKIP 1 and NYEAR 2 the run needs 1 + 2 * NSTEPYEAR records.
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
  stop_explained(ctx, fatal_line("Error reading file", hyd.name()), {why});
}

void stop_times_differ(const hydlayout::reader& hyd, int L, int IYR, std::int64_t record, double t,
                       double t1) {
  records::run_context& ctx = hyd.unit().context();
  // IYR 0 is not an accounting year: it stands for the records passed over before year 1, and
  // `record` is then the number of the last of them. Any other IYR means the end of that year.
  const std::string where =
      IYR == 0
          ? (record == 1
                 ? std::string("the one step record passed over")
                 : "the last of the " + records::count_text(record) + " step records passed over") +
                " before the first accounting year"
          : "the end of accounting year " + std::to_string(IYR) + " of the run (step record " +
                records::count_text(record) + ")";
  // `t` is the time in this case's file and `t1` the one recorded from the reference case;
  // swapping them in a call would put the wrong time against each file.
  const std::string why = "the hydrograph file of case " + std::to_string(L) + ", " + hyd.name() +
                          ", does not go with the reference case's: at " + where + " its time is " +
                          time_text(t) + ", the reference case's " + time_text(t1) +
                          "; impacts are differences of one model's runs over "
                          "the same steps";
  const std::string how =
      "check that the file is the output of the run meant for case " + std::to_string(L) +
      " and not of another run, and that nss and bgnsim fit both runs (a run that starts in "
      "another year or has another steady-state step passes over other records)";
  stop_explained(ctx, fatal_line("Case times differ from the reference", hyd.name()), {why, how});
}

bool times_agree(double t, double t1) {
  constexpr double TOLERANCE = 1e-6;
  // Without this test an infinite `t1` would make the tolerance infinite too, and any finite `t`
  // would pass. Two equal infinities also count as not agreeing.
  if (!std::isfinite(t) || !std::isfinite(t1)) return false;
  // The tolerance is relative for reference times above 1 in size and absolute below. For `t1` of
  // 730.5 it is 0.0007305; for 0.5 it is 0.000001, so times near zero are not held to a vanishing
  // difference.
  return std::fabs(t - t1) <= TOLERANCE * std::max(1.0, std::fabs(t1));
}

// Turns the time unit code of the file into the bounds of a plausible year, 360 to 370 days,
// expressed in that same unit, so that a span can be tested without converting it.
year_span_check year_span_check::of(std::int32_t itmuni) {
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
      // The unit is longer than a day here, so `per_day` is a fraction: the bounds come to about
      // 0.986 and 1.013 years.
      c = {true, 0, 0, 1.0 / DAYS_PER_YEAR, "years"};
      break;
    default:
      // For any other code the length of a unit is not known, so the default-made value is
      // returned before the bounds are worked out.
      return c;
  }
  // For seconds this gives 31,104,000 to 31,968,000. `per_day` must be set by the switch before
  // these two lines.
  c.lo = SHORTEST_DAYS * c.per_day;
  c.hi = LONGEST_DAYS * c.per_day;
  return c;
}

// Meant for a step whose time is not later than `before`. Only a strictly earlier time takes the
// first branch; everything else is reported as a step of no length, so a call for a normal step
// would produce a false warning. The two conditions keep separate marks in `tw`, so each gets its
// full text once.
void warn_step_time(time_warnings& tw, std::int64_t record, int IYR, int step, double before,
                    double time) {
  const std::string file(tw.file);
  if (time < before) {
    warn_once_made(
        *tw.ctx, tw.backward, [&] { return "time going backwards in " + file; },
        [&] {
          return "time goes backwards in " + file + " at " + step_place(record, IYR, step) +
                 ", from " + amount_text(before) + " to " + amount_text(time) +
                 ": the step's flows enter the year's volumes with their sign reversed";
        });
  } else {
    warn_once_made(
        *tw.ctx, tw.no_length, [&] { return "steps of no length in " + file; },
        [&] {
          return step_place(record, IYR, step) + " of " + file +
                 " has the time of the step before it, " + amount_text(time) +
                 ": a step of no length adds no volume";
        });
  }
}

void warn_year_span(time_warnings& tw, int IYR, double start, double end) {
  const std::string file(tw.file);
  // The look for steady-state steps is made for year 1 only, because such records stand at the
  // start of the file and `tw.times` is read as that year's times.
  if (const int m = IYR == 1 ? leading_short_steps(tw) : 0; m > 0) {
    // Both branches share the mark `tw.year_span` and the same kind, so one full explanation is
    // given per file. When year 1 takes this one, later years of a wrong length are only counted.
    warn_once_made(
        *tw.ctx, tw.year_span, [&] { return "accounting years not one year long in " + file; },
        [&] {
          const double span = end - start;
          // Entry m is the time at the end of the m-th step, so this difference is the total
          // length of the m short steps. With nss 1 and m 2 the message proposes nss 3.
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
      *tw.ctx, tw.year_span, [&] { return "accounting years not one year long in " + file; },
      [&] {
        constexpr double DAYS_PER_YEAR = 365.25;
        const double span = end - start;
        // Dividing by `per_day` brings the span to days, so `tw.span` must come from a known unit
        // code. A span of 63,115,200 seconds gives 730.5 days, and 730.5 / 365.25 is shown below
        // as 2 calendar years.
        const double days = span / tw.span.per_day;
        std::string s = "accounting year " + std::to_string(IYR) + " of the run spans " +
                        amount_text(span) + " " + tw.span.unit;
        // The days in brackets are left out when the file's own unit is days, as they would repeat
        // the number just given. The view makes this a comparison of the text, not of pointers.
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

}  // namespace detail
}  // namespace quelbrook::hydrograph
