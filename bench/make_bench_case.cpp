//===- bench/make_bench_case.cpp - Writes the benchmark case's files ------===//
//
// make_bench_case [--unframed] DIR [PASSED_YEARS] writes into DIR the six
// hydrograph files case1.hyd to case6.hyd, the accounting-point file
// points.txt and the parameter file bench.par that runs all six cases, with
// PASSED_YEARS (72 if not given) simulated years before the first accounting
// year. Flows are pseudo-random but the same on every run; times grow by
// unequal steps. With --unframed the files hold the same case unframed, as
// the model's stream files of 8-byte values do: the fields back to back with
// no record lengths, the count written as -N and the directory's first field
// the 4 bytes "TIME".
//
#include "bench/bench_case.h"
#include "hydlayout/layout.h"
#include "records/run_context.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace qbb = quelbrook::bench;

namespace {

// The times and flows of one file's steps, the same for both layouts.
class step_source {
 public:
  explicit step_source(int file) : gen_(static_cast<std::uint64_t>(1000 + file)) {}

  /// The next step: its time, and its flows in q.
  double next(std::vector<double>& q) {
    t_ += length_(gen_);
    for (double& v : q) v = flow_(gen_);
    return t_;
  }

 private:
  std::mt19937_64 gen_;
  std::uniform_real_distribution<double> flow_{-20.0, 900.0};
  std::uniform_real_distribution<double> length_{14.0, 17.0};
  double t_ = 0.0;
};

/// The directory's labels, each padded to 20 characters.
std::vector<std::string> directory_labels() {
  std::vector<std::string> labels;
  for (int k = 1; k <= qbb::NSERIES; ++k) {
    std::string label = qbb::series_label(k);
    label.resize(20, ' ');
    labels.push_back(label);
  }
  return labels;
}

/// Writes one file through the hydrograph writer, in the layout given.
bool write_hydrograph(const std::string& path, int file, int steps,
                      const quelbrook::hydlayout::layout& l) {
  quelbrook::records::run_context ctx;  // the file is written in a run of its own
  quelbrook::hydlayout::writer out(ctx);
  int st = out.open(path, l);
  if (st == 0) st = out.header(4, directory_labels());
  step_source source(file);
  std::vector<double> q(qbb::NSERIES);
  for (int s = 1; s <= steps && st == 0; ++s) {
    const double t = source.next(q);
    st = out.step(t, q);
  }
  if (st == 0) st = out.commit();
  if (st != 0) std::fprintf(stderr, "make_bench_case: %s\n", out.error().c_str());
  return st == 0;
}

}  // namespace

int main(int argc, char** argv) {
  const bool unframed = argc > 1 && std::strcmp(argv[1], "--unframed") == 0;
  if (unframed) {
    --argc;
    ++argv;
  }
  const int passed_years = argc == 3 ? std::atoi(argv[2]) : qbb::PASSED_YEARS;
  if ((argc != 2 && argc != 3) || passed_years < 1 || passed_years > 100000) {
    std::fprintf(stderr, "usage: make_bench_case [--unframed] DIR [PASSED_YEARS]\n");
    return 2;
  }
  const std::string dir = argv[1];
  const int steps = qbb::passed_records(passed_years) + qbb::STEPS_PER_YEAR * qbb::NYEARS;
  for (int f = 1; f <= qbb::NFILES; ++f) {
    const std::string path = dir + "/case" + std::to_string(f) + ".hyd";
    // Unframed files are the model's stream files of 8-byte values.
    const quelbrook::hydlayout::layout l =
        unframed ? quelbrook::hydlayout::layout{quelbrook::hydlayout::framing::unframed, 8, true}
                 : quelbrook::hydlayout::DEFAULT_LAYOUT;
    const bool written = write_hydrograph(path, f, steps, l);
    if (!written) {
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
