//===- fuzz/charin_fuzz.cpp - CHARIN, LENGTH and EOL on any line ----------===//
//
// The input is one line. It is walked token by token from column 1 the way
// the accounting-point reader walks a record, and every result is checked
// against what the routines promise: the position never goes back, a token
// found is part of the line, a line used up gives a blank token with status
// -1 and the position just past the end.
//
#include "fuzz/fuzz_support.h"
#include "util/strings.h"

#include <algorithm>

using namespace quelbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view line = fuzz::as_chars(data, size);
  const int n = static_cast<int>(size);

  const int len0 = util::LENGTH0(line);
  if (len0 < 0 || len0 > n || util::LENGTH(line) != std::max(len0, 1)) __builtin_trap();
  // The cut texts are the line's first LENGTH0 and LENGTH characters; an
  // empty line cuts to one blank by the LENGTH rule.
  const std::string_view cut =
      n == 0 ? std::string_view(" ") : line.substr(0, static_cast<std::size_t>(std::max(len0, 1)));
  if (util::significant0(line) != line.substr(0, static_cast<std::size_t>(len0)) ||
      util::significant(line) != cut) {
    __builtin_trap();
  }

  int pos = 1;
  int ios = 0;
  // Every call either ends the walk or moves past at least one character.
  for (int calls = 0; calls <= n + 1; ++calls) {
    const int start = pos;
    const text<LENTOKEN> token = util::CHARIN(line, pos, pos, ios);
    if (pos < start) __builtin_trap();
    if (ios == -1) {
      if (token != text<LENTOKEN>() || pos != n + 1) __builtin_trap();
      break;
    }
    if (ios != 0 || pos <= start || pos > n + 1) __builtin_trap();
    const std::string_view t = util::significant0(token.view());
    if (!t.empty() && line.find(t) == std::string_view::npos) __builtin_trap();
  }
  if (ios != -1) __builtin_trap();

  // From any position EOL passes over blanks only.
  for (int p0 : {1, n / 2 + 1, n + 1}) {
    int p = p0;
    const bool end = util::EOL(line, p);
    if (p < p0 || end != (p > n)) __builtin_trap();
    for (int q = p0; q < p; ++q) {
      if (line[static_cast<std::size_t>(q - 1)] != ' ') __builtin_trap();
    }
  }
  return 0;
}
