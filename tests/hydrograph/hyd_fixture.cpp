//===- tests/hydrograph/hyd_fixture.cpp - Hydrograph files for the tests --===//

#include "tests/hydrograph/hyd_fixture.h"

#include "hydrograph/readsfi.h"
#include "tools/hydfile/hydfile.h"
#include "util/records/console.h"
#include "util/records/run_end.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

namespace quelbrook::hydrograph::testing {

std::vector<step_row> constant_steps(int count, double t0, double dt, std::vector<double> flows) {
  std::vector<step_row> rows;
  for (int i = 1; i <= count; ++i) rows.push_back({t0 + dt * i, flows});
  return rows;
}

void write_hydrograph(const std::filesystem::path& path, const hyd_description& d) {
  hydfile::hydrograph h;
  h.itmuni = d.itmuni;
  for (const std::string& label : d.labels) h.labels.push_back(hydfile::pad_label(label));
  for (const step_row& row : d.steps) {
    ASSERT_EQ(row.values.size(), d.labels.size()) << "step at time " << row.time;
    h.times.push_back(row.time);
    h.values.insert(h.values.end(), row.values.begin(), row.values.end());
  }
  std::string error;
  ASSERT_EQ(hydfile::write_hydrograph(path.string(), h, error), 0) << error;
}

void write_csv_hydrograph(const std::filesystem::path& path, std::string_view csv) {
  hydfile::hydrograph h;
  std::string error;
  ASSERT_EQ(hydfile::parse_csv(csv, "fixture.csv", h, error), 0) << error;
  ASSERT_EQ(hydfile::write_hydrograph(path.string(), h, error), 0) << error;
}

std::string le32(std::int32_t v) {
  std::string s(4, '\0');
  std::memcpy(s.data(), &v, 4);
  return s;
}

std::string le32f(float v) {
  std::string s(sizeof v, '\0');
  std::memcpy(s.data(), &v, sizeof v);
  return s;
}

std::string le64(double v) {
  std::string s(8, '\0');
  std::memcpy(s.data(), &v, 8);
  return s;
}

std::string framed_with_length(std::string_view data, std::uint32_t length) {
  std::string len(4, '\0');
  std::memcpy(len.data(), &length, 4);
  return len + std::string(data) + len;
}

std::string framed(std::string_view data) {
  return framed_with_length(data, static_cast<std::uint32_t>(data.size()));
}

void write_bytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream f(path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  ASSERT_TRUE(f.good()) << path;
}

std::string read_file(const std::filesystem::path& path) {
  std::ifstream f(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

outcome run_capturing(const std::function<void()>& call) {
  outcome o;
  records::console_capture cap;
  try {
    call();
  } catch (const records::run_end& e) {
    o.status = e.code();
  }
  o.out = cap.out();
  o.err = cap.err();
  return o;
}

sfi_call::sfi_call() {
  GAGE.fill(text<LENGAGE>());
  NAME.fill(text<LENNAME>());
  VOLM.fill(0.0);
}

void sfi_call::gages(int I, const std::vector<std::string_view>& ids) {
  int J = 0;
  for (std::string_view id : ids) GAGE(I, ++J) = id;
}

void sfi_call::run() { READSFI(FILE, GAGE, VOLM, NACCT, NYEAR, NSKIP, NAME, optBase, termfile); }

outcome sfi_call::run_captured() {
  return run_capturing([this] { run(); });
}

scratch_dir::scratch_dir() {
  static std::atomic<int> serial{0};
  dir_ = std::filesystem::temp_directory_path() /
         ("quelbrook-hyd-" + std::to_string(::getpid()) + "-" + std::to_string(++serial));
  std::filesystem::remove_all(dir_);
  std::filesystem::create_directories(dir_);
}

scratch_dir::~scratch_dir() {
  if (::testing::Test::HasFailure()) {
    std::fprintf(stderr, "kept test files in %s\n", dir_.c_str());
    return;
  }
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

}  // namespace quelbrook::hydrograph::testing
