//===- util/fatal.cpp - Fatal message routines ----------------------------===//

#include "util/fatal.h"

#include "records/console.h"
#include "records/free_format.h"
#include "records/run_end.h"
#include "util/strings.h"

namespace quelbrook::util {
namespace {

// The four routines below are declared [[noreturn]] and end in this call, so it must not return
// either.
[[noreturn]] void finish(records::run_context& ctx, const records::ff_line& l) {
  records::console_ff(ctx, l);
  // Comes last because nothing after it runs.
  records::end_run(ctx, records::exit_status::stopped);
}

}  // namespace

void ERROR(records::run_context& ctx, std::string_view text) {
  records::ff_line l;
  l.text(significant(text));
  finish(ctx, l);
}

void ERROR2(records::run_context& ctx, std::string_view text1, std::string_view text2) {
  records::ff_line l;
  // An all-blank text1 still gives one blank, so two blanks then precede text2.
  l.text(significant(text1)).text(" ").text(significant(text2));
  finish(ctx, l);
}

// Narrower signed integers widen to 64 bits without loss.
void ERRORINT(records::run_context& ctx, std::string_view text, std::int64_t value) {
  records::ff_line l;
  l.text(significant(text)).text(" ").integer(value);
  finish(ctx, l);
}

void ERRORDBL(records::run_context& ctx, std::string_view text, double value) {
  records::ff_line l;
  // An integer passed here converts to double and is written as a real; ERRORINT keeps it an
  // integer.
  l.text(significant(text)).text(" ").real(value);
  finish(ctx, l);
}

}  // namespace quelbrook::util
