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
// The matching is in gage_matching.cpp, the per-step sums in step_sums.cpp,
// every message in readsfi_messages.cpp. The working tables of a call are
// one object on the heap, so that the call needs little stack.
//
#include "hydrograph/readsfi.h"

#include "hydlayout/layout.h"
#include "hydrograph/gage_matching.h"
#include "hydrograph/readsfi_messages.h"
#include "hydrograph/step_sums.h"
#include "hydrograph/term_file.h"
#include "records/checks.h"
#include "records/diagnostics.h"
#include "records/file_identity.h"
#include "records/fixed_layout.h"
#include "records/status.h"
#include "records/text_files.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string_view>

namespace quelbrook::hydrograph {
namespace {

/// The working tables of one call; they start afresh with every case.
struct sfi_work {
  explicit sfi_work(records::run_context& ctx)
      : DIR(ctx, "DIR"), INDEX(ctx, "INDEX"), terms(ctx), SUM(ctx, "SUM"), term(ctx, "term") {
    tw.ctx = &ctx;
  }
  detail::series_labels DIR;  ///< series labels
  detail::gage_index INDEX;   ///< +k, -k or 0 per gage slot
  detail::term_table terms;
  /// The directory as read, LENLABEL characters per label.
  std::array<char, static_cast<std::size_t>(LENLABEL) * MXHYD> labels{};
  /// A step record's time and values Q(1..N), where the record is not read
  /// in place.
  std::array<std::byte, sizeof(double) * (1 + MXHYD)> step{};
  records::array1<double, MXHYD> SUM;  ///< volume of each series in the year
  detail::term_sums term;
  records::fixed_line line;
  /// The series that terms use, each once, in ascending order (0-based).
  std::array<std::size_t, MXTERM> used{};
  std::size_t nused = 0;
  detail::time_warnings tw;  ///< the warnings about the file's times given so far
};

/// Series per used series below which only the used ones are summed.
constexpr std::size_t SPARSE_RATIO = 4;

/// Opens the hydrograph file and reads its header: any of the model's
/// layouts, framed or not, 8-byte or 4-byte values (widened to 8 as they are
/// read), the count written as N or as -N. Returns the number of series.
int open_file(hydlayout::reader& hyd, const path_text<LENFILE>& FILE) {
  if (hyd.open(FILE.view()) != records::IOSTAT_OK) detail::stop_cannot_open(FILE.view(), hyd);
  if (hyd.read_header() != records::IOSTAT_OK) detail::stop_header_unread(hyd);
  if (hyd.series() > MXHYD) detail::stop_too_many_series(hyd);
  return static_cast<int>(hyd.series());
}

/// Reads the directory into DIR(1..N). With N of 0 only the leading field
/// is read.
void read_directory(hydlayout::reader& hyd, int N, sfi_work& w) {
  const auto nlabel = static_cast<std::size_t>(N);
  const std::span<char> labels = std::span(w.labels).first(nlabel * LENLABEL);
  if (hyd.read_directory(labels) != records::IOSTAT_OK) detail::stop_directory_unread(hyd);
  const std::string_view all(w.labels.data(), w.labels.size());
  for (int K = 1; K <= N; ++K) {
    w.DIR(K) = all.substr(static_cast<std::size_t>(K - 1) * LENLABEL, LENLABEL);
  }
}

/// Matches the gage ids of points 1 to NACCT against DIR(1..N) into INDEX
/// and the term table; a gage id that cannot be matched ends the run.
void match_gages(const hydlayout::reader& hyd, const gage_table& GAGE, int NACCT, int N,
                 const name_table& NAME, const gage_origin& origin, sfi_work& w) {
  const detail::unmatched_gage u = detail::match_gages(GAGE, NACCT, w.DIR, N, w.INDEX, w.terms);
  if (u.fault != detail::gage_fault::none) {
    detail::stop_unmatched_gage(hyd, u, GAGE, NAME, w.DIR, N, origin);
  }
}

/// Passes over the NSKIP step records before the first accounting year and
/// starts T at the last one's time; the reference case records that time,
/// an impact case must agree with it. With NSKIP of 0 or less nothing is
/// read and T keeps no value.
void skip_leading_steps(hydlayout::reader& hyd, int NSKIP, int L, case_times& times,
                        records::valued<double>& T) {
  if (NSKIP <= 0) return;
  double t = 0.0;
  detail::require_skipped(hyd, hyd.skip_steps(NSKIP, t), NSKIP);
  T = t;
  if (L == 1) {
    times.skipped = true;
    times.skip_end = t;
  } else if (times.skipped && !detail::times_agree(t, times.skip_end)) {
    detail::stop_times_differ(hyd, L, 0, NSKIP, t, times.skip_end);
  }
}

/// Opens the case's term file, put in place with the run's other outputs at
/// its end; a term file that names an input ends the run.
void open_term_file(records::text_out& tf, const path_text<LENPATH>& termfile) {
  records::run_context& ctx = tf.context();
  if (records::names_an_input(ctx, termfile.view())) {
    detail::stop_term_file_is_input(ctx, termfile);
  }
  records::require(tf.open(termfile.view(), records::open_mode::deferred), tf);
}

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

/// How the step records of every year are summed: fixed for the whole file.
struct step_summing {
  std::span<std::byte> room;          ///< w.step, cut to one record: the time and N values
  std::span<double> sums;             ///< SUM(1..N)
  std::span<const std::size_t> used;  ///< the series the terms use
  bool sparse = false;                ///< true: only the used series are summed
};

/// How the step records of a file of N series are summed, for every year.
step_summing plan_summing(sfi_work& w, int N) {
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
  return {step_room, sums, used, w.nused * SPARSE_RATIO <= nq};
}

/// Sums the year's steps: reads its NSTEPYEAR step records in order and adds
/// FACT * Q(k) of each to SUM(k), FACT being the time since the step before
/// (T) over CUFT_PER_ACFT. T is left at the year's last step time; the time
/// before the year's first step is returned. The caller starts SUM at 0 for
/// the year.
double sum_year_steps(hydlayout::reader& hyd, records::valued<double>& T, const step_summing& s,
                      const detail::year_place& at, detail::time_warnings& tw) {
  const double start = T();
  tw.times[0] = start;
  // The steps are summed where they lie in the file's mapped window, as many
  // together as lie whole in it, within the record layer's guard: a file cut
  // under the sums ends the run with the error report below, so sums left
  // part way through are never used. Each step's time goes to tw.times[step]
  // as it is summed; the warnings on the times follow each run of steps.
  std::size_t next = 1;  // the step visited next
  const auto add_step = [&tw, &next, &s](const std::byte* data) noexcept {
    double time = 0.0;
    std::memcpy(&time, data, sizeof time);
    const double FACT = (time - tw.times[next - 1]) / CUFT_PER_ACFT;
    if (s.sparse) {
      detail::add_used_products(s.sums, data + sizeof time, FACT, s.used);
    } else {
      detail::add_products(s.sums, data + sizeof time, FACT);
    }
    tw.times[next] = time;
    ++next;
  };
  for (int step = 1; step <= NSTEPYEAR;) {
    const std::int64_t before = hyd.steps_read();
    next = static_cast<std::size_t>(step);
    std::int64_t got = 0;
    const int st = hyd.next_steps_visit(s.room, NSTEPYEAR - step + 1, add_step, got);
    for (std::int64_t k = 1; k <= got; ++k, ++step) {
      const double T0 = tw.times[static_cast<std::size_t>(step - 1)];
      const double time = tw.times[static_cast<std::size_t>(step)];
      if (time <= T0) [[unlikely]] {
        detail::warn_step_time(tw, before + k, at.IYR, step, T0, time);
      }
    }
    if (st != records::IOSTAT_OK) {
      // A file cut shorter by another process is no fault of the file's own.
      if (st == records::IOSTAT_SHRUNK) records::require(st, hyd.unit());
      detail::stop_step_unread(hyd, st, at, step);
    }
  }
  T = tw.times[static_cast<std::size_t>(NSTEPYEAR)];
  return start;
}

/// Forms the points' volumes of year IYR from the year's SUM: the terms'
/// volumes, then VOLM(1..NACCT, IYR), which the caller starts at 0.
void form_point_volumes(sfi_work& w, volume_plane& VOLM, int IYR) {
  // A term's volume is the sum of FACT * Q(idhyd) over the year's steps
  // from 0, in step order: the very operations that formed SUM(idhyd), so
  // it is taken from there, bit for bit the same.
  //
  // A point's volume adds or subtracts the volumes of its gages' series,
  // from 0 and in order of gage slot. The term table holds exactly the
  // slots INDEX gives a series, point by point and slot by slot, so a walk
  // over it makes the same operations in the same order as one over INDEX
  // without visiting the blank slots. The table's own columns are read
  // through spans of its nterm entries (nterm was checked against their
  // capacity as each entry was made); SUM and VOLM stay checked.
  const auto n = static_cast<std::size_t>(std::clamp(w.terms.nterm, 0, MXTERM));
  const auto idacct = w.terms.idacct.elements().first(n);
  const auto idhyd = w.terms.idhyd.elements().first(n);
  const auto signterm = w.terms.signterm.elements().first(n);
  const auto term = w.term.elements().first(n);
  for (std::size_t t = 0; t < n; ++t) {
    const double v = w.SUM(idhyd[t]);
    term[t] = v;
    double& V = VOLM(idacct[t], IYR);
    if (signterm[t] > 0.0) {
      V = V + v;
    } else {
      V = V - v;
    }
  }
}

/// The reference case records the time at the end of year IYR; an impact
/// case's must agree with it.
void compare_year_end(const hydlayout::reader& hyd, int L, int IYR, double T, case_times& times) {
  if (IYR > MXYEAR) return;
  double& t1 = times.year_end.at(static_cast<std::size_t>(IYR - 1));
  if (L == 1) {
    t1 = T;
    times.years = IYR;
  } else if (IYR <= times.years && !detail::times_agree(T, t1)) {
    detail::stop_times_differ(hyd, L, IYR, hyd.steps_read(), T, t1);
  }
}

}  // namespace

void READSFI(records::run_context& ctx, const path_text<LENFILE>& FILE, const gage_table& GAGE,
             volume_plane& VOLM, int NACCT, int NYEAR, int NSKIP, const name_table& NAME,
             int optBase, const path_text<LENPATH>& termfile, int L, case_times& times,
             const gage_origin& origin, quelbrook::source_site caller) {
  records::trace_scope scope(ctx, "READSFI", caller);
  const auto work = std::make_unique<sfi_work>(ctx);
  sfi_work& w = *work;
  if (L == 1) {
    // The reference records its times afresh.
    times.skipped = false;
    times.years = 0;
  }

  hydlayout::reader hyd(ctx);
  const int N = open_file(hyd, FILE);
  read_directory(hyd, N, w);
  match_gages(hyd, GAGE, NACCT, N, NAME, origin, w);

  // T has no value until a step record gives it one: with NSKIP of 0 or less
  // the first step has no start time, and the value check ends the run there.
  records::valued<double> T(ctx, "T");
  skip_leading_steps(hyd, NSKIP, L, times, T);

  records::text_out tf(ctx);
  if (optBase == 1) open_term_file(tf, termfile);

  const step_summing summing = plan_summing(w, N);
  const std::span<double> sums = summing.sums;
  // The run goes on unchanged when the times look wrong: it is warned of.
  detail::time_warnings& tw = w.tw;
  tw.file = hyd.name();
  tw.span = detail::year_span_check::of(hyd.itmuni());
  tw.nss = times.nss;
  for (int IYR = 1; IYR <= NYEAR; ++IYR) {
    // SUM(1..N) from 0; when only the used series are summed, only theirs
    // are ever read, and the others stay 0 from the start.
    if (summing.sparse) {
      for (const std::size_t k : summing.used) sums[k] = 0.0;
    } else {
      std::fill(sums.begin(), sums.end(), 0.0);
    }
    for (int I = 1; I <= NACCT; ++I) VOLM(I, IYR) = 0.0;
    w.term.fill(0.0);
    const double start = sum_year_steps(hyd, T, summing, {IYR, NYEAR, NSKIP}, tw);
    if (tw.span.on) {
      const double span = T() - start;
      if (span < tw.span.lo || span > tw.span.hi) [[unlikely]]
        detail::warn_year_span(tw, IYR, start, T());
    }
    form_point_volumes(w, VOLM, IYR);
    compare_year_end(hyd, L, IYR, T(), times);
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
