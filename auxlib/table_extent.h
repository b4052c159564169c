//===- auxlib/table_extent.h - Extents of the tables the routines fill ----===//
//
// The auxiliary routines take their tables as spans together with the extents
// the caller names (NROW by NCOL, NK, NE, ...). They touch exactly the cells
// those extents name; a span too short to hold them is a fault of the calling
// program and ends the run with the record layer's error report instead of
// reaching outside the caller's storage.
//
#pragma once

#include "records/run_context.h"
#include "records/source_site.h"

#include <cstddef>

namespace quelbrook::auxlib::detail {

/// Cells of an n1 by n2 table; 0 when either extent is 0 or less.
[[nodiscard]] std::size_t cells(long long n1, long long n2) noexcept;

/// Returns when `have` elements hold the `need` cells; otherwise ends the run
/// with the error report naming `array` and both counts.
void require_extent(records::run_context& ctx, const char* array, std::size_t have,
                    std::size_t need,
                    quelbrook::source_site site = quelbrook::source_site::current());

}  // namespace quelbrook::auxlib::detail
