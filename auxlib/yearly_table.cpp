//===- auxlib/yearly_table.cpp - Yearly table reader ----------------------===//

#include "auxlib/yearly_table.h"

#include "auxlib/number_fields.h"
#include "auxlib/table_extent.h"
#include "records/diagnostics.h"
#include "records/status.h"
#include "records/text_files.h"
#include "util/fatal.h"
#include "util/strings.h"

#include <algorithm>
#include <cstddef>
#include <string>

namespace quelbrook::auxlib {
namespace {

// Reads a year-by-column table from text: the header is matched against the expected labels, then
// each record is cleaned, classed and taken apart token by token. Positions in a line are 1-based,
// and each token reader hands back where it stopped, which the caller passes in as the next start.
// INTIN and REALIN only report a bad token; READYEARS turns that into the end of the run. LINEFIX
// must run before them, because their scanner knows no separator but the blank.
int size_of(std::string_view t) noexcept {
  return static_cast<int>(std::min<std::size_t>(t.size(), 0x7fffffff));
}

// Finds the next blank-delimited token at or after `start` and returns its
// field: the token and the blank that ends it (when there is one), cut to the
// 32 characters a number is read from. `next` is the blank after the token or
// n + 1; `found` is false when the rest of the line is blank.
std::string_view next_token(std::string_view line, int start, int& next, bool& found) noexcept {
  const int n = size_of(line);
  // A start below 1 counts as 1, which keeps the index p - 1 from going negative.
  int p = std::max(start, 1);
  while (p <= n && line[static_cast<std::size_t>(p - 1)] == ' ') ++p;
  found = p <= n;
  if (!found) {
    next = p;
    return {};
  }
  const int first = p;
  while (p <= n && line[static_cast<std::size_t>(p - 1)] != ' ') ++p;
  next = p;
  // Takes in the ending blank, or stops at the end of the line. For "1950 2.5" from 1, p stops at
  // 5 and the field is characters 1 to 5.
  const int last = std::min(p, n);
  // The cut shortens the field only; next already lies past the whole token, so the tail of a long
  // one is not read as another number.
  return line.substr(static_cast<std::size_t>(first - 1),
                     static_cast<std::size_t>(std::min(last - first + 1, LENNUMBER)));
}

}  // namespace

std::int32_t INTIN(records::run_context& ctx, std::string_view TEXTLINE, int ISTART, int& INEXT,
                   int& IERR, quelbrook::source_site caller) {
  records::trace_scope scope(ctx, "INTIN", caller);
  // Preset for the early return when the rest of the line is blank.
  IERR = -1;
  bool found = false;
  const std::string_view field = next_token(TEXTLINE, ISTART, INEXT, found);
  if (!found) return 0;
  std::int32_t value = 0;
  if (!detail::read_integer_field(field, value)) {
    // INEXT has already moved past the token, although it did not convert.
    IERR = records::IOSTAT_BAD_VALUE;
    return 0;
  }
  IERR = 0;
  return value;
}

double REALIN(records::run_context& ctx, std::string_view TEXTLINE, int ISTART, int& INEXT,
              int& IERR, quelbrook::source_site caller) {
  records::trace_scope scope(ctx, "REALIN", caller);
  IERR = -1;
  bool found = false;
  const std::string_view field = next_token(TEXTLINE, ISTART, INEXT, found);
  if (!found) return 0.0;
  double value = 0.0;
  if (!detail::read_real_field(field, value)) {
    IERR = records::IOSTAT_BAD_VALUE;
    return 0.0;
  }
  IERR = 0;
  return value;
}

int LINEFIX(records::run_context& ctx, std::span<char> TEXTLINE, quelbrook::source_site caller) {
  records::trace_scope scope(ctx, "LINEFIX", caller);
  for (char& c : TEXTLINE) {
    // Unsigned, bytes from 0x80 up compare as 128 to 255 whether or not plain char is signed.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) c = ' ';
  }
  const std::string_view line(TEXTLINE.data(), TEXTLINE.size());
  // Only the first character decides: a "#" after a leading blank gives 0 and the record is
  // treated as data.
  if (!line.empty() && line.front() == '#') return 1;
  if (util::LENGTH0(line) == 0) return -1;
  return 0;
}

void CHECKHDR(records::run_context& ctx, std::string_view FNAME, std::string_view TEXTLINE,
              std::span<const year_label> LABEL, int NDATA, quelbrook::source_site caller) {
  records::trace_scope scope(ctx, "CHECKHDR", caller);
  const std::size_t ndata = detail::cells(NDATA, 1);
  detail::require_extent(ctx, "LABEL", LABEL.size(), ndata);

  int pos = 1;
  int ios = 0;
  (void)util::CHARIN(TEXTLINE, 1, pos, ios);
  if (ios != 0) util::ERROR2(ctx, "Invalid time label", FNAME);

  for (std::size_t j = 0; j < ndata; ++j) {
    // pos is both start and result, so each call goes on where the last one stopped.
    const text<LENTOKEN> token = util::CHARIN(TEXTLINE, pos, pos, ios);
    if (ios != 0) util::ERROR2(ctx, "Invalid data label", FNAME);
    year_label label(token.view());
    // Only the file's token is put in capitals; an expected label with small letters could not
    // match.
    util::UPPERCASE(label.span());
    if (label != LABEL[j]) {
      util::ERROR2(ctx, "Data label out of order " + std::string(label.view()), FNAME);
    }
  }
}

void READYEARS(records::run_context& ctx, std::string_view FNAME, std::span<double> YDATA,
               std::span<const year_label> LABEL, int NDATA, int IYRBGN, int IYREND,
               quelbrook::source_site caller) {
  records::trace_scope scope(ctx, "READYEARS", caller);
  // Widened before subtracting, so distant years cannot overflow int. 1950 to 1952 gives 3; a
  // reversed range gives 0 or less, hence no cells.
  const long long nyear = static_cast<long long>(IYREND) - IYRBGN + 1;
  const std::size_t ncell = detail::cells(nyear, NDATA);
  const std::size_t ndata = detail::cells(NDATA, 1);
  detail::require_extent(ctx, "YDATA", YDATA.size(), ncell);
  detail::require_extent(ctx, "LABEL", LABEL.size(), ndata);
  // Done before the file is opened, so the old contents are gone even when the open fails.
  std::fill_n(YDATA.begin(), ncell, 0.0);

  records::text_in file(ctx);
  if (file.open(FNAME) != 0) util::ERROR2(ctx, "Cannot open file", FNAME);

  text<LENYLINE> TEXTLINE;
  if (file.read_text(TEXTLINE.span()) != 0) util::ERROR2(ctx, "Cannot read file", FNAME);
  CHECKHDR(ctx, FNAME, TEXTLINE.view(), LABEL, NDATA);

  for (;;) {
    const int status = file.read_text(TEXTLINE.span());
    // The end of the file is the normal way out; other failures go to require.
    if (status == records::IOSTAT_END) break;
    records::require(status, file);
    if (LINEFIX(ctx, TEXTLINE.span()) != 0) continue;

    int p = 1;
    int ios = 0;
    const std::int32_t year = INTIN(ctx, TEXTLINE.view(), 1, p, ios);
    if (ios != 0) util::ERROR2(ctx, "Invalid year in file", FNAME);
    // Skipped before its values are read, so bad data in a year outside the range goes unnoticed.
    if (year < IYRBGN || year > IYREND) continue;

    // Year index fastest: column j of this year is nyear cells after column j - 1.
    std::size_t cell = static_cast<std::size_t>(static_cast<long long>(year) - IYRBGN);
    for (std::size_t j = 0; j < ndata; ++j) {
      const double value = REALIN(ctx, TEXTLINE.view(), p, p, ios);
      // A record with too few values ends here too, as REALIN then gives -1; tokens after the last
      // column are not looked at.
      if (ios != 0) util::ERROR2(ctx, "Invalid data in file", FNAME);
      YDATA[cell] = value;
      // For 1950 to 1952, the values of 1951 go to cells 1, 4, 7 and so on.
      cell += static_cast<std::size_t>(nyear);
    }
  }
  file.close();
}

}  // namespace quelbrook::auxlib
