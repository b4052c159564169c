//===- report/cells.cpp - The numbers of the report's cells ---------------===//

#include "report/cells.h"

#include "util/strings.h"

namespace quelbrook::report {
namespace {

constexpr int FIRST_SHOWN = 2;  ///< first shown character of a name: the first is its marker

}  // namespace

std::string_view head_text(const text<LENNAME>& name) {
  return util::significant(name.view()).substr(FIRST_SHOWN - 1);
}

}  // namespace quelbrook::report
