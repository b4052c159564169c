//===- util/strings.h - Significant length, capitals, tokens, nearness ----===//
//
// Routines on blank-padded texts. The blank (0x20) is the only fill
// character: a tab or a NUL is significant, also at the end of a text.
// Positions are 1-based; none of these routines keeps state or reports errors.
// Two more tell how near two short texts are, for messages that suggest the
// text meant.
//
#pragma once

#include "util/capacities.h"
#include "util/text.h"

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace quelbrook::util {

/// Significant length: position of the last non-blank; 1 for an empty or
/// all-blank text, so that printing LENGTH characters prints at least one blank.
[[nodiscard]] int LENGTH(std::string_view t) noexcept;

/// Significant length, 0 for an empty or all-blank text.
[[nodiscard]] int LENGTH0(std::string_view t) noexcept;

/// The text cut to its LENGTH: without its trailing blanks, but never empty.
/// An all-blank text gives its first blank, an empty one a blank of static
/// storage.
[[nodiscard]] std::string_view significant(std::string_view t) noexcept;

/// The text cut to its LENGTH0: without its trailing blanks; empty for an
/// empty or all-blank text.
[[nodiscard]] std::string_view significant0(std::string_view t) noexcept;

/// Folds "a" to "z" to capitals in place; every other byte is unchanged.
void UPPERCASE(std::span<char> t) noexcept;

/// The next token of `line` at or after position `start`: blank-separated, or
/// enclosed in double quotes (quotes not included, blanks inside kept, "" an
/// empty token). Sets `pos` to where the scan for the following token may
/// start and `ios` to 0 when a token was found, -1 when none was (the line used
/// up, or a quote not closed); the result is then blank. `start` is read before
/// `pos` is written, so one variable may serve as both. Tokens longer than 256
/// characters are cut.
[[nodiscard]] text<LENTOKEN> CHARIN(std::string_view line, int start, int& pos, int& ios) noexcept;

/// Passes over blanks from `pos`; true when the position has passed the end of `line`.
[[nodiscard]] bool EOL(std::string_view line, int& pos) noexcept;

/// The text without its blanks (anywhere in it), "a" to "z" as capitals:
/// two labels that differ only in letter case and blanks fold the same.
[[nodiscard]] std::string folded(std::string_view t);

/// The Levenshtein distance of `a` and `b`: the fewest single-byte
/// insertions, deletions and substitutions that make one the other. Meant
/// for short texts (it takes time in the product of the lengths).
[[nodiscard]] std::size_t edit_distance(std::string_view a, std::string_view b);

}  // namespace quelbrook::util
