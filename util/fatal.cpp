//===- util/fatal.cpp - Fatal message routines ----------------------------===//

#include "util/fatal.h"

#include "util/records/console.h"
#include "util/records/free_format.h"
#include "util/records/run_end.h"
#include "util/strings.h"

namespace quelbrook::util {
namespace {

std::string_view cut(std::string_view t) {
  return t.empty() ? std::string_view(" ") : t.substr(0, static_cast<std::size_t>(LENGTH(t)));
}

[[noreturn]] void finish(const records::ff_line& l) {
  records::console_ff(l);
  records::end_run(records::exit_status::stopped);
}

}  // namespace

void ERROR(std::string_view text) {
  records::ff_line l;
  l.text(cut(text));
  finish(l);
}

void ERROR2(std::string_view text1, std::string_view text2) {
  records::ff_line l;
  l.text(cut(text1)).text(" ").text(cut(text2));
  finish(l);
}

void ERRORINT(std::string_view text, std::int64_t value) {
  records::ff_line l;
  l.text(cut(text)).text(" ").integer(value);
  finish(l);
}

void ERRORDBL(std::string_view text, double value) {
  records::ff_line l;
  l.text(cut(text)).text(" ").real(value);
  finish(l);
}

}  // namespace quelbrook::util
