//===- bench/make_bench_case.cpp - Writes the benchmark case's files ------===//
//
// make_bench_case DIR [PASSED_YEARS] writes into DIR the six hydrograph files
// case1.hyd to case6.hyd, the accounting-point file points.txt and the
// parameter file bench.par that runs all six cases, with PASSED_YEARS (72 if
// not given) simulated years before the first accounting year. Flows are
// pseudo-random but the same on every run; times grow by unequal steps.
//
#include "bench/bench_case.h"
#include "util/records/binary_records.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace qr = quelbrook::records;
namespace qbb = quelbrook::bench;

namespace {

bool write_hydrograph(const std::string& path, int file, int steps) {
  qr::binary_out out;
  if (out.open(path) != 0) return false;
  const std::int32_t n = qbb::NSERIES;
  const std::int32_t itmuni = 4;
  int st = out.write({qr::bin_out_field::i4(n), qr::bin_out_field::i4(itmuni)});
  std::string dir;
  for (int k = 1; k <= qbb::NSERIES; ++k) {
    std::string label = qbb::series_label(k);
    label.resize(20, ' ');
    dir += label;
  }
  const std::int32_t dummy = 0;
  if (st == 0) st = out.write({qr::bin_out_field::i4(dummy), qr::bin_out_field::text(dir)});

  std::mt19937_64 gen(static_cast<std::uint64_t>(1000 + file));
  std::uniform_real_distribution<double> flow(-20.0, 900.0);
  std::uniform_real_distribution<double> length(14.0, 17.0);
  std::vector<double> q(qbb::NSERIES);
  double t = 0.0;
  for (int s = 1; s <= steps && st == 0; ++s) {
    t += length(gen);
    for (double& v : q) v = flow(gen);
    st = out.write({qr::bin_out_field::r8(t), qr::bin_out_field::r8s(q)});
  }
  const int closed = out.close();
  return st == 0 && closed == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int passed_years = argc == 3 ? std::atoi(argv[2]) : qbb::PASSED_YEARS;
  if ((argc != 2 && argc != 3) || passed_years < 1 || passed_years > 100000) {
    std::fprintf(stderr, "usage: make_bench_case DIR [PASSED_YEARS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int steps = qbb::passed_records(passed_years) + qbb::STEPS_PER_YEAR * qbb::NYEARS;
  for (int f = 1; f <= qbb::NFILES; ++f) {
    const std::string path = dir + "/case" + std::to_string(f) + ".hyd";
    if (!write_hydrograph(path, f, steps)) {
      std::fprintf(stderr, "make_bench_case: cannot write %s\n", path.c_str());
      return 1;
    }
  }
  std::ofstream points(dir + "/points.txt", std::ios::binary);
  for (int i = 1; i <= qbb::NPOINTS; ++i) {
    points << (i % 4 == 0 ? "*" : "_") << "Point" << i;  // the first character is not shown
    for (int j = 1; j <= qbb::point_gages(i); ++j) {
      points << ' ' << qbb::point_sign(i, j) << qbb::series_label(qbb::point_series(i, j));
    }
    points << "\r\n";
  }
  std::ofstream par(dir + "/bench.par", std::ios::binary);
  par << "benchmark: six cases of 256 series and 128 years\r\n"
      << "1.0\r\n"
      << dir << "/points.txt\r\n"
      << qbb::NFILES - 1 << "\r\n";
  for (int f = 1; f <= qbb::NFILES; ++f) par << dir << "/case" << f << ".hyd\r\n";
  par << dir << "/bench.htm\r\n"
      << "n\r\n"
      << "0 " << qbb::FIRSTYEAR - passed_years << ' ' << qbb::FIRSTYEAR << ' '
      << qbb::FIRSTYEAR + qbb::NYEARS - 1 << " 0 0\r\n";
  if (!points.good() || !par.good()) {
    std::fprintf(stderr, "make_bench_case: cannot write the text files in %s\n", dir.c_str());
    return 1;
  }
  return 0;
}
