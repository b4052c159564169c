//===- hydrograph/term_file.cpp - A case's term file ----------------------===//
//
// Lines are built in one reused fixed-layout line, so writing a line does not
// allocate once the line has reached its width.
//
#include "hydrograph/term_file.h"

#include "records/status.h"

namespace quelbrook::hydrograph::detail {
namespace {

// A failed write does not come back from here, so the callers can go on to the next line without
// testing a status.
void put(records::text_out& file, const records::fixed_line& l) {
  records::require(file.write_record(l.view()), file);
}

}  // namespace

// The one line `l` is cleared before each heading line is built, or the fields of the line before
// would stay in front. With nterm 0 the seven records are still written, without fields.
void write_term_heading(records::text_out& file, const term_table& terms, const name_table& NAME,
                        const gage_table& GAGE, records::fixed_line& l) {
  const int nterm = terms.nterm;
  l.clear();
  for (int t = 1; t <= nterm; ++t) l.integer(t, TERMFIELD);
  put(file, l);
  l.clear();
  for (int t = 1; t <= nterm; ++t) l.integer(terms.idacct(t), TERMFIELD);
  put(file, l);
  l.clear();
  for (int t = 1; t <= nterm; ++t) l.integer(terms.idgage(t), TERMFIELD);
  put(file, l);
  l.clear();
  for (int t = 1; t <= nterm; ++t) l.integer(terms.idhyd(t), TERMFIELD);
  put(file, l);
  l.clear();
  for (int t = 1; t <= nterm; ++t) l.fixed(terms.signterm(t), TERMFIELD, 0);
  put(file, l);
  l.clear();
  for (int t = 1; t <= nterm; ++t) {
    // One blank and 15 characters make up the 16 columns of TERMFIELD, which keeps names under the
    // numbers. A point with two matched slots has its name shown twice.
    l.blanks(1).text(NAME(terms.idacct(t)).sub(file.context(), 1, TERMTEXT), TERMTEXT);
  }
  put(file, l);
  l.clear();
  for (int t = 1; t <= nterm; ++t) {
    l.blanks(1).text(GAGE(terms.idacct(t), terms.idgage(t)).sub(file.context(), 1, TERMTEXT),
                     TERMTEXT);
  }
  put(file, l);
}

// Volumes are tied to the heading by position alone, so `terms` must not change between the
// heading and the last year.
void write_term_year(records::text_out& file, const term_table& terms, const term_sums& term,
                     records::fixed_line& l) {
  l.clear();
  for (int t = 1; t <= terms.nterm; ++t) l.fixed(term(t), TERMFIELD, TERMDECIMALS);
  put(file, l);
}

}  // namespace quelbrook::hydrograph::detail
