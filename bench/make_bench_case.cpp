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
#include "util/records/binary_records.h"

#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace qr = quelbrook::records;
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

// The directory's labels, each padded to 20 characters.
std::string directory_labels() {
  std::string dir;
  for (int k = 1; k <= qbb::NSERIES; ++k) {
    std::string label = qbb::series_label(k);
    label.resize(20, ' ');
    dir += label;
  }
  return dir;
}

bool write_hydrograph(const std::string& path, int file, int steps) {
  qr::binary_out out;
  if (out.open(path) != 0) return false;
  const std::int32_t n = qbb::NSERIES;
  const std::int32_t itmuni = 4;
  int st = out.write({qr::bin_out_field::i4(n), qr::bin_out_field::i4(itmuni)});
  const std::string dir = directory_labels();
  const std::int32_t dummy = 0;
  if (st == 0) st = out.write({qr::bin_out_field::i4(dummy), qr::bin_out_field::text(dir)});

  step_source source(file);
  std::vector<double> q(qbb::NSERIES);
  for (int s = 1; s <= steps && st == 0; ++s) {
    const double t = source.next(q);
    st = out.write({qr::bin_out_field::r8(t), qr::bin_out_field::r8s(q)});
  }
  const int closed = out.close();
  return st == 0 && closed == 0;
}

// Little-endian bytes of the unframed file, whatever the host's byte order.
void put_le(std::string& b, std::uint64_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<char>((v >> (8 * i)) & 0xffU));
}
void put_i4(std::string& b, std::int32_t v) { put_le(b, static_cast<std::uint32_t>(v), 4); }
void put_r8(std::string& b, double v) { put_le(b, std::bit_cast<std::uint64_t>(v), 8); }

bool write_unframed_hydrograph(const std::string& path, int file, int steps) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  std::string b;
  put_i4(b, -qbb::NSERIES);  // -N: 8-byte values
  put_i4(b, 4);              // ITMUNI
  b += "TIME";
  b += directory_labels();
  out.write(b.data(), static_cast<std::streamsize>(b.size()));

  step_source source(file);
  std::vector<double> q(qbb::NSERIES);
  for (int s = 1; s <= steps && out; ++s) {
    const double t = source.next(q);
    b.clear();
    put_r8(b, t);
    for (const double v : q) put_r8(b, v);
    out.write(b.data(), static_cast<std::streamsize>(b.size()));
  }
  out.close();
  return !out.fail();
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
    const bool written =
        unframed ? write_unframed_hydrograph(path, f, steps) : write_hydrograph(path, f, steps);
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
