//===- util/fatal.h - Fatal message routines ------------------------------===//
//
// A reader that meets a condition it cannot go on from writes one free-format
// console line and ends the run (exit status 1). Each text is printed cut to
// its significant length (LENGTH: an all-blank text prints as one blank); a
// one-blank text item separates the message from what follows it.
//
#pragma once

#include <cstdint>
#include <string_view>

namespace quelbrook::records {
class run_context;
}  // namespace quelbrook::records

namespace quelbrook::util {

/// Each writes its line on the run's console and ends the run.
[[noreturn]] void ERROR(records::run_context& ctx, std::string_view text);
[[noreturn]] void ERROR2(records::run_context& ctx, std::string_view text1, std::string_view text2);
[[noreturn]] void ERRORINT(records::run_context& ctx, std::string_view text, std::int64_t value);
[[noreturn]] void ERRORDBL(records::run_context& ctx, std::string_view text, double value);

}  // namespace quelbrook::util
