//===- hydrograph/step_sums.h - A step record's flows into the year's sums ===//
//
// Internal to hydrograph/. Once per step record the year's sums take the
// step's volumes: SUM(k) = SUM(k) + FACT * Q(k). Each product is rounded to
// a double and then added to its own running sum, in every version of the
// loop, so that every version gives the same bits (the build never lets the
// compiler fuse or reorder the operations: -ffp-contract=off, no fast-math).
//
#pragma once

#include <cstddef>
#include <span>

namespace quelbrook::hydrograph::detail {

/// SUM(k) = SUM(k) + FACT * Q(k) for every k of `sums`: the values Q are the
/// sums.size() 8-byte reals at `values` (not necessarily aligned). Uses the
/// processor's 4-wide vector instructions where it has them.
void add_products(std::span<double> sums, const std::byte* values, double FACT);

/// The same for the series of `used` alone (0-based, each once): the same
/// operation, series by series, as the loop over all of them.
void add_used_products(std::span<double> sums, const std::byte* values, double FACT,
                       std::span<const std::size_t> used);

}  // namespace quelbrook::hydrograph::detail
