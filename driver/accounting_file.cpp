//===- driver/accounting_file.cpp - Reading the accounting points ---------===//
//
// Tokens are taken with CHARIN: the name from column 1, then each gage slot
// from where the scan before it stopped. Once the record is used up every
// further scan gives a blank token, so the slots after the last gage id are
// blank. Names keep 24 characters and gage ids 21; tokens after the 16th gage
// id are not read.
//
#include "driver/accounting_file.h"

#include "util/records/file_identity.h"

#include "util/records/console.h"
#include "util/records/diagnostics.h"
#include "util/records/fixed_layout.h"
#include "util/records/status.h"
#include "util/records/text_files.h"
#include "util/strings.h"

#include <cstdint>
#include <string>

namespace quelbrook::driver {
namespace {

constexpr int NAME_SHOWN = 16;  ///< characters of a name in the console listing

/// From here on iyr0 is the year before the first accounting year. NYEAR is
/// exact or, when the period does not fit 32 bits, held out of 1 to MXYEAR.
void lower_period(run_data& d) {
  const std::int64_t before_first = std::int64_t{d.iyr0()} - 1;
  d.iyr0 = wrap32(before_first);
  d.NYEAR = saturate32(std::int64_t{d.iyr1()} - before_first);
}

}  // namespace

void READACCT(run_data& d, quelbrook::source_site caller) {
  records::trace_scope scope("READACCT", caller);

  records::text_in acct;
  records::note_input(d.acct_file.view());
  int IOS = acct.open(d.acct_file.view());
  if (IOS != records::IOSTAT_OK) {
    std::string msg("Cannot open file ");
    msg.append(d.acct_file.view());
    records::message(msg);
  }

  records::fixed_line l;
  const std::string_view path = d.acct_file.view();
  l.blanks(1).text("Read accounts from file ").text(util::significant(path));
  records::console_line(l.view());

  lower_period(d);
  d.NACCT = 0;
  IOS = acct.read_text(d.LINE.span());

  l.clear();
  l.blanks(1).text("acct", 4).blanks(1).text("name", NAME_SHOWN).blanks(1).text("gages", 5);
  records::console_line(l.view());

  while (IOS == records::IOSTAT_OK) {
    ++d.NACCT;
    if (d.NACCT > MXACCT) records::message("Too many accounting points");
    // A 33rd point ends the run here, with the subscript check of NAME.
    text<LENNAME>& name = d.NAME(d.NACCT);

    const std::string_view record = d.LINE.view();
    int IPOS = 1;
    name = util::CHARIN(record, 1, IPOS, IOS).view();
    if (IOS != records::IOSTAT_OK) {
      std::string msg("Error reading account name ");
      msg.append(record);
      records::message(msg);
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
        .text(name.sub(1, NAME_SHOWN), NAME_SHOWN)
        .blanks(1)
        .integer(igage, 5);
    records::console_line(l.view());

    IOS = acct.read_text(d.LINE.span());
  }
  acct.close();
}

}  // namespace quelbrook::driver
