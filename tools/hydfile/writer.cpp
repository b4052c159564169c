//===- tools/hydfile/writer.cpp - The writer of hydrograph files ----------===//
//
// Every record goes out through the record layer's binary writer. The file is
// written under a temporary name beside the target and renamed over it once
// it is complete, so a failed write never leaves a half file in its place.
//
#include "tools/hydfile/hydfile.h"

#include "util/records/binary_records.h"
#include "util/records/status.h"

#include <filesystem>
#include <limits>
#include <system_error>

namespace quelbrook::hydfile {

namespace {

/// The reason `h` cannot be written, or empty when it is well formed.
std::string malformed(const hydrograph& h) {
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
  return {};
}

int write_records(records::binary_out& out, const hydrograph& h) {
  using records::bin_out_field;
  const auto n = static_cast<std::int32_t>(h.series());
  if (const int st = out.write({bin_out_field::i4(n), bin_out_field::i4(h.itmuni)}); st != 0) {
    return st;
  }
  std::string directory;
  directory.reserve(h.series() * static_cast<std::size_t>(LENLABEL));
  for (const std::string& label : h.labels) directory += label;
  const std::int32_t leading = 0;
  if (const int st = out.write({bin_out_field::i4(leading), bin_out_field::text(directory)});
      st != 0) {
    return st;
  }
  const std::span<const double> values(h.values);
  for (std::size_t step = 0; step < h.steps(); ++step) {
    const int st = out.write({bin_out_field::r8(h.times[step]),
                              bin_out_field::r8s(values.subspan(step * h.series(), h.series()))});
    if (st != 0) return st;
  }
  return 0;
}

}  // namespace

std::string pad_label(std::string_view text) {
  std::string label(text);
  if (label.size() < static_cast<std::size_t>(LENLABEL)) label.resize(LENLABEL, ' ');
  return label;
}

int write_hydrograph(std::string_view path, const hydrograph& h) {
  std::string error;
  return write_hydrograph(path, h, error);
}

int write_hydrograph(std::string_view path, const hydrograph& h, std::string& error) {
  error.clear();
  if (std::string why = malformed(h); !why.empty()) {
    error = std::string(path) + ": not written: " + why;
    return records::IOSTAT_BAD_VALUE;
  }
  const std::string target(path);
  const std::string temporary = target + ".part";
  records::binary_out out;
  int st = out.open(temporary);
  if (st == 0) st = write_records(out, h);
  if (st == 0) {
    st = out.close();
  } else {
    (void)out.close();
  }
  std::error_code ec;
  if (st == 0) {
    std::filesystem::rename(temporary, target, ec);
    if (!ec) return 0;
    st = records::IOSTAT_CANNOT_WRITE;
    error = target + ": cannot be replaced: " + ec.message();
  } else {
    error = target + ": cannot be written: " + std::string(records::describe_status(st));
    if (!out.detail().empty()) error += ": " + out.detail();
  }
  std::filesystem::remove(temporary, ec);
  return st;
}

}  // namespace quelbrook::hydfile
