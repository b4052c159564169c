//===- bench/make_bench_case.cpp - Writes the benchmark case's files ------===//
//
// make_bench_case [--unframed] [--one-write] DIR [PASSED_YEARS] writes into
// DIR the six hydrograph files case1.hyd to case6.hyd, the accounting-point
// file points.txt and the parameter file bench.par that runs all six cases,
// with PASSED_YEARS (72 if not given) simulated years before the first
// accounting year. Flows are pseudo-random but the same on every run and
// differ from file to file; the times are those of one model run, the same in
// every file, and grow by unequal steps that make every accounting year 365.25
// days long. With --unframed the files hold the same case unframed, as the
// model's stream files of 8-byte values do: the fields back to back with no
// record lengths, the count written as -N and the directory's first field the
// 4 bytes "TIME".
//
// How a file is written sets the sizes of the page-cache folios that hold it
// for as long as it stays cached, and every reader of the file is slower on
// small ones. The hydrograph writer hands the kernel whole records, about
// 64 KB at a time at offsets that are no multiple of the page, and the kernel
// caches such a file in small folios. With --one-write each file is then read
// back and written anew with one write of the whole file, which the kernel
// caches in large folios (up to 2 MiB).
//
#include "bench/bench_case.h"
#include "hydlayout/layout.h"
#include "records/run_context.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

constexpr double DAYS_PER_STEP = 365.25 / qbb::STEPS_PER_YEAR;  ///< the mean step, in days
constexpr double FIRST_STEP_DAYS = 1.0;  ///< the step that starts the simulation

// The times and flows of one file's steps, the same for both layouts. The
// times are the same in every file, as in the runs of one model: the
// accounting compares the cases' times and stops where they differ.
class step_source {
 public:
  explicit step_source(int file) : flows_(static_cast<std::uint64_t>(1000 + file)) {}

  /// The next step: its time, and its flows in q. After the first step the
  /// steps come in pairs whose lengths differ from the mean by +d and -d, so
  /// that each accounting year (24 steps after the first) spans 365.25 days,
  /// as the accounting expects, though no two steps are alike.
  double next(std::vector<double>& q) {
    ++step_;
    if (step_ == 1) {
      t_ += FIRST_STEP_DAYS;
    } else if (step_ % 2 == 0) {
      d_ = change_(times_);
      t_ += DAYS_PER_STEP + d_;
    } else {
      t_ += DAYS_PER_STEP - d_;
    }
    for (double& v : q) v = flow_(flows_);
    return t_;
  }

 private:
  std::mt19937_64 flows_;
  std::mt19937_64 times_{77};
  std::uniform_real_distribution<double> flow_{-20.0, 900.0};
  std::uniform_real_distribution<double> change_{-1.5, 1.5};
  long long step_ = 0;
  double d_ = 0.0;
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

/// Writes the file at `path` anew with one write of all its bytes, through a
/// temporary beside it that then replaces it.
bool write_anew_in_one_write(const std::string& path) {
  const std::string temporary = path + ".one-write";
  std::vector<char> bytes;
  bool ok = false;
  const int in = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  if (in >= 0 && ::fstat(in, &st) == 0) {
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(in, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ok = got == bytes.size();
  }
  if (in >= 0) ::close(in);
  const int out =
      ok ? ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644) : -1;
  ok = out >= 0;
  // One call writes the whole file (Linux writes up to 2 GiB less a page in
  // one); the loop is there for a signal or a larger file.
  std::size_t done = 0;
  while (ok && done < bytes.size()) {
    const ssize_t n = ::write(out, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    ok = n > 0;
    if (ok) done += static_cast<std::size_t>(n);
  }
  if (out >= 0 && ::close(out) != 0) ok = false;
  if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) ok = false;
  if (!ok) {
    std::fprintf(stderr, "make_bench_case: cannot write %s anew: %s\n", path.c_str(),
                 std::strerror(errno));
    if (out >= 0) ::unlink(temporary.c_str());
  }
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  bool unframed = false;
  bool one_write = false;
  for (; argc > 1 && argv[1][0] == '-' && argv[1][1] == '-'; --argc, ++argv) {
    if (std::strcmp(argv[1], "--unframed") == 0) {
      unframed = true;
    } else if (std::strcmp(argv[1], "--one-write") == 0) {
      one_write = true;
    } else {
      break;
    }
  }
  const int passed_years = argc == 3 ? std::atoi(argv[2]) : qbb::PASSED_YEARS;
  if ((argc != 2 && argc != 3) || argv[1][0] == '-' || passed_years < 1 || passed_years > 100000) {
    std::fprintf(stderr, "usage: make_bench_case [--unframed] [--one-write] DIR [PASSED_YEARS]\n");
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
    const bool written =
        write_hydrograph(path, f, steps, l) && (!one_write || write_anew_in_one_write(path));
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
