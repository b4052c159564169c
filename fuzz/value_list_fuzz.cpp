//===- fuzz/value_list_fuzz.cpp - Free-format value lists from any text ---===//
//
// Input: a first line naming the items (i an integer, r a real, I and R the
// same but value-tracked, as the driver's items without defaults are, tNN a
// text of width NN), then a text file read from memory. Value lists of those items
// are read one after the other until a read fails or the file ends, the way
// the parameter file and the real-array reader read theirs.
//
#include "fuzz/fuzz_support.h"
#include "records/checks.h"
#include "records/value_list.h"

#include <deque>
#include <vector>

using namespace quelbrook;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  records::run_context ctx;  // the run of this input alone
  std::string_view input = fuzz::as_chars(data, size);
  const std::string_view plan = fuzz::first_line(input);

  std::deque<std::int32_t> ints;
  std::deque<double> reals;
  std::deque<records::valued<std::int32_t>> vints;
  std::deque<records::valued<double>> vreals;
  std::deque<std::vector<char>> texts;
  std::vector<records::list_item> items;
  for (std::size_t k = 0; k < plan.size() && items.size() < 8; ++k) {
    switch (plan[k]) {
      case 'i':
        items.push_back(records::list_item::of(ints.emplace_back(0)));
        break;
      case 'r':
        items.push_back(records::list_item::of(reals.emplace_back(0.0)));
        break;
      case 'I':
        items.push_back(records::list_item::of(vints.emplace_back(ctx, "fuzz integer")));
        break;
      case 'R':
        items.push_back(records::list_item::of(vreals.emplace_back(ctx, "fuzz real")));
        break;
      case 't': {
        // t, then the width in decimal digits (1 to 99; 4 when none is given).
        std::size_t width = 0;
        while (k + 1 < plan.size() && plan[k + 1] >= '0' && plan[k + 1] <= '9' && width < 10) {
          width = width * 10 + static_cast<std::size_t>(plan[++k] - '0');
        }
        if (width == 0) width = 4;
        items.push_back(records::list_item::of(std::span<char>(texts.emplace_back(width, ' '))));
        break;
      }
      default:
        break;
    }
  }

  records::text_in in(ctx);
  in.open_memory(input, "fuzz input");
  // Every read consumes at least one record, so the file bounds the loop.
  for (std::size_t reads = 0; reads <= input.size() + 1; ++reads) {
    if (records::read_list(in, items) != records::IOSTAT_OK) break;
  }
  for (const auto& v : vints) {
    if (v.has_value()) (void)v();
  }
  for (const auto& v : vreals) {
    if (v.has_value()) (void)v();
  }
  return 0;
}
