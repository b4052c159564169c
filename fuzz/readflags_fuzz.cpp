//===- fuzz/readflags_fuzz.cpp - READFLAGS on any zone or flag file -------===//
//
// Input: a first line "NROW NCOL MXZONE" (a "*" anywhere in it reads the
// built-in form instead of a file), then the file. The cell table and the
// zone-name table are heap arrays of exactly the extents given, so any touch
// outside them is seen by the address sanitizer.
//
#include "auxlib/zone_flags.h"
#include "fuzz/fuzz_support.h"

#include <vector>

using namespace quelbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  records::run_context ctx;  // the run of this input alone
  std::string_view input = fuzz::as_chars(data, size);
  const std::string_view header = fuzz::first_line(input);
  const auto numbers = fuzz::header_numbers<3>(header, 1);
  // Up to 40 rows and 2100 columns (rows of more than 999 cells go on over
  // records), at most 20000 cells; up to 12 zone names.
  const int NROW = numbers[0] % 41;
  const int NCOL = numbers[1] % 2101;
  if (static_cast<long>(NROW) * NCOL > 20000) return 0;
  const int MXZONE = numbers[2] % 13;

  // A negative extent holds no cells.
  std::vector<std::int32_t> IFLAG(
      static_cast<std::size_t>(NROW > 0 ? NROW : 0) * static_cast<std::size_t>(NCOL > 0 ? NCOL : 0),
      -7);
  std::vector<text<16>> names(static_cast<std::size_t>(MXZONE > 0 ? MXZONE : 0));
  int NZONE = -7;
  const std::string FNAME = header.find('*') != std::string_view::npos
                                ? std::string("*")
                                : fuzz::write_scratch("zones.txt", input);
  fuzz::guarded(ctx, [&] {
    auxlib::READFLAGS(ctx, FNAME, IFLAG, NROW, NCOL, std::span<text<16>>(names), NZONE, MXZONE);
  });
  return 0;
}
