//===- auxlib/number_fields.cpp - Integers and reals read from fixed fields ===//
//
// The record layer's number scanner with the rules of a fixed field: blanks
// ignored wherever they stand, a real too large a failure.
//
#include "auxlib/number_fields.h"

#include "records/number_scan.h"

namespace quelbrook::auxlib::detail {

bool read_integer_field(std::string_view field, std::int32_t& value) {
  return records::scan_integer(field, value, records::FIXED_FIELD_RULES);
}

bool read_real_field(std::string_view field, double& value) {
  return records::scan_real(field, value, records::FIXED_FIELD_RULES);
}

}  // namespace quelbrook::auxlib::detail
