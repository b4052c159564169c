//===- tests/hydrograph/hyd_fixture.cpp - Hydrograph files for the tests --===//

#include "tests/hydrograph/hyd_fixture.h"

#include "hydrograph/readsfi.h"
#include "records/diagnostics.h"
#include "records/out_buffer.h"
#include "records/run_context.h"
#include "tools/hydfile/hydfile.h"

#include <gtest/gtest.h>

namespace quelbrook::hydrograph::testing {

// Makes hydrograph input for the tests and calls READSFI on it. Files come about in two ways:
// header, directory and step return framed bytes piece by piece, while the write functions go
// through hydfile. An sfi_call then holds the arguments and results of READSFI as members, so
// successive calls on one object share them.
std::string with_file(std::string text, const std::string& file) {
  // The search goes on after the inserted path, so an @ inside the path is not replaced again.
  for (auto at = text.find('@'); at != std::string::npos; at = text.find('@', at + file.size())) {
    text.replace(at, 1, file);
  }
  const std::string word = records::command_word(file);
  for (auto at = text.find('%'); at != std::string::npos; at = text.find('%', at + word.size())) {
    text.replace(at, 1, word);
  }
  return text;
}

std::string header(std::int32_t n, std::int32_t itmuni) { return framed(le32(n) + le32(itmuni)); }

std::string directory(const std::vector<std::string>& labels) {
  std::string d = le32(0);
  for (const std::string& l : labels) d += text<LENLABEL>(l).view();
  return framed(d);
}

std::string step(double t, const std::vector<double>& q) {
  std::string d = le64(t);
  for (const double v : q) d += le64(v);
  return framed(d);
}

std::vector<step_row> constant_steps(int count, double t0, double dt,
                                     const std::vector<double>& flows) {
  // Row i has time t0 + dt * i, so t0 itself gets no row: a t0 of 0 and a dt of 5 give 5, 10 and
  // so on.
  std::vector<step_row> rows;
  for (int i = 1; i <= count; ++i) rows.push_back({t0 + dt * i, flows});
  return rows;
}

void write_hydrograph(const std::filesystem::path& path, const hyd_description& d) {
  hydfile::hyd_data h;
  h.itmuni = d.itmuni;
  for (const std::string& label : d.labels) h.labels.push_back(hydfile::pad_label(label));
  for (const step_row& row : d.steps) {
    // Values are stored flat, so a row of another length would shift all later values to wrong
    // labels.
    ASSERT_EQ(row.values.size(), d.labels.size()) << "step at time " << row.time;
    h.times.push_back(row.time);
    h.values.insert(h.values.end(), row.values.begin(), row.values.end());
  }
  std::string error;
  ASSERT_EQ(hydfile::write_hydrograph(path.string(), h, error), 0) << error;
}

void write_csv_hydrograph(const std::filesystem::path& path, std::string_view csv) {
  hydfile::hyd_data h;
  std::string error;
  ASSERT_EQ(hydfile::parse_csv(csv, "fixture.csv", h, error), 0) << error;
  ASSERT_EQ(hydfile::write_hydrograph(path.string(), h, error), 0) << error;
}

sfi_call::sfi_call() {
  GAGE.fill(text<LENGAGE>());
  NAME.fill(text<LENNAME>());
  VOLM.fill(0.0);
}

void sfi_call::gages(int I, const std::vector<std::string_view>& ids) {
  int J = 0;
  // J counts from 1, as GAGE does; places after the last id keep what they held.
  for (std::string_view id : ids) GAGE(I, ++J) = id;
}

void sfi_call::run() {
  // As a run does at its end: a term file is put in place only when the
  // call came to its end; one that did not leaves it to the end of the
  // call's run, whose context drops it.
  READSFI(ctx(), FILE, GAGE, VOLM, NACCT, NYEAR, NSKIP, NAME, optBase, termfile, L, times, origin);
  std::string name;
  std::string why;
  // Reached only if READSFI returns.
  ASSERT_EQ(records::commit_outputs(ctx(), name, why), 0) << name << ": " << why;
}

run_result sfi_call::run_captured() {
  return quelbrook::testing::run_captured(ctx(), [this] { run(); });
}

}  // namespace quelbrook::hydrograph::testing
