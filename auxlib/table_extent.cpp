//===- auxlib/table_extent.cpp - Extents of the tables the routines fill --===//

#include "auxlib/table_extent.h"

#include "records/diagnostics.h"

#include <string>

namespace quelbrook::auxlib::detail {

// Turns the extents a caller names into a cell count and compares that count with the size of the
// span, so a routine can check a table before touching it.
std::size_t cells(long long n1, long long n2) noexcept {
  // Tested before the casts: a negative extent would otherwise become a huge unsigned count.
  if (n1 <= 0 || n2 <= 0) return 0;
  return static_cast<std::size_t>(n1) * static_cast<std::size_t>(n2);
}

void require_extent(records::run_context& ctx, const char* array, std::size_t have,
                    std::size_t need, quelbrook::source_site site) {
  if (have >= need) return;
  records::error_report(ctx,
                        "array " + std::string(array) + " holds " + std::to_string(have) +
                            " elements, fewer than the " + std::to_string(need) +
                            " its extents name",
                        "", site);
}

}  // namespace quelbrook::auxlib::detail
