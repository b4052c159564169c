//===- fuzz/binary_records_fuzz.cpp - Binary records from any bytes -------===//
//
// Input: a mode byte (bit 0: read from a file instead of from memory; the
// other bits, when not 0, a window size: the layer then hands out at most that
// many bytes at a time, so that records meet window boundaries anywhere), a
// plan byte count and that many plan bytes, then the bytes of a binary file. The
// file is read record by record with reads of the planned shapes, taken in
// turn, and each result is compared with the framing rule: a leading length
// L, L data bytes, the trailing length; fields beyond L bytes, or a record cut
// off by the end of the file, a positive status; no further record -1. After
// the first failed read the reads go on unchecked, only for their safety.
//
#include "fuzz/fuzz_support.h"
#include "records/binary_records.h"
#include "records/in_buffer.h"

#include <array>
#include <cstring>
#include <vector>

using namespace quelbrook;

namespace {

/// What the framing rule says the next read gives: its status and, on
/// success, where its data bytes start.
struct expected_read {
  int status;
  std::size_t data;
};

expected_read frame(std::string_view file, std::size_t& at, std::uint64_t need) {
  const std::size_t rest = file.size() - at;
  if (rest == 0) return {records::IOSTAT_END, 0};
  if (rest < 4) return {records::IOSTAT_SHORT, 0};  // any failure: the length itself is cut
  std::uint32_t length = 0;
  std::memcpy(&length, file.data() + at, sizeof length);
  if (need > length || rest < std::uint64_t{length} + 8) return {records::IOSTAT_SHORT, 0};
  const std::size_t data = at + 4;
  at += std::size_t{length} + 8;
  return {records::IOSTAT_OK, data};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  records::run_context ctx;  // the run of this input alone
  const auto mode = fuzz::take<std::uint8_t>(data, size);
  std::size_t nplan = fuzz::take<std::uint8_t>(data, size) % 16 + 1;
  std::vector<std::uint8_t> plan;
  for (; nplan > 0 && size > 0; --nplan) plan.push_back(fuzz::take<std::uint8_t>(data, size));
  if (plan.empty()) plan.push_back(0);
  const std::string_view file = fuzz::as_chars(data, size);

  records::detail::set_window_bytes(mode >> 1);
  records::binary_in in(ctx);
  if ((mode & 1) != 0) {
    const std::string path = fuzz::write_scratch("records.bin", data, size);
    if (in.open(path) != records::IOSTAT_OK) __builtin_trap();
  } else {
    in.open_memory(file, "fuzz input");
  }

  std::size_t at = 0;
  bool checking = true;
  for (std::size_t k = 0; k < 256; ++k) {
    const std::uint8_t p = plan[k % plan.size()];
    const std::size_t count = p >> 2;
    std::int32_t i = 0;
    double r = 0;
    std::array<double, 2> rs{};
    std::vector<char> t(count);
    std::vector<std::byte> b(count * 3);
    int st = 0;
    std::uint64_t need = 0;
    switch (p & 3) {
      case 0:
        st = in.read({records::bin_field::i4(i)});
        need = 4;
        break;
      case 1:
        st = in.read({records::bin_field::r8(r)});
        need = 8;
        break;
      case 2:
        st = in.read_bytes(b);
        need = b.size();
        break;
      default:
        st = in.read(
            {records::bin_field::i4(i), records::bin_field::text(t), records::bin_field::r8s(rs)});
        need = 4 + count + 16;
        break;
    }
    if (checking) {
      const expected_read e = frame(file, at, need);
      if ((st == 0) != (e.status == 0) || (e.status == records::IOSTAT_END && st != e.status)) {
        __builtin_trap();
      }
      if (st == 0) {
        const char* src = file.data() + e.data;
        bool same = true;
        switch (p & 3) {
          case 0:
            same = std::memcmp(&i, src, 4) == 0;
            break;
          case 1:
            same = std::memcmp(&r, src, 8) == 0;
            break;
          case 2:
            same = b.empty() || std::memcmp(b.data(), src, b.size()) == 0;
            break;
          default:
            same = std::memcmp(&i, src, 4) == 0 &&
                   (count == 0 || std::memcmp(t.data(), src + 4, count) == 0) &&
                   std::memcmp(rs.data(), src + 4 + count, 16) == 0;
            break;
        }
        std::uint32_t length = 0;
        std::memcpy(&length, src - 4, sizeof length);
        if (!same || in.last_length() != length) __builtin_trap();
      } else {
        checking = false;
      }
    }
    if (st == records::IOSTAT_END) break;
  }
  return 0;
}
