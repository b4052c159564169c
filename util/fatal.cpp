//===- util/fatal.cpp - Fatal message routines ----------------------------===//

#include "util/fatal.h"

#include "records/console.h"
#include "records/free_format.h"
#include "records/run_end.h"
#include "util/strings.h"

namespace quelbrook::util {
namespace {

[[noreturn]] void finish(const records::ff_line& l) {
  records::console_ff(l);
  records::end_run(records::exit_status::stopped);
}

}  // namespace

void ERROR(std::string_view text) {
  records::ff_line l;
  l.text(significant(text));
  finish(l);
}

void ERROR2(std::string_view text1, std::string_view text2) {
  records::ff_line l;
  l.text(significant(text1)).text(" ").text(significant(text2));
  finish(l);
}

void ERRORINT(std::string_view text, std::int64_t value) {
  records::ff_line l;
  l.text(significant(text)).text(" ").integer(value);
  finish(l);
}

void ERRORDBL(std::string_view text, double value) {
  records::ff_line l;
  l.text(significant(text)).text(" ").real(value);
  finish(l);
}

}  // namespace quelbrook::util
