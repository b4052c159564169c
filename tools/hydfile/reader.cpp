//===- tools/hydfile/reader.cpp - A whole hydrograph file into memory -----===//
//
// The file is read through the layout library's reader, in whatever layout it
// has; the layout and the directory's leading field are kept with the data,
// so that writing it back gives the same file.
//
#include "tools/hydfile/hydfile.h"

#include "records/run_context.h"
#include "records/status.h"

#include <utility>

namespace quelbrook::hydfile {

int read_hydrograph(std::string_view path, hyd_data& h, std::string& error) {
  file_failure failure;
  const int st = read_hydrograph(path, h, failure);
  error = std::move(failure.message);
  return st;
}

int read_hydrograph(std::string_view path, hyd_data& h, file_failure& failure) {
  // The file is read and its failure told in `failure`: no run state of a
  // caller's is touched, so it is read in a context of its own.
  records::run_context ctx;
  hydlayout::reader in(ctx);
  h = hyd_data{};
  int st = in.open(path);
  if (st == 0) st = in.read_header();
  std::string labels;
  if (st == 0) st = in.read_directory(labels);
  const auto fail = [&](int status) {
    failure = {in.name(), in.failed_record(), in.reason(), in.error()};
    return status;
  };
  if (st != 0) return fail(st);
  h.layout = in.file_layout();
  h.lead = in.directory_lead();
  h.itmuni = in.itmuni();
  for (std::size_t at = 0; at < labels.size(); at += hydlayout::LABEL_BYTES) {
    h.labels.push_back(labels.substr(at, hydlayout::LABEL_BYTES));
  }
  double time = 0;
  std::vector<double> row;
  while ((st = in.next_step(time, row)) == 0) {
    h.times.push_back(time);
    h.values.insert(h.values.end(), row.begin(), row.end());
  }
  if (st != records::IOSTAT_END) return fail(st);
  failure = {};
  return 0;
}

}  // namespace quelbrook::hydfile
