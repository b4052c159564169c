//===- auxlib/zone_flags.cpp - Zone-flag file reader ----------------------===//

#include "auxlib/zone_flags.h"

#include "auxlib/number_fields.h"
#include "auxlib/table_extent.h"
#include "records/diagnostics.h"
#include "records/status.h"
#include "records/text_files.h"
#include "util/capacities.h"
#include "util/fatal.h"
#include "util/strings.h"

#include <algorithm>

namespace quelbrook::auxlib {
namespace {

// Reads NROW rows of NCOL fields of `width` characters each into IFLAG. Every
// row starts on a fresh record and goes on in the next one after MXFIELD
// fields; a short record reads as if padded with blanks.
void read_rows(records::text_in& file, std::string_view FNAME, std::span<std::int32_t> IFLAG,
               int NROW, int NCOL, int width) {
  const auto w = static_cast<std::size_t>(width);
  // Runs on across rows and records, so the table is filled without gaps.
  std::size_t cell = 0;
  for (int i = 1; i <= NROW; ++i) {
    std::string_view record;
    if (file.read_record(record) != 0) util::ERROR2(file.context(), "Error reading file", FNAME);
    int in_record = 0;
    for (int j = 1; j <= NCOL; ++j) {
      // Tested before a field is taken, not after: a row of exactly MXFIELD fields does not
      // consume a further record.
      if (in_record == MXFIELD) {
        if (file.read_record(record) != 0)
          util::ERROR2(file.context(), "Error reading file", FNAME);
        in_record = 0;
      }
      // The offset counts from the start of the current record: with width 3, the third field
      // begins at character 6.
      const std::size_t first = static_cast<std::size_t>(in_record) * w;
      // Past the end of the record the field is blank, and a blank field is 0.
      const std::string_view field =
          first < record.size() ? record.substr(first, w) : std::string_view();
      std::int32_t value = 0;
      if (!detail::read_integer_field(field, value))
        util::ERROR2(file.context(), "Error reading file", FNAME);
      IFLAG[cell++] = value;
      ++in_record;
    }
  }
}

}  // namespace

// Wraps one block of characters as consecutive slots of equal length. A remainder too short for a
// slot is not counted: 25 characters with length 8 make 3 slots. The null store_ selects the
// built-in copy in store().
zone_name_table::zone_name_table(std::span<char> storage, int length) noexcept
    : data_(storage.data()),
      count_(length > 0 ? storage.size() / static_cast<std::size_t>(length) : 0),
      length_(std::max(length, 0)),
      store_(nullptr) {}

void zone_name_table::store(std::size_t i, std::string_view name) const noexcept {
  // Slots are numbered from 1; a number outside the table is ignored without a message.
  if (i < 1 || i > count_) return;
  if (store_ != nullptr) {
    // The callback gets a 0-based index and the name uncut, so fitting it to the slot is left to
    // the callback.
    store_(data_, i - 1, name);
    return;
  }
  const auto len = static_cast<std::size_t>(length_);
  // With length 8, name 2 takes characters 8 to 15.
  const std::span<char> slot =
      std::span<char>(static_cast<char*>(data_), count_ * len).subspan((i - 1) * len, len);
  // A longer name is cut to the slot; a shorter one is padded with blanks, which also clears what
  // the slot held before.
  const std::size_t n = std::min(name.size(), len);
  std::copy_n(name.begin(), n, slot.begin());
  std::fill(slot.begin() + static_cast<std::ptrdiff_t>(n), slot.end(), ' ');
}

// Takes one of three routes: the name "*" fills the table without a file, MXZONE 0 or less reads
// bare flags, and otherwise a record of zone names comes before the flags.
void READFLAGS(records::run_context& ctx, std::string_view FNAME, std::span<std::int32_t> IFLAG,
               int NROW, int NCOL, const zone_name_table& ZONENAME, int& NZONE, int MXZONE,
               quelbrook::source_site caller) {
  records::trace_scope scope(ctx, "READFLAGS", caller);
  const std::size_t ncell = detail::cells(NROW, NCOL);
  detail::require_extent(ctx, "IFLAG", IFLAG.size(), ncell);
  const std::span<std::int32_t> table = IFLAG.first(ncell);

  if (util::significant0(FNAME) == "*") {
    // This route stores one name whatever MXZONE is, so room for one is required.
    detail::require_extent(ctx, "ZONENAME", ZONENAME.size(), 1);
    NZONE = 1;
    ZONENAME.store(1, "*");
    std::fill(table.begin(), table.end(), 1);
    return;
  }

  records::text_in file(ctx);
  if (file.open(FNAME) != 0) util::ERROR2(ctx, "Error opening file", FNAME);

  // Here NZONE and ZONENAME stay as they were, and the flags are not checked against a range.
  if (MXZONE <= 0) {
    read_rows(file, FNAME, table, NROW, NCOL, LENFLAG);
    file.close();
    return;
  }

  detail::require_extent(ctx, "ZONENAME", ZONENAME.size(), static_cast<std::size_t>(MXZONE));
  text<LENZONELINE> line;
  records::require(file.read_text(line.span()), file);
  NZONE = 0;
  int pos = 1;
  int ios = 0;
  for (;;) {
    const text<LENTOKEN> token = util::CHARIN(line.view(), pos, pos, ios);
    // Any nonzero status ends the list, so a blank line gives no zones.
    if (ios != 0) break;
    ++NZONE;
    // Tested before the store, so no name goes beyond the MXZONE slots checked above.
    if (NZONE > MXZONE) util::ERROR2(ctx, "Too many zones in", FNAME);
    ZONENAME.store(static_cast<std::size_t>(NZONE), token.view());
  }

  // Fields are one character wide here, so a flag cannot exceed 9 even when more zones are named.
  read_rows(file, FNAME, table, NROW, NCOL, 1);
  file.close();

  // Runs once the whole table is filled. 0 is accepted, being what a blank field reads as; with 3
  // zones a flag of 4 ends the run.
  for (const std::int32_t zone : table) {
    if (zone < 0 || zone > NZONE) util::ERROR2(ctx, "Zone out of range in file", FNAME);
  }
}

}  // namespace quelbrook::auxlib
