//===- driver/accounting_file.cpp - Reading the accounting points ---------===//
//
// Tokens are taken with CHARIN: the name from column 1, then each gage slot
// from where the scan before it stopped. Once the record is used up every
// further scan gives a blank token, so the slots after the last gage id are
// blank. Names keep 24 characters and gage ids 21; tokens after the 16th gage
// id are not read.
//
// Each record is read and taken apart as "accounting point N", which an error
// report issued meanwhile names; the line of every point is kept for the
// hydrograph reader's messages.
//
#include "driver/accounting_file.h"

#include "driver/explanations.h"
#include "records/file_identity.h"

#include "records/console.h"
#include "records/diagnostics.h"
#include "records/fixed_layout.h"
#include "records/status.h"
#include "records/text_files.h"
#include "util/strings.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace quelbrook::driver {
namespace {

constexpr int NAME_SHOWN = 16;  ///< characters of a name in the console listing

/// What becomes of a tab in a point's record.
constexpr std::string_view TAB_IN_POINT =
    "only blanks separate the name and the gage ids, so the tab is kept inside a token";

/// What a read or the taking apart of the record of point `k` is, in the words
/// of the file format.
std::string point_reading(int k) {
  return "accounting point " + std::to_string(k) + ": a name and up to 16 gage ids";
}

/// Reads the next record as the record of point `k`; `what` keeps the words
/// for it.
int read_point(records::text_in& acct, run_data& d, int k, std::string& what) {
  what = point_reading(k);
  const records::reading_scope reading(d.ctx, what);
  return acct.read_text(d.LINE.span());
}

[[nodiscard]] constexpr bool is_letter_or_digit(char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

/// Warns when the name of point `k`, just read, begins with a letter or a
/// digit: the first character of a name is its marker and never shown.
void check_marker(const records::text_in& acct, int k, const text<LENNAME>& name) {
  const std::string_view full = util::significant0(name.view());
  if (full.empty() || !is_letter_or_digit(full.front())) return;
  const bool digit = full.front() >= '0' && full.front() <= '9';
  std::string s("accounting point ");
  s.append(std::to_string(k));
  s.append(" ");
  s.append(records::quote_text(full));
  s.append(" (file \"");
  s.append(acct.name());
  s.append("\", line ");
  s.append(records::count_text(acct.record_number()));
  s.append(") begins with a ");
  s.append(digit ? "digit" : "letter");
  s.append(": the first character of a name is a marker and never shown (* marks a mainstem ");
  s.append("point), so the report heads its column ");
  s.append(records::quote_text(full.substr(1)));
  records::warn(acct.context(), "a name without a marker", s);
}

/// A record without a name token still makes an accounting point: one with a
/// blank name and no gage ids, which shows 0 acre-feet everywhere.
void warn_blank_name(const records::text_in& acct, int k, std::string_view record) {
  const std::string_view used = util::significant0(record);
  std::string why;
  if (used.empty()) {
    why = "the line is blank";
  } else if (used.front() == '"') {
    why =
        "its name begins with a double quote that is not closed on the line (a quoted name "
        "runs to the next double quote)";
  } else {
    why = "no name could be taken from it";
  }
  records::warn(acct.context(), "an accounting point with a blank name",
                "accounting point " + std::to_string(k) + " (file \"" + acct.name() + "\", line " +
                    records::count_text(acct.record_number()) + ") gets a blank name: " + why +
                    "; it has no gage ids, so it shows 0 acre-feet in every year of the report");
}

/// From here on iyr0 is the year before the first accounting year. NYEAR is
/// exact or, when the period does not fit 32 bits, held out of 1 to MXYEAR.
void lower_period(run_data& d) {
  const std::int64_t before_first = std::int64_t{d.iyr0()} - 1;
  d.iyr0 = wrap32(before_first);
  d.NYEAR = saturate32(std::int64_t{d.iyr1()} - before_first);
}

/// Takes apart the record just read, d.LINE, as point d.NACCT (`what`), and
/// lists the point on the console.
void take_point(const records::text_in& acct, run_data& d, std::string_view what,
                records::fixed_line& l) {
  const records::reading_scope reading(d.ctx, what);
  if (d.NACCT > MXACCT) {
    // Said first, before the message service's traceback; a 33rd point then
    // ends the run here, with the subscript check of NAME.
    records::explain(d.ctx, "the accounting-point file \"" + acct.name() + "\" holds more than " +
                                std::to_string(MXACCT) + " accounting points: line " +
                                records::count_text(acct.record_number()) + " is point " +
                                std::to_string(d.NACCT) + ", and at most " +
                                std::to_string(MXACCT) + " are allowed");
    records::message(d.ctx, "Too many accounting points");
    (void)d.NAME(d.NACCT);
  }
  text<LENNAME>& name = d.NAME(d.NACCT);
  d.point_line(d.NACCT) = acct.record_number();

  const std::string_view record = d.LINE.view();
  warn_tab(acct, record, "accounting point " + std::to_string(d.NACCT), TAB_IN_POINT);
  int IOS = 0;
  int IPOS = 1;
  name = util::CHARIN(record, 1, IPOS, IOS).view();
  if (IOS != records::IOSTAT_OK) {
    warn_blank_name(acct, d.NACCT, record);
    std::string msg("Error reading account name ");
    msg.append(record);
    records::message(d.ctx, msg);
  } else {
    check_marker(acct, d.NACCT, name);
  }

  int igage = 0;
  for (int slot = 1; slot <= MXGAGE; ++slot) {
    text<LENGAGE>& gage = d.GAGE(d.NACCT, slot);
    gage = util::CHARIN(record, IPOS, IPOS, IOS).view();
    if (util::LENGTH0(gage.view()) > 0) ++igage;
  }

  l.clear();
  l.blanks(1)
      .integer(d.NACCT, 4)
      .blanks(1)
      .text(name.sub(d.ctx, 1, NAME_SHOWN), NAME_SHOWN)
      .blanks(1)
      .integer(igage, 5);
  records::console_line(d.ctx, l.view());
}

}  // namespace

void READACCT(run_data& d, quelbrook::source_site caller) {
  records::trace_scope scope(d.ctx, "READACCT", caller);

  records::text_in acct(d.ctx);
  records::note_input(d.ctx, d.acct_file.view());
  int IOS = acct.open(d.acct_file.view());
  d.acct_opened = IOS == records::IOSTAT_OK;
  if (IOS != records::IOSTAT_OK) {
    records::explain(d.ctx, "cannot open the accounting-point file \"" +
                                records::resolved_path(d.acct_file.view()) + "\"" +
                                record_place("the accounting-point file path", d.acct_path_line,
                                             util::significant0(d.par_file.view())) +
                                ": " + acct.detail());
    std::string msg("Cannot open file ");
    msg.append(d.acct_file.view());
    records::message(d.ctx, msg);
  }

  records::fixed_line l;
  const std::string_view path = d.acct_file.view();
  l.blanks(1).text("Read accounts from file ").text(util::significant(path));
  records::console_line(d.ctx, l.view());

  lower_period(d);
  d.NACCT = 0;
  std::string what;
  IOS = read_point(acct, d, 1, what);

  l.clear();
  l.blanks(1).text("acct", 4).blanks(1).text("name", NAME_SHOWN).blanks(1).text("gages", 5);
  records::console_line(d.ctx, l.view());

  while (IOS == records::IOSTAT_OK) {
    ++d.NACCT;
    take_point(acct, d, what, l);
    IOS = read_point(acct, d, d.NACCT + 1, what);
  }
  acct.close();
}

}  // namespace quelbrook::driver
