//===- tests/support/bytes.h - The bytes of binary files ------------------===//
//
// Binary files built byte by byte in a test: little-endian numbers, records
// framed by their length (well formed or not), and bytes written out as hex.
//
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quelbrook::testing {

/// The 4 bytes of `v`, least significant first.
std::string le32(std::int32_t v);
/// The 4 bytes of the single-precision real `v`, least significant first.
std::string le32f(float v);
/// The 8 bytes of the double-precision real `v`, least significant first.
std::string le64(double v);

/// One binary record: its data's length in 4 bytes, the data, the length again.
std::string framed(std::string_view data);
/// A record around `data` with the leading and trailing lengths given, true or false.
std::string framed(std::string_view data, std::uint32_t lead, std::uint32_t trail);

/// Bytes from hex digits, two to a byte; blanks and line breaks between them
/// are ignored. Anything else, or an odd digit, throws std::invalid_argument.
std::string unhex(std::string_view hex);

}  // namespace quelbrook::testing
