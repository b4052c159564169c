//===- tests/records/binary_records_test.cpp - Sequential binary records --===//

#include "records/binary_records.h"

#include "records/run_context.h"
#include "tests/support/bytes.h"
#include "tests/support/posix_only.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <numeric>
#include <string>
#include <vector>

// The largest single allocation made while `tracking` is set: a length field
// of the file must never be what an allocation is sized by.
namespace {
// Exercises binary records framed by a 4-byte length before and after the data, written by
// binary_out and taken in by binary_in from a file or from memory. A read consumes one whole
// record whatever its fields ask for, so the tests check the status of a read and then that the
// next one starts at the right place. Damaged input has to end in a status and never in a stall.
// The two variables here are fed by the replaced operator new and used by the test of a huge
// length field.
bool tracking = false;
std::size_t largest = 0;
}  // namespace

// Replaces the global operator for the whole test program, so allocations inside the reader are
// seen too. malloc(0) may return null, which would be taken for exhausted memory, hence the
// request for at least one byte.
void* operator new(std::size_t n) {
  if (tracking && n > largest) largest = n;
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
// Kept out of line: inlined into a caller, std::free would meet a pointer
// from operator new there, which g++ 12 at -O3 takes for a mismatched pair.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
// Memory from the operator new above comes from malloc, so this form has to end in free as well.
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace quelbrook::records {
namespace {

/// A scratch directory, and the run each test makes, afresh.
class binary_records : public testing::scratch_test {
 protected:
  run_context ctx;
};
using testing::framed;
using testing::le32;
using testing::le64;
using testing::unhex;

// The integer 7 becomes length 4, the data, and length 4 again, low byte first; a record without
// fields is just two zero lengths. The third record packs its fields without padding: 4 + 8 + 16 +
// 4 = 32 bytes.
TEST_F(binary_records, written_records_are_framed_by_their_length) {
  binary_out out(ctx);
  ASSERT_EQ(out.open(path("w.bin")), IOSTAT_OK);
  const std::int32_t seven = 7;
  ASSERT_EQ(out.write({bin_out_field::i4(seven)}), IOSTAT_OK);
  ASSERT_EQ(out.write({}), IOSTAT_OK);
  const double half = 0.5;
  const std::array<double, 2> pair{1.0, -2.0};
  ASSERT_EQ(out.write({bin_out_field::text("ab  "), bin_out_field::r8(half),
                       bin_out_field::r8s(pair), bin_out_field::i4(seven)}),
            IOSTAT_OK);
  // Written data may still sit in a buffer, so the file is compared only after the close.
  ASSERT_EQ(out.close(), IOSTAT_OK);

  std::string third = "ab  ";
  for (double d : {0.5, 1.0, -2.0}) third += le64(d);
  third += le32(7);
  EXPECT_EQ(slurp(path("w.bin")),
            unhex("04000000 07000000 04000000  00000000 00000000") + framed(third));
}

TEST_F(binary_records, reads_fill_fields_and_pass_over_the_rest) {
  std::string seven_ints;
  for (int i = 1; i <= 7; ++i) seven_ints += le32(i);
  std::string mixed = "name";
  const double pi = 3.25;
  mixed += le64(pi);
  mixed += le32(-5);
  const std::string file = unhex("04000000 07000000 04000000") + framed("") + framed(seven_ints) +
                           framed(le32(99), 4, 12345) + framed(mixed);
  put("r.bin", file);
  // Both sources must behave alike, so the same reads run on the file and on the bytes in memory.
  for (bool from_file : {false, true}) {
    binary_in in(ctx);
    if (from_file) {
      ASSERT_EQ(in.open(path("r.bin")), IOSTAT_OK);
    } else {
      in.open_memory(file, "memory");
    }
    std::int32_t v = 0;
    ASSERT_EQ(in.read({bin_field::i4(v)}), IOSTAT_OK);
    EXPECT_EQ(v, 7);
    EXPECT_EQ(in.last_length(), 4U);
    ASSERT_EQ(in.read({}), IOSTAT_OK);  // the empty record
    EXPECT_EQ(in.last_length(), 0U);
    std::array<std::byte, 8> first{};
    ASSERT_EQ(in.read_bytes(first), IOSTAT_OK);  // 8 of 28 bytes
    EXPECT_EQ(std::memcmp(first.data(), seven_ints.data(), 8), 0);
    // This is the length the record declares, not the 8 bytes taken. The other 20 are passed over,
    // so the next read starts at the record holding 99.
    EXPECT_EQ(in.last_length(), 28U);
    ASSERT_EQ(in.read({bin_field::i4(v)}), IOSTAT_OK);  // the trailing length is not compared
    EXPECT_EQ(v, 99);
    std::array<char, 4> name{};
    double r = 0;
    std::int32_t k = 0;
    ASSERT_EQ(in.read({bin_field::text(name), bin_field::r8(r), bin_field::i4(k)}), IOSTAT_OK);
    EXPECT_EQ(std::string(name.data(), 4), "name");
    EXPECT_EQ(r, 3.25);
    EXPECT_EQ(k, -5);
    EXPECT_EQ(in.read({bin_field::i4(v)}), IOSTAT_END);
    EXPECT_EQ(in.read({}), IOSTAT_END);
  }
}

// Asking 16 bytes of a 12-byte record fails, yet the reader still moves past that record;
// otherwise the second read would not find 42.
TEST_F(binary_records, a_record_too_short_for_its_fields_is_a_positive_status) {
  const std::string file = framed(std::string(12, 'x')) + framed(le32(42));
  binary_in in(ctx);
  in.open_memory(file, "memory");
  std::array<std::byte, 16> sixteen{};
  EXPECT_EQ(in.read_bytes(sixteen), IOSTAT_SHORT);
  EXPECT_FALSE(in.detail().empty());
  std::int32_t v = 0;
  ASSERT_EQ(in.read({bin_field::i4(v)}), IOSTAT_OK);  // the next read takes the next record
  EXPECT_EQ(v, 42);
}

TEST_F(binary_records, records_cut_off_by_the_end_of_the_file) {
  // 16 bytes in all: 4 of length, 8 of data, 4 of length. Cut to 8 or 12 bytes it still holds the
  // one integer asked for, but an incomplete record counts as short all the same.
  const std::string whole = framed(le32(1) + le32(2));
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"part of the leading length", whole.substr(0, 2)},
      {"part of the data", whole.substr(0, 8)},
      {"no trailing length", whole.substr(0, 12)},
      {"part of the trailing length", whole.substr(0, 14)},
      {"a length beyond the file", framed("abcd", 0xFFFFFFFFU, 4)},
      {"a length beyond the file, fields beyond the data", framed("", 1000, 0)},
  };
  for (const auto& c : cases) {
    put("cut.bin", c.file);
    for (bool from_file : {false, true}) {
      binary_in in(ctx);
      if (from_file) {
        ASSERT_EQ(in.open(path("cut.bin")), IOSTAT_OK);
      } else {
        in.open_memory(c.file, "memory");
      }
      std::int32_t v = 0;
      EXPECT_EQ(in.read({bin_field::i4(v)}), IOSTAT_SHORT) << c.what;
      // The broken record uses up the rest of the input, so a caller that goes on after a short
      // record meets the end.
      EXPECT_EQ(in.read({bin_field::i4(v)}), IOSTAT_END) << c.what;
    }
  }
}

TEST_F(binary_records, a_huge_length_field_never_sizes_an_allocation) {
  put("huge.bin", framed(std::string(100, 'h'), 0xFFFFFFFFU, 100));
  binary_in in(ctx);
  ASSERT_EQ(in.open(path("huge.bin")), IOSTAT_OK);
  std::array<double, 4> four{};
  largest = 0;
  // Set around the read alone, so that what open and the test framework allocate is not counted.
  // The read asks for 32 bytes, and the limit checked below is 1 MiB.
  tracking = true;
  const int st = in.read({bin_field::r8s(four)});
  tracking = false;
  EXPECT_GT(st, 0);
  EXPECT_EQ(in.last_length(), 0xFFFFFFFFU);
  EXPECT_LT(largest, std::size_t{1} << 20);
}

TEST_F(binary_records, records_larger_than_the_buffer_round_trip) {
  // 300000 doubles make a record of 2,400,000 bytes. The values 0.5, 1.5 and so on are exact in
  // binary, so they can be compared with ==.
  std::vector<double> big(300000);
  std::iota(big.begin(), big.end(), 0.5);
  const std::int32_t tail = -1;
  {
    binary_out out(ctx);
    ASSERT_EQ(out.open(path("big.bin")), IOSTAT_OK);
    ASSERT_EQ(out.write({bin_out_field::r8s(big)}), IOSTAT_OK);
    ASSERT_EQ(out.write({bin_out_field::r8s(big)}), IOSTAT_OK);
    ASSERT_EQ(out.write({bin_out_field::i4(tail)}), IOSTAT_OK);
    ASSERT_EQ(out.close(), IOSTAT_OK);
  }
  binary_in in(ctx);
  ASSERT_EQ(in.open(path("big.bin")), IOSTAT_OK);
  std::vector<double> back(big.size());
  ASSERT_EQ(in.read({bin_field::r8s(back)}), IOSTAT_OK);
  EXPECT_TRUE(back == big);
  double first = 0;
  ASSERT_EQ(in.read({bin_field::r8(first)}), IOSTAT_OK);  // the rest is skipped by a seek
  EXPECT_EQ(first, 0.5);
  std::int32_t v = 0;
  // Finding -1 shows that the skip over the remaining 2,399,992 bytes and the trailing length
  // landed exactly on the next record.
  ASSERT_EQ(in.read({bin_field::i4(v)}), IOSTAT_OK);
  EXPECT_EQ(v, -1);
  EXPECT_EQ(in.read({bin_field::i4(v)}), IOSTAT_END);
}

TEST_F(binary_records, transfers_without_an_open_file_fail) {
  binary_in in(ctx);
  std::int32_t v = 0;
  EXPECT_EQ(in.read({bin_field::i4(v)}), IOSTAT_NOT_OPEN);
  EXPECT_GT(in.open(path("missing.bin")), 0);
  // On Linux a plain fopen for reading can succeed on a directory, so the refusal has to come from
  // open itself.
  EXPECT_GT(in.open(dir_.path().string()), 0);
  EXPECT_FALSE(in.is_open());
  binary_out out(ctx);
  EXPECT_EQ(out.write({bin_out_field::i4(v)}), IOSTAT_NOT_OPEN);
  EXPECT_GT(out.open(path("no/dir/x.bin")), 0);
  EXPECT_GT(out.close(), 0);
}

TEST_F(binary_records, arbitrary_bytes_end_in_a_status_without_harm) {
  std::uint64_t seed = 12345;
  auto next = [&seed] {
    // The fixed seed gives the same files on every run. The high bits are returned because the low
    // bits of such a generator repeat after short periods.
    seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
    return static_cast<std::uint32_t>(seed >> 33);
  };
  for (int round = 0; round < 500; ++round) {
    std::string file(next() % 64, '\0');
    // About three bytes in four are below 24, which makes small lengths that fit the file likelier
    // than evenly spread bytes would.
    for (char& c : file) c = static_cast<char>(next() % 4 == 0 ? next() : next() % 24);
    binary_in in(ctx);
    in.open_memory(file, "memory");
    std::int32_t v = 0;
    double r = 0;
    int st = IOSTAT_OK;
    int reads = 0;
    while (st == IOSTAT_OK || st == IOSTAT_SHORT) {
      st = in.read({bin_field::i4(v), bin_field::r8(r)});
      // A file has at most 63 bytes. If each read before the end consumes at least one, the one
      // reporting the end is the 64th at the latest.
      ASSERT_LE(++reads, 64) << "no progress";
    }
    EXPECT_EQ(st, IOSTAT_END);
  }
}

// On Linux /dev/full opens normally but refuses data for lack of space. The few bytes of this
// record wait in the buffer, so write still succeeds and the error surfaces in close, whose status
// therefore has to be checked.
TEST_F(binary_records, write_errors_give_a_positive_status) {
  QB_SKIP_WITHOUT_POSIX("/dev/full");
  binary_out out(ctx);
  ASSERT_EQ(out.open("/dev/full"), IOSTAT_OK);
  const std::int32_t v = 1;
  ASSERT_EQ(out.write({bin_out_field::i4(v)}), IOSTAT_OK);
  EXPECT_GT(out.close(), 0);
}

}  // namespace
}  // namespace quelbrook::records
