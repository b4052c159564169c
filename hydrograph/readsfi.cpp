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

#include "hydrograph/term_file.h"
#include "util/fatal.h"
#include "util/hydlayout/layout.h"
#include "util/records/checks.h"
#include "util/records/console.h"
#include "util/records/diagnostics.h"
#include "util/records/file_identity.h"
#include "util/records/fixed_layout.h"
#include "util/records/free_format.h"
#include "util/records/status.h"
#include "util/records/text_files.h"
#include "util/strings.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#endif

namespace quelbrook::hydrograph {
namespace {

/// The working tables of one call; they start afresh with every case.
struct sfi_work {
  records::array1<text<LENLABEL>, MXHYD> DIR{"DIR"};    ///< series labels
  records::array2<int, MXACCT, MXGAGE> INDEX{"INDEX"};  ///< +k, -k or 0 per gage slot
  detail::term_table terms;
  /// A step record's time and values Q(1..N), where the record is not read
  /// in place.
  std::array<std::byte, sizeof(double) * (1 + MXHYD)> step{};
  records::array1<double, MXHYD> SUM{"SUM"};  ///< volume of each series in the year
  detail::term_sums term{"term"};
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
void read_directory(hydlayout::reader& hyd, int N, const text<LENFILE>& FILE, sfi_work& w) {
  std::array<char, static_cast<std::size_t>(LENLABEL) * MXHYD> raw{};
  const auto nlabel = static_cast<std::size_t>(N);
  const std::span<char> labels = std::span(raw).first(nlabel * LENLABEL);
  if (hyd.read_directory(labels) != records::IOSTAT_OK) {
    util::ERROR2("Cannot read directory", FILE.view());
  }
  const std::string_view all(raw.data(), raw.size());
  for (int K = 1; K <= N; ++K) {
    w.DIR(K) = all.substr(static_cast<std::size_t>(K - 1) * LENLABEL, LENLABEL);
  }
}

/// Builds INDEX and the term table from the gage ids of points 1 to NACCT.
/// The match is the highest series whose label equals the gage id's columns
/// 2 to 21 byte for byte; the sign is looked at only once a label matched.
void match_gages(const gage_table& GAGE, int NACCT, int N, const text<LENFILE>& FILE, sfi_work& w) {
  w.terms.nterm = 0;
  for (int I = 1; I <= NACCT; ++I) {
    for (int J = 1; J <= MXGAGE; ++J) {
      const text<LENGAGE>& gage = GAGE(I, J);
      if (is_blank(gage.view())) {
        w.INDEX(I, J) = 0;
        continue;
      }
      const std::string_view label = gage.sub(2, LENGAGE);
      int match = 0;
      for (int K = 1; K <= N; ++K) {
        if (w.DIR(K).view() == label) match = K;
      }
      if (match == 0) {
        records::ff_line l;
        l.text("Error reading file ").text(util::significant0(FILE.view()));
        records::console_line(l.view());
        util::ERROR2("No match to gage", gage.view());
      }
      const char sign = gage.at(1);
      if (sign != '+' && sign != '-') util::ERROR2("Invalid gage type", gage.view());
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

/// Sums the year's steps: reads its NSTEPYEAR step records in order and adds
/// FACT * Q(k) of each to SUM(k), FACT being the time since the step before
/// (T) over CUFT_PER_ACFT. T is left at the year's last step time. The caller
/// starts SUM at 0 for the year.
void sum_year_steps(hydlayout::reader& hyd, const text<LENFILE>& FILE, records::valued<double>& T,
                    const step_summing& s) {
  for (int step = 1; step <= NSTEPYEAR; ++step) {
    const double T0 = T();
    const std::byte* data = nullptr;
    if (const int st = hyd.next_step(s.room, data); st != records::IOSTAT_OK) {
      // A file cut shorter by another process is no fault of the file's own.
      if (st == records::IOSTAT_SHRUNK) records::require(st, hyd.unit());
      util::ERROR2("Error reading file", FILE.view());
    }
    double time = 0.0;
    std::memcpy(&time, data, sizeof time);
    T = time;
    const double FACT = (time - T0) / CUFT_PER_ACFT;
    if (s.sparse) {
      add_used_products(s.sums, data + sizeof time, FACT, s.used);
    } else {
      add_products(s.sums, data + sizeof time, FACT);
    }
  }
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

}  // namespace

void READSFI(const text<LENFILE>& FILE, const gage_table& GAGE, volume_plane& VOLM, int NACCT,
             int NYEAR, int NSKIP, const name_table& NAME, int optBase,
             const text<LENPATH>& termfile, quelbrook::source_site caller) {
  records::trace_scope scope("READSFI", caller);
  sfi_work w;

  // Any of the model's layouts: framed or not, 8-byte or 4-byte values
  // (widened to 8 as they are read), the count written as N or as -N.
  hydlayout::reader hyd;
  if (hyd.open(FILE.view()) != records::IOSTAT_OK) util::ERROR2("Cannot open file", FILE.view());
  if (hyd.read_header() != records::IOSTAT_OK) util::ERROR2("Cannot read count", FILE.view());
  if (hyd.series() > MXHYD) util::ERRORINT("Too many HYDMOD items", hyd.series());
  const int N = static_cast<int>(hyd.series());
  read_directory(hyd, N, FILE, w);
  match_gages(GAGE, NACCT, N, FILE, w);

  // T has no value until a step record gives it one: with NSKIP of 0 or less
  // the first step has no start time, and the value check ends the run there.
  records::valued<double> T("T");
  if (NSKIP > 0) {
    double t = 0.0;
    records::require(hyd.skip_steps(NSKIP, t), hyd.unit());
    T = t;
  }

  records::text_out tf;
  if (optBase == 1) {
    // The term file is put in place with the run's other outputs at its end.
    if (records::names_an_input(termfile.view())) {
      util::ERROR2("Output file is an input", termfile.view());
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
  for (int IYR = 1; IYR <= NYEAR; ++IYR) {
    std::fill(sums.begin(), sums.end(), 0.0);  // SUM(1..N)
    for (int I = 1; I <= NACCT; ++I) VOLM(I, IYR) = 0.0;
    w.term.fill(0.0);
    sum_year_steps(hyd, FILE, T, summing);
    form_point_volumes(w, VOLM, IYR);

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
