//===- auxlib/real_array.cpp - Real-array file reader ---------------------===//

#include "auxlib/real_array.h"

#include "auxlib/table_extent.h"
#include "records/diagnostics.h"
#include "records/text_files.h"
#include "records/value_list.h"
#include "util/fatal.h"

#include <vector>

namespace quelbrook::auxlib {

// Loads the table in one forward pass over the file: the span is checked against the extents
// before the file is opened, the header records are passed over, then each row is one list read
// into the caller's cells.
void READREAL(records::run_context& ctx, std::string_view FNAME, std::span<double> RDATA, int NROW,
              int NCOL, int NHEAD, quelbrook::source_site caller) {
  records::trace_scope scope(ctx, "READREAL", caller);
  const std::size_t ncell = detail::cells(NROW, NCOL);
  detail::require_extent(ctx, "RDATA", RDATA.size(), ncell);

  records::text_in file(ctx);
  if (file.open(FNAME) != 0) util::ERROR2(ctx, "Error opening file", FNAME);

  for (int h = 1; h <= NHEAD; ++h) {
    // An empty item list consumes a record and stores nothing.
    if (records::read_list(file, {}) != 0) util::ERROR2(ctx, "Error reading file header", FNAME);
  }

  const std::size_t ncol = detail::cells(NCOL, 1);
  std::vector<records::list_item> items;
  items.reserve(ncol);
  std::size_t cell = 0;
  for (int i = 1; i <= NROW; ++i) {
    items.clear();
    // Each item refers to a cell of RDATA, so rows before a failing one are already filled.
    for (std::size_t j = 0; j < ncol; ++j) items.push_back(records::list_item::of(RDATA[cell++]));
    if (records::read_list(file, items) != 0) util::ERROR2(ctx, "Error reading file", FNAME);
  }
  file.close();
}

}  // namespace quelbrook::auxlib
