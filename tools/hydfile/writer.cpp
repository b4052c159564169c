//===- tools/hydfile/writer.cpp - A whole hydrograph file to disk ---------===//
//
// The file goes out through the layout library's writer: under a temporary
// name beside the target, put in its place only when it is complete.
//
#include "tools/hydfile/hydfile.h"

#include "records/run_context.h"
#include "records/status.h"

#include <limits>

namespace quelbrook::hydfile {

namespace {

/// The reason `h` cannot be written, or empty when it is well formed.
std::string malformed(const hyd_data& h) {
  if (h.series() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return "too many series for the 4-byte series count";
  }
  for (std::size_t k = 0; k < h.labels.size(); ++k) {
    if (h.labels[k].size() != static_cast<std::size_t>(LENLABEL)) {
      return "label " + std::to_string(k + 1) + " is " + std::to_string(h.labels[k].size()) +
             " characters long, not " + std::to_string(LENLABEL);
    }
  }
  if (h.values.size() != h.steps() * h.series()) {
    return std::to_string(h.values.size()) + " values for " + std::to_string(h.steps()) +
           " steps of " + std::to_string(h.series()) + " series";
  }
  return hydlayout::layout_fault(h.layout, h.series());
}

}  // namespace

std::string pad_label(std::string_view text) {
  std::string label(text);
  if (label.size() < static_cast<std::size_t>(LENLABEL)) label.resize(LENLABEL, ' ');
  return label;
}

int write_hydrograph(std::string_view path, const hyd_data& h) {
  std::string error;
  return write_hydrograph(path, h, error);
}

int write_hydrograph(std::string_view path, const hyd_data& h, std::string& error) {
  error.clear();
  if (std::string why = malformed(h); !why.empty()) {
    error = std::string(path) + ": not written: " + why;
    return records::IOSTAT_BAD_VALUE;
  }
  // The file is written and its failure told in `error`: no run state of a
  // caller's is touched, so it is written in a context of its own.
  records::run_context ctx;
  hydlayout::writer out(ctx);
  int st = out.open(path, h.layout);
  if (st == 0) st = out.header(h.itmuni, h.labels, h.lead);
  const std::span<const double> values(h.values);
  for (std::size_t step = 0; st == 0 && step < h.steps(); ++step) {
    st = out.step(h.times[step], values.subspan(step * h.series(), h.series()));
  }
  if (st == 0) st = out.commit();
  if (st != 0) error = out.error();
  return st;
}

}  // namespace quelbrook::hydfile
