//===- tests/support/bytes.cpp - The bytes of binary files ----------------===//

#include "tests/support/bytes.h"

#include <bit>
#include <stdexcept>

namespace quelbrook::testing {
namespace {

// Turns numbers, data and hex text into the byte strings of binary files. The number functions and
// the length fields of a record all go through little_endian, which takes the low byte of an
// unsigned value first and so gives the same bytes on a machine of either byte order. Signed and
// real values are first made unsigned at the same width.
template <class Unsigned>
std::string little_endian(Unsigned v) {
  std::string s(sizeof v, '\0');
  for (char& c : s) {
    c = static_cast<char>(v & 0xFFU);
    v = static_cast<Unsigned>(v >> 8U);
  }
  return s;
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string le32(std::int32_t v) { return little_endian(static_cast<std::uint32_t>(v)); }
std::string le32f(float v) { return little_endian(std::bit_cast<std::uint32_t>(v)); }
std::string le64(double v) { return little_endian(std::bit_cast<std::uint64_t>(v)); }

std::string framed(std::string_view data) {
  const auto n = static_cast<std::uint32_t>(data.size());
  return framed(data, n, n);
}

std::string framed(std::string_view data, std::uint32_t lead, std::uint32_t trail) {
  return little_endian(lead) + std::string(data) + little_endian(trail);
}

std::string unhex(std::string_view hex) {
  std::string bytes;
  // -1 while no digit is waiting, else the first digit of a byte: "4a" leaves 4 here, then appends
  // 4 * 16 + 10 = 74.
  int high = -1;
  for (const char c : hex) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') continue;
    const int v = hex_digit(c);
    if (v < 0) throw std::invalid_argument("not a hex digit: " + std::string(1, c));
    if (high < 0) {
      high = v;
    } else {
      bytes += static_cast<char>(high * 16 + v);
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("an odd number of hex digits");
  return bytes;
}

}  // namespace quelbrook::testing
