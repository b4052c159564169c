//===- bench/readsfi_bench.cpp - The reading phase of the benchmark case --===//
//
// readsfi_bench DIR [PASSED_YEARS] reads the six hydrograph files of the
// benchmark case with READSFI, as a run does between the accounting-point
// file and the report, and prints the sum of all volumes. It times the reader
// apart from the driver and the report. PASSED_YEARS is the generator's (72
// if not given).
//
#include "bench/bench_case.h"
#include "hydrograph/readsfi.h"
#include "records/console.h"
#include "records/run_context.h"
#include "records/run_end.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

namespace qb = quelbrook;
namespace qbb = quelbrook::bench;

namespace {

// The run data, owned once as the driver owns them.
struct run_tables {
  explicit run_tables(qb::records::run_context& ctx)
      : GAGE(ctx, "GAGE"), NAME(ctx, "NAME"), VOLM(ctx, "VOLM") {}
  qb::gage_table GAGE;
  qb::name_table NAME;
  qb::volume_array VOLM;
};

}  // namespace

int main(int argc, char** argv) {
  const int passed_years = argc == 3 ? std::atoi(argv[2]) : qbb::PASSED_YEARS;
  if ((argc != 2 && argc != 3) || passed_years < 1 || passed_years > 100000) {
    std::fprintf(stderr, "usage: readsfi_bench DIR [PASSED_YEARS]\n");
    return 2;
  }
  const int nskip = qbb::passed_records(passed_years);
  const std::string dir = argv[1];
  // The reading phase of one run, in its own context.
  qb::records::run_context ctx;
  const auto run = std::make_unique<run_tables>(ctx);
  qb::gage_table& GAGE = run->GAGE;
  qb::name_table& NAME = run->NAME;
  qb::volume_array& VOLM = run->VOLM;
  for (int i = 1; i <= qbb::NPOINTS; ++i) {
    NAME(i) = "Point" + std::to_string(i);
    for (int j = 1; j <= qbb::point_gages(i); ++j) {
      std::string gage(1, qbb::point_sign(i, j));
      gage += qbb::series_label(qbb::point_series(i, j));
      GAGE(i, j) = gage;
    }
  }
  const qb::path_text<qb::LENPATH> termfile;
  qb::hydrograph::case_times times;
  const qb::hydrograph::gage_origin origin;
  try {
    for (int L = 1; L <= qbb::NFILES; ++L) {
      const qb::path_text<qb::LENFILE> FILE(dir + "/case" + std::to_string(L) + ".hyd");
      qb::hydrograph::READSFI(ctx, FILE, GAGE, VOLM.plane(L), qbb::NPOINTS, qbb::NYEARS, nskip,
                              NAME, 0, termfile, L, times, origin);
    }
  } catch (const qb::records::run_end& e) {
    qb::records::flush_console(ctx);
    return e.code();
  }
  double total = 0.0;
  for (int L = 1; L <= qbb::NFILES; ++L) {
    for (int y = 1; y <= qbb::NYEARS; ++y) {
      for (int i = 1; i <= qbb::NPOINTS; ++i) total += VOLM(i, y, L);
    }
  }
  std::printf("%.17g\n", total);
  return 0;
}
