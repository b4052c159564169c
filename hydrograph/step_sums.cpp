//===- hydrograph/step_sums.cpp - A step record's flows into the year's sums ===//
//
// The AVX2 loop does four series at a time with separate multiply and add
// instructions (the target has no fused multiply-add, and the build allows
// no contraction), so its sums are bit for bit those of the plain loop.
// Whether the processor has AVX2 is asked (CPUID, which a virtual machine
// traps) only once a step record holds enough series for the vector loop to
// pay, so a small run never asks; the compiler's own probe is not used, for
// it is linked in as a start-up routine that runs in every process.
//
#include "hydrograph/step_sums.h"

#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#include <immintrin.h>
#endif

namespace quelbrook::hydrograph::detail {
namespace {

void add_products_plain(std::span<double> sums, const std::byte* values, double FACT) {
  for (std::size_t k = 0; k < sums.size(); ++k) {
    double q = 0.0;
    std::memcpy(&q, values + k * sizeof q, sizeof q);
    sums[k] = sums[k] + FACT * q;
  }
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
constexpr std::size_t AVX2_DOUBLES = 4;  ///< doubles per AVX2 register

__attribute__((target("avx2"))) void add_products_avx2(std::span<double> sums,
                                                       const std::byte* values, double FACT) {
  const __m256d f = _mm256_set1_pd(FACT);
  const std::size_t n = sums.size();
  std::size_t k = 0;
  for (; k + AVX2_DOUBLES <= n; k += AVX2_DOUBLES) {
    const __m256d q = _mm256_loadu_pd(reinterpret_cast<const double*>(values + k * sizeof(double)));
    const __m256d product = _mm256_mul_pd(f, q);
    _mm256_storeu_pd(sums.data() + k, _mm256_add_pd(_mm256_loadu_pd(sums.data() + k), product));
  }
  add_products_plain(sums.subspan(k), values + k * sizeof(double), FACT);
}

/// Series of a step record from which the AVX2 loop is used: below, the
/// plain loop is as fast, and the processor is not asked.
constexpr std::size_t AVX2_FROM = 32;

/// True when the processor has AVX2 and the system saves its registers.
bool probe_avx2() noexcept {
  constexpr unsigned OSXSAVE = 1U << 27;  // leaf 1, ECX
  constexpr unsigned AVX = 1U << 28;      // leaf 1, ECX
  constexpr unsigned AVX2 = 1U << 5;      // leaf 7, EBX
  constexpr unsigned XMM_YMM = 6;         // XCR0: SSE and AVX state
  unsigned a = 0;
  unsigned b = 0;
  unsigned c = 0;
  unsigned d = 0;
  if (__get_cpuid(1, &a, &b, &c, &d) == 0 || (c & (OSXSAVE | AVX)) != (OSXSAVE | AVX)) {
    return false;
  }
  unsigned xcr0 = 0;
  unsigned xcr0_high = 0;
  __asm__("xgetbv" : "=a"(xcr0), "=d"(xcr0_high) : "c"(0));
  if ((xcr0 & XMM_YMM) != XMM_YMM) return false;
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d) == 0) return false;
  return (b & AVX2) != 0;
}

bool has_avx2() {
  static const bool yes = probe_avx2();
  return yes;
}
#endif

}  // namespace

void add_products(std::span<double> sums, const std::byte* values, double FACT) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
  if (sums.size() >= AVX2_FROM && has_avx2()) {
    add_products_avx2(sums, values, FACT);
    return;
  }
#endif
  add_products_plain(sums, values, FACT);
}

void add_used_products(std::span<double> sums, const std::byte* values, double FACT,
                       std::span<const std::size_t> used) {
  for (const std::size_t k : used) {
    double q = 0.0;
    std::memcpy(&q, values + k * sizeof q, sizeof q);
    sums[k] = sums[k] + FACT * q;
  }
}

}  // namespace quelbrook::hydrograph::detail
