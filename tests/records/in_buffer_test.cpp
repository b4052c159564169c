//===- tests/records/in_buffer_test.cpp - Windows of the byte source ------===//
//
// Binary and text records read from memory, from a mapped file and from a
// pipe with windows of a few bytes up to the normal size, so that every
// record, field and line meets a window boundary somewhere. Setting
// QB_TEST_WINDOW=N in the environment runs every test of this executable
// with windows of N bytes; CTest registers such runs.
//
#include "records/in_buffer.h"

#include "records/binary_records.h"
#include "records/run_context.h"
#include "records/text_files.h"
#include "tests/support/bytes.h"
#include "tests/support/posix_only.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#if QB_TEST_POSIX
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quelbrook::records {
namespace {

/// The window every test starts from: QB_TEST_WINDOW's, or the normal one.
const std::size_t environment_window = [] {
  const char* w = std::getenv("QB_TEST_WINDOW");
  const std::size_t n = w != nullptr ? std::strtoul(w, nullptr, 10) : 0;
  detail::set_window_bytes(n);
  return n;
}();

/// Sets the window for the sources opened while it lives.
class window_guard {
 public:
  explicit window_guard(std::size_t bytes) { detail::set_window_bytes(bytes); }
  ~window_guard() { detail::set_window_bytes(environment_window); }
  window_guard(const window_guard&) = delete;
  window_guard& operator=(const window_guard&) = delete;
};

/// Windows tried: one byte, a few, just under and over a page, three pages
/// (a mapped window then starts at a multiple of three pages, below the
/// reading after a skip), and the normal sizes (0).
constexpr std::array<std::size_t, 7> WINDOWS = {1, 7, 64, 4095, 4097, 12288, 0};

enum class from { memory, file, pipe };
// The pipes are FIFOs, which only POSIX systems have.
constexpr std::array SOURCES = {from::memory, from::file,
#if QB_TEST_POSIX
                                from::pipe
#endif
};

const char* name(from f) {
  switch (f) {
    case from::memory:
      return "memory";
    case from::file:
      return "file";
    case from::pipe:
      return "pipe";
  }
  return "";
}

using testing::framed;
using testing::le32;

class in_buffer_windows : public testing::scratch_test {
 protected:
  /// The run each test makes, afresh.
  run_context ctx;
  void TearDown() override {
    if (writer_.joinable()) writer_.join();
  }

  /// Opens `unit` over `bytes` from the source `f`: a pipe is fed by a thread.
  template <class Unit>
  void open(Unit& unit, from f, const std::string& bytes) {
    if (writer_.joinable()) writer_.join();
    switch (f) {
      case from::memory:
        unit.open_memory(bytes, "memory");
        return;
      case from::file:
        put("f.bin", bytes);
        ASSERT_EQ(unit.open(path("f.bin")), IOSTAT_OK);
        return;
      case from::pipe: {
#if QB_TEST_POSIX
        const std::string fifo = path("fifo");
        ::unlink(fifo.c_str());
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        writer_ = std::thread([fifo, bytes] { std::ofstream(fifo, std::ios::binary) << bytes; });
        ASSERT_EQ(unit.open(fifo), IOSTAT_OK);
#endif
        return;
      }
    }
  }

  /// Reads what is left of a pipe, so that its writer can finish.
  static void drain(binary_in& in) {
    while (in.read({}) != IOSTAT_END) {
    }
  }

  std::thread writer_;
};

/// Data of record k: its number, then k * 37 % 301 bytes that tell k.
std::string record_data(int k) {
  std::string d = le32(k);
  for (int i = 0; i < k * 37 % 301; ++i) d.push_back(static_cast<char>('a' + (k + i) % 26));
  return d;
}

TEST_F(in_buffer_windows, binary_records_meet_window_boundaries_anywhere) {
  constexpr int NREC = 200;
  constexpr std::size_t BIG = 150000;  // more than the stream buffer and many windows
  std::string file;
  for (int k = 1; k <= NREC; ++k) file += framed(record_data(k));
  file += framed(std::string(BIG, 'B'));
  file += framed(std::string(BIG, 'C'));
  file += framed(le32(-7));
  for (std::size_t window : WINDOWS) {
    for (from f : SOURCES) {
      SCOPED_TRACE(std::string(name(f)) + " window " + std::to_string(window));
      const window_guard guard(window);
      binary_in in(ctx);
      open(in, f, file);
      for (int k = 1; k <= NREC; ++k) {
        const std::string want = record_data(k);
        if (k % 3 == 0) {
          // Only the number: the rest of the record is passed over.
          std::int32_t v = 0;
          ASSERT_EQ(in.read({bin_field::i4(v)}), IOSTAT_OK) << k;
          EXPECT_EQ(v, k);
        } else {
          std::int32_t v = 0;
          std::string rest(want.size() - 4, '\0');
          ASSERT_EQ(in.read({bin_field::i4(v), bin_field::text(rest)}), IOSTAT_OK) << k;
          EXPECT_EQ(v, k);
          EXPECT_EQ(rest, want.substr(4)) << k;
        }
        EXPECT_EQ(in.last_length(), want.size());
      }
      std::array<char, 3> head{};
      ASSERT_EQ(in.read({bin_field::text(head)}), IOSTAT_OK);  // the rest is skipped
      EXPECT_EQ(std::string_view(head.data(), head.size()), "BBB");
      std::string whole(BIG, '\0');
      ASSERT_EQ(in.read({bin_field::text(whole)}), IOSTAT_OK);
      EXPECT_EQ(whole, std::string(BIG, 'C'));
      std::int32_t last = 0;
      ASSERT_EQ(in.read({bin_field::i4(last)}), IOSTAT_OK);
      EXPECT_EQ(last, -7);
      EXPECT_EQ(in.read({bin_field::i4(last)}), IOSTAT_END);
      EXPECT_EQ(in.read({}), IOSTAT_END);
    }
  }
}

TEST_F(in_buffer_windows, records_read_in_place_in_any_window) {
  // Each record's leading bytes, whether they lie whole in the buffer (handed
  // out where they are) or across its end (copied into the room); then a
  // record shorter than the room, and one cut off by the end of the file. A
  // mapped file's bytes are always copied into the room: a pointer into its
  // window could fault in the caller's hands once the file is cut shorter.
  constexpr int NREC = 200;
  std::string file;
  for (int k = 1; k <= NREC; ++k) file += framed(record_data(k));
  file += framed(std::string(3, 'S'));
  const std::string last = framed(std::string(8, 'L'));
  file += last.substr(0, last.size() - 2);
  for (std::size_t window : WINDOWS) {
    for (from f : SOURCES) {
      SCOPED_TRACE(std::string(name(f)) + " window " + std::to_string(window));
      const window_guard guard(window);
      binary_in in(ctx);
      open(in, f, file);
      bool in_place = false;
      for (int k = 1; k <= NREC; ++k) {
        const std::string want = record_data(k);
        std::vector<std::byte> room(want.size() - (k % 2 == 0 ? 4 : 0));
        const std::byte* data = nullptr;
        ASSERT_EQ(in.read_in_place(room, data), IOSTAT_OK) << k;
        ASSERT_NE(data, nullptr);
        in_place = in_place || data != room.data();
        EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(data), room.size()),
                  std::string_view(want).substr(0, room.size()))
            << k;
        EXPECT_EQ(in.last_length(), want.size());
      }
      if (f == from::file && QB_TEST_POSIX) {
        EXPECT_FALSE(in_place) << "a record of a mapped window was handed out where it lies";
      } else {
        // In the normal buffer the records are there whole.
        EXPECT_TRUE(in_place || window != 0) << "no record was handed out in place";
      }
      std::array<std::byte, 4> room{};
      const std::byte* data = room.data();
      EXPECT_EQ(in.read_in_place(room, data), IOSTAT_SHORT);
      EXPECT_EQ(data, nullptr);
      EXPECT_EQ(in.last_length(), 3U);
      EXPECT_EQ(in.read_in_place(room, data), IOSTAT_SHORT);
      EXPECT_EQ(in.read_in_place(room, data), IOSTAT_END);
      EXPECT_EQ(data, nullptr);
    }
  }
}

TEST_F(in_buffer_windows, records_visited_in_any_window) {
  // Each record's leading bytes visited, framed, and every third record's
  // bytes with their framing visited raw: where they lie (a mapped window
  // included) when the whole record is at hand, else in the room. Then a
  // record shorter than the room and one cut off by the end of the file,
  // which are not visited.
  constexpr int NREC = 200;
  std::string file;
  for (int k = 1; k <= NREC; ++k) file += framed(record_data(k));
  file += framed(std::string(3, 'S'));
  const std::string last = framed(std::string(8, 'L'));
  file += last.substr(0, last.size() - 2);
  // What a visit saw: copied out, as a visit may not allocate.
  struct visit_state {
    std::array<char, 512> seen{};
    const std::byte* room = nullptr;
    std::size_t n = 0;
    int visits = 0;
    int in_place = 0;
  };
  const auto record = [](const std::byte* data, const void* arg) noexcept {
    auto& v = *static_cast<visit_state*>(const_cast<void*>(arg));
    std::memcpy(v.seen.data(), data, v.n);
    ++v.visits;
    if (data != v.room) ++v.in_place;
  };
  for (std::size_t window : WINDOWS) {
    for (from f : SOURCES) {
      SCOPED_TRACE(std::string(name(f)) + " window " + std::to_string(window));
      const window_guard guard(window);
      binary_in in(ctx);
      open(in, f, file);
      visit_state v;
      for (int k = 1; k <= NREC; ++k) {
        const std::string want = record_data(k);
        const bool raw = k % 3 == 0;
        const std::string whole = raw ? framed(want) : want;
        std::vector<std::byte> room(whole.size() - (!raw && k % 2 == 0 ? 4 : 0));
        v.room = room.data();
        v.n = room.size();
        const int visits = v.visits;
        ASSERT_EQ(
            raw ? in.visit_raw_in_place(room, record, &v) : in.visit_in_place(room, record, &v),
            IOSTAT_OK)
            << k;
        ASSERT_EQ(v.visits, visits + 1) << k;
        EXPECT_EQ(std::string_view(v.seen.data(), room.size()),
                  std::string_view(whole).substr(0, room.size()))
            << k;
        if (!raw) {
          EXPECT_EQ(in.last_length(), want.size());
        }
      }
      // In the normal window or buffer the records are there whole.
      EXPECT_TRUE(v.in_place > 0 || window != 0) << "no record was visited where it lies";
      std::array<std::byte, 4> room{};
      v.room = room.data();
      v.n = room.size();
      const int visits = v.visits;
      EXPECT_EQ(in.visit_in_place(room, record, &v), IOSTAT_SHORT);
      EXPECT_EQ(in.last_length(), 3U);
      EXPECT_EQ(in.visit_in_place(room, record, &v), IOSTAT_SHORT);
      EXPECT_EQ(in.visit_in_place(room, record, &v), IOSTAT_END);
      EXPECT_EQ(in.visit_raw_in_place(room, record, &v), IOSTAT_END);
      EXPECT_EQ(v.visits, visits) << "a record not read whole was visited";
    }
  }
}

TEST_F(in_buffer_windows, runs_of_records_visited_together_in_any_window) {
  // Framed records of 24 data bytes that tell their number, every fifth of 32
  // bytes (more than the 24 it holds) and every eleventh with a trailing
  // length that differs; then a record too short for the run, which stops
  // it. Runs of up to 1 to 9 records are asked for in turn, and a run that
  // visits none goes the one-record way: every record is visited once, in
  // order, whatever the window. The same for unframed records of 16 bytes
  // and a cut-off last one.
  constexpr int NREC = 120;
  constexpr std::size_t BYTES = 24;
  std::string file;
  std::size_t longer = 0;
  std::int64_t unequal = 0;
  for (int k = 1; k <= NREC; ++k) {
    std::string d = le32(k) + std::string(BYTES - 4 + (k % 5 == 0 ? 8 : 0), 'a');
    longer += k % 5 == 0 ? 1 : 0;
    const auto n = static_cast<std::uint32_t>(d.size());
    file += k % 11 == 0 ? framed(d, n, n + 1) : framed(d);
    unequal += k % 11 == 0 ? 1 : 0;
  }
  file += framed(std::string(8, 'S'));
  std::string raw;
  for (int k = 1; k <= NREC; ++k) raw += le32(k) + std::string(12, 'r');
  raw += std::string(5, 'c');
  // The numbers seen, in order: a visit may not allocate.
  struct seen_state {
    std::array<std::int32_t, NREC + 1> numbers{};
    std::size_t n = 0;
  };
  const auto note = [](const std::byte* data, const void* arg) noexcept {
    auto& s = *static_cast<seen_state*>(const_cast<void*>(arg));
    if (s.n < s.numbers.size()) std::memcpy(&s.numbers[s.n], data, 4);
    ++s.n;
  };
  for (std::size_t window : WINDOWS) {
    for (from f : SOURCES) {
      SCOPED_TRACE(std::string(name(f)) + " window " + std::to_string(window));
      const window_guard guard(window);
      for (const bool framing : {true, false}) {
        SCOPED_TRACE(framing ? "framed" : "unframed");
        binary_in in(ctx);
        open(in, f, framing ? file : raw);
        const std::size_t bytes = framing ? BYTES : 16;
        std::vector<std::byte> room(bytes);
        seen_state s;
        std::size_t longer_seen = 0;
        std::size_t most = 0;
        for (std::size_t turn = 0; s.n < NREC; ++turn) {
          const auto max = std::min<std::size_t>(1 + turn % 9, NREC - s.n);
          std::size_t visited = 0;
          if (framing) {
            binary_in::record_run run;
            ASSERT_EQ(in.visit_run_in_place(bytes, max, BYTES, note, &s, run), IOSTAT_OK);
            visited = run.visited;
            longer_seen += run.longer;
          } else {
            ASSERT_EQ(in.visit_raw_run_in_place(bytes, max, note, &s, visited), IOSTAT_OK);
          }
          ASSERT_LE(visited, max);
          most = std::max(most, visited);
          if (visited == 0) {
            const std::size_t before = s.n;
            ASSERT_EQ(
                framing ? in.visit_in_place(room, note, &s) : in.visit_raw_in_place(room, note, &s),
                IOSTAT_OK);
            ASSERT_EQ(s.n, before + 1);
            if (framing && in.last_length() > BYTES) ++longer_seen;
          }
        }
        ASSERT_EQ(s.n, static_cast<std::size_t>(NREC));
        for (int k = 1; k <= NREC; ++k) EXPECT_EQ(s.numbers[static_cast<std::size_t>(k - 1)], k);
        if (framing) {
          EXPECT_EQ(longer_seen, longer);
          EXPECT_EQ(in.unequal_lengths(), unequal);
          EXPECT_EQ(in.last_length(), BYTES + (NREC % 5 == 0 ? 8 : 0));
        }
        // In the normal window or buffer the runs hold several records.
        if (window == 0) {
          EXPECT_GT(most, 1U);
        }
        // The record too short (or cut off) is not visited by a run, and
        // the one-record way says what it is.
        std::size_t visited = 0;
        if (framing) {
          binary_in::record_run run;
          EXPECT_EQ(in.visit_run_in_place(bytes, 5, BYTES, note, &s, run), IOSTAT_OK);
          visited = run.visited;
        } else {
          EXPECT_EQ(in.visit_raw_run_in_place(bytes, 5, note, &s, visited), IOSTAT_OK);
        }
        EXPECT_EQ(visited, 0U);
        EXPECT_EQ(
            framing ? in.visit_in_place(room, note, &s) : in.visit_raw_in_place(room, note, &s),
            IOSTAT_SHORT);
        EXPECT_EQ(s.n, static_cast<std::size_t>(NREC)) << "a record not read whole was visited";
        if (f == from::pipe) drain(in);
      }
    }
  }
}

TEST_F(in_buffer_windows, cut_and_overlong_records_keep_their_status_in_any_window) {
  const std::string whole = framed(le32(1) + le32(2));
  const struct {
    const char* what;
    std::string file;
  } cases[] = {
      {"cut in the leading length", whole + whole.substr(0, 2)},
      {"cut in the data", whole + whole.substr(0, 9)},
      {"cut in the trailing length", whole + whole.substr(0, 14)},
      {"a 4 GiB length", whole + framed("abcdefgh", 0xFFFFFFFFU, 0xFFFFFFFFU)},
      {"a length past the end by one", whole + framed("abcdefgh", 9, 9).substr(0, 20)},
  };
  for (std::size_t window : WINDOWS) {
    for (from f : SOURCES) {
      for (const auto& c : cases) {
        SCOPED_TRACE(std::string(name(f)) + " window " + std::to_string(window) + ": " + c.what);
        const window_guard guard(window);
        binary_in in(ctx);
        open(in, f, c.file);
        std::int32_t v = 0;
        ASSERT_EQ(in.read({bin_field::i4(v)}), IOSTAT_OK);
        EXPECT_EQ(v, 1);
        EXPECT_EQ(in.read({bin_field::i4(v)}), IOSTAT_SHORT);
        EXPECT_EQ(in.read({bin_field::i4(v)}), IOSTAT_END);
        drain(in);
      }
    }
  }
}

TEST_F(in_buffer_windows, text_records_meet_window_boundaries_anywhere) {
  std::string bytes;
  std::vector<std::string> want;
  for (int k = 0; k < 150; ++k) {
    std::string line;
    for (int i = 0; i < k * 13 % 97; ++i) line.push_back(static_cast<char>('A' + (k + i) % 26));
    want.push_back(line);
    // LF, CR LF, or a CR with more after it that is not part of the record.
    bytes += line + (k % 3 == 0 ? "\n" : k % 3 == 1 ? "\r\n" : "\rgone\n");
  }
  // Long records are kept whole, over many windows and more than the stream
  // buffer; a letter that tells its place shows a piece lost or doubled.
  const auto long_record = [](std::size_t n) {
    std::string r(n, ' ');
    for (std::size_t i = 0; i < n; ++i) r[i] = static_cast<char>('a' + i * 7 % 26);
    return r;
  };
  for (const std::size_t n : {2049U, 3000U, 70000U, 200000U}) {
    want.push_back(long_record(n));
    bytes += want.back() + "\r\n";
  }
  want.emplace_back("after the long ones");
  bytes += want.back() + "\n";
  want.push_back(long_record(100000));
  bytes += want.back();  // the last, without a line end
  for (std::size_t window : WINDOWS) {
    for (from f : SOURCES) {
      SCOPED_TRACE(std::string(name(f)) + " window " + std::to_string(window));
      const window_guard guard(window);
      text_in in(ctx);
      open(in, f, bytes);
      std::vector<std::string> got;
      std::string_view r;
      int st;
      while ((st = in.read_record(r)) == IOSTAT_OK) got.emplace_back(r);
      EXPECT_EQ(st, IOSTAT_END);
      EXPECT_EQ(in.read_record(r), IOSTAT_END);
      ASSERT_EQ(got.size(), want.size());
      for (std::size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << i;
    }
  }
}

TEST_F(in_buffer_windows, a_text_record_beyond_the_bound_is_a_read_failure) {
  // A record of RECORD_LIMIT bytes is read whole; one byte more, with a line
  // end or without one (a device that never gives one), is a read failure,
  // from memory, read from a file and through a mapped window alike.
  const auto limit = static_cast<std::size_t>(detail::RECORD_LIMIT);
  const std::string at_bound(limit, 'x');
  put("bound.txt", at_bound + "\nnext\n");
  put("over.txt", at_bound + "y\nnext\n");
  put("endless.txt", at_bound + "y");
  enum class how { memory, read, mapped };
  for (std::size_t window : {std::size_t{4097}, std::size_t{0}}) {
    for (const how h : {how::memory, how::read, how::mapped}) {
      SCOPED_TRACE("window " + std::to_string(window) + " source " +
                   std::to_string(static_cast<int>(h)));
      const window_guard guard(window);
      const auto source = [&](const char* leaf) {
        std::unique_ptr<in_buffer> b;
        if (h == how::memory) return in_buffer::of_memory(slurp(path(leaf)));
        std::string why;
        EXPECT_EQ(in_buffer::open(path(leaf), b, why, h == how::mapped), IOSTAT_OK) << why;
        return b;
      };
      std::string_view r;
      const auto bound = source("bound.txt");
      ASSERT_EQ(bound->read_line(r), IOSTAT_OK);
      EXPECT_EQ(r.size(), limit);
      EXPECT_TRUE(r == at_bound);
      ASSERT_EQ(bound->read_line(r), IOSTAT_OK);
      EXPECT_EQ(r, "next");
      for (const char* leaf : {"over.txt", "endless.txt"}) {
        const auto over = source(leaf);
        EXPECT_EQ(over->read_line(r), IOSTAT_IO) << leaf;
        EXPECT_EQ(over->error(), EFBIG) << leaf;
      }
    }
  }
}

TEST_F(in_buffer_windows, a_file_cut_shorter_while_it_is_mapped_ends_in_a_status) {
  QB_SKIP_WITHOUT_POSIX("a mapped file's SIGBUS guard");
  const window_guard guard(0);  // one window over the whole file
  // Records over several pages, all in the first mapped window; the file is
  // then cut to a page by another hand. The bytes beyond the new end are no
  // longer the file's: the read says so, and nothing faults.
  std::string file;
  for (int k = 0; k < 20; ++k) file += framed(std::string(1000, static_cast<char>('a' + k)));
  put("mapped.bin", file);
  const std::string p = path("mapped.bin");
  binary_in in(ctx);
  ASSERT_EQ(in.open(p), IOSTAT_OK);
  std::array<std::byte, 1000> room{};
  const std::byte* data = nullptr;
  ASSERT_EQ(in.read_in_place(room, data), IOSTAT_OK);
  std::filesystem::resize_file(p, 4096);
  int st = IOSTAT_OK;
  for (int k = 1; k < 20 && st == IOSTAT_OK; ++k) {
    st = in.read_in_place(room, data);
    if (st == IOSTAT_OK) {
      // Summing in place, as READSFI does, touches every byte of the record.
      unsigned sum = 0;
      for (const std::byte b : std::span(data, room.size())) sum += static_cast<unsigned>(b);
      (void)sum;
    }
  }
  if (st == IOSTAT_OK) st = in.check();
  EXPECT_EQ(st, IOSTAT_SHRUNK);
  EXPECT_EQ(describe_status(IOSTAT_SHRUNK), "the file became shorter while it was read");
}

TEST_F(in_buffer_windows, a_visit_that_meets_a_cut_stops_there_with_a_status) {
  QB_SKIP_WITHOUT_POSIX("a mapped file's SIGBUS guard");
  const window_guard guard(0);  // one window over the whole file
  // A small record maps the window; the file is then cut to a page, inside
  // the next record of three pages, which is visited where it lies in the
  // window. The visit reads the bytes in order and meets the cut part way:
  // the call returns the status, and every later read says so too.
  constexpr std::size_t DATA = 12000;
  const std::string file = framed(std::string(100, 'a')) + framed(std::string(DATA, 'b'));
  const std::string p = put("visited.bin", file);
  binary_in in(ctx);
  ASSERT_EQ(in.open(p), IOSTAT_OK);
  std::array<std::byte, 100> first{};
  const std::byte* data = nullptr;
  ASSERT_EQ(in.read_in_place(first, data), IOSTAT_OK);
  std::filesystem::resize_file(p, 4096);
  std::atomic<std::size_t> read{0};
  const auto visit = [](const std::byte* bytes, const void* arg) noexcept {
    auto& n = *static_cast<std::atomic<std::size_t>*>(const_cast<void*>(arg));
    for (std::size_t i = 0; i < DATA; ++i) {
      if (bytes[i] != std::byte{'b'}) return;
      n.store(i + 1);
    }
  };
  std::vector<std::byte> room(DATA);
  EXPECT_EQ(in.visit_in_place(room, visit, &read), IOSTAT_SHRUNK);
  EXPECT_GT(read.load(), 0U) << "the visit did not begin";
  EXPECT_LT(read.load(), DATA) << "the visit read bytes the file no longer has";
  EXPECT_EQ(in.visit_raw_in_place(first, visit, &read), IOSTAT_SHRUNK);
  EXPECT_EQ(in.read({}), IOSTAT_SHRUNK);
}

TEST_F(in_buffer_windows, a_run_of_visits_that_meets_a_cut_stops_there_with_a_status) {
  QB_SKIP_WITHOUT_POSIX("a mapped file's SIGBUS guard");
  const window_guard guard(0);  // one window over the whole file
  // Forty records of a page each, all in the window; the file is then cut
  // inside the tenth. A run over them meets the cut: it returns the status,
  // passes over nothing, and every later read says so too.
  constexpr std::size_t DATA = 4096;
  constexpr int NREC = 40;
  std::string file = framed(std::string(16, 'h'));
  for (int k = 0; k < NREC; ++k) file += framed(std::string(DATA, 'b'));
  const std::string p = put("run.bin", file);
  binary_in in(ctx);
  ASSERT_EQ(in.open(p), IOSTAT_OK);
  std::array<std::byte, 16> first{};
  const std::byte* data = nullptr;
  ASSERT_EQ(in.read_in_place(first, data), IOSTAT_OK);
  const std::uint64_t at = in.position();
  std::filesystem::resize_file(p, at + 9 * (DATA + 8) + 100);
  std::atomic<int> visits{0};
  const auto visit = [](const std::byte* bytes, const void* arg) noexcept {
    auto& n = *static_cast<std::atomic<int>*>(const_cast<void*>(arg));
    for (std::size_t i = 0; i < DATA; i += 512) {
      if (bytes[i] != std::byte{'b'}) return;
    }
    n.fetch_add(1);
  };
  binary_in::record_run run;
  EXPECT_EQ(in.visit_run_in_place(DATA, NREC, DATA, visit, &visits, run), IOSTAT_SHRUNK);
  EXPECT_EQ(run.visited, 0U);
  EXPECT_GE(visits.load(), 9) << "the run did not reach the cut";
  EXPECT_LT(visits.load(), NREC) << "the run read bytes the file no longer has";
  EXPECT_EQ(in.position(), at);
  EXPECT_EQ(in.read({}), IOSTAT_SHRUNK);
}

TEST_F(in_buffer_windows, a_file_cut_by_four_cutters_while_it_is_read_never_faults) {
  QB_SKIP_WITHOUT_POSIX("a mapped file's SIGBUS guard");
#if QB_TEST_POSIX
  // Records of 3000 bytes over several windows, read as READSFI reads them
  // (visited where they lie, every byte summed), copied out and summed, or
  // field by field, while four threads cut the file shorter at random
  // moments, each cut below the last. Windows of a few pages make many windows, each mapped and
  // touched under a cut. The reading must end in a status, never in a fault; a record that is not
  // the file's own (the rest of a page cut inside reads as zeros) is read only where the reading
  // then ends with IOSTAT_SHRUNK.
  constexpr int NREC = 700;
  constexpr std::size_t DATA = 3000;
  constexpr int ROUNDS = 60;
  constexpr int CUTTERS = 4;
  const auto record_of = [](int k) {
    std::string d = le32(k);
    d.resize(DATA, static_cast<char>('a' + k % 26));
    return d;
  };
  std::string file;
  for (int k = 1; k <= NREC; ++k) file += framed(record_of(k));
  std::mt19937 random(20261221);
  int cut_under_reading = 0;
  for (int round = 0; round < ROUNDS; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const window_guard guard(round % 2 == 0
                                 ? std::size_t{0}
                                 : std::size_t{4096} * static_cast<std::size_t>(1 + round % 5));
    const std::string p = put("cut.bin", file);
    binary_in in(ctx);
    ASSERT_EQ(in.open(p), IOSTAT_OK);
    // The cuts are made one at a time, so that no cut lengthens the file
    // again (with zeros) after a later one.
    std::mutex cutting;
    std::uint64_t size = file.size();
    std::atomic<bool> done{false};
    std::vector<std::thread> cutters;
    cutters.reserve(CUTTERS);
    for (int c = 0; c < CUTTERS; ++c) {
      cutters.emplace_back([&, seed = random()] {
        std::mt19937 mine(seed);
        std::uniform_int_distribution<int> pause_us(0, 400);
        while (!done.load()) {
          std::this_thread::sleep_for(std::chrono::microseconds(pause_us(mine)));
          const std::lock_guard<std::mutex> lock(cutting);
          if (size == 0) return;
          size = std::uniform_int_distribution<std::uint64_t>(0, size - 1)(mine);
          (void)::truncate(p.c_str(), static_cast<off_t>(size));
        }
      });
    }
    int st = IOSTAT_OK;
    int k = 0;
    int not_the_files = 0;  // a record read that is not the file's, or 0
    std::vector<std::byte> room(DATA);
    while (st == IOSTAT_OK && ++k <= NREC) {
      const std::string want = record_of(k);
      if (k % 3 == 0) {
        std::int32_t v = 0;
        std::array<char, 16> tail{};
        st = in.read({bin_field::i4(v), bin_field::text(tail)});
        if (st == IOSTAT_OK && (v != k || std::string_view(tail.data(), tail.size()) !=
                                              std::string_view(want).substr(4, tail.size()))) {
          not_the_files = k;
        }
      } else {
        // Summed in a copy, or where the record lies, within the guard.
        unsigned sum = 0;
        if (k % 3 == 1) {
          const std::byte* data = nullptr;
          st = in.read_in_place(room, data);
          if (st == IOSTAT_OK) {
            for (const std::byte b : std::span(data, room.size())) sum += static_cast<unsigned>(b);
          }
        } else {
          const auto add = [](const std::byte* data, const void* arg) noexcept {
            unsigned& to = *static_cast<unsigned*>(const_cast<void*>(arg));
            for (const std::byte b : std::span(data, DATA)) to += static_cast<unsigned>(b);
          };
          st = in.visit_in_place(room, add, &sum);
        }
        unsigned want_sum = 0;
        for (const char c : want) want_sum += static_cast<unsigned char>(c);
        if (st == IOSTAT_OK && sum != want_sum) not_the_files = k;
      }
    }
    done.store(true);
    for (std::thread& t : cutters) t.join();
    if (st == IOSTAT_OK) st = in.check();
    if (st == IOSTAT_SHRUNK) ++cut_under_reading;
    EXPECT_TRUE(st == IOSTAT_OK || st == IOSTAT_END || st == IOSTAT_SHORT || st == IOSTAT_SHRUNK)
        << describe_status(st);
    if (not_the_files != 0) {
      EXPECT_EQ(st, IOSTAT_SHRUNK) << "record " << not_the_files << " is not the file's";
    }
    // A file cut shorter stays so: every later read says so too.
    if (st == IOSTAT_SHRUNK) {
      EXPECT_EQ(in.read({}), IOSTAT_SHRUNK);
    }
  }
  // Not asserted (it depends on the timing), but shown: how often a cut met
  // bytes under the reading.
  std::cerr << cut_under_reading << " of " << ROUNDS << " rounds met a cut under the reading\n";
#endif
}

TEST_F(in_buffer_windows, a_file_cut_shorter_between_windows_ends_the_reading_there) {
  // Ten records of 100 bytes (108 on disk); after the first is read the file
  // is cut at 250 bytes, inside the third record.
  std::string file;
  for (int k = 1; k <= 10; ++k) file += framed(le32(k) + std::string(96, 'x'));
  const window_guard guard(64);
  put("shrinks.bin", file);
  binary_in in(ctx);
  ASSERT_EQ(in.open(path("shrinks.bin")), IOSTAT_OK);
  std::int32_t v = 0;
  ASSERT_EQ(in.read({bin_field::i4(v)}), IOSTAT_OK);
  EXPECT_EQ(v, 1);
  std::filesystem::resize_file(path("shrinks.bin"), 250);
  ASSERT_EQ(in.read({bin_field::i4(v)}), IOSTAT_OK);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(in.read({bin_field::i4(v)}), IOSTAT_SHORT);
  EXPECT_EQ(in.read({bin_field::i4(v)}), IOSTAT_END);
}

TEST_F(in_buffer_windows, records_read_through_many_windows_of_several_mappings) {
  // One mapping of a file spans many windows, and the pages behind the window
  // are given back as the reading moves on. With windows of a page, a file of
  // 700 records of 1,000 bytes spans three mappings; every record, those over
  // the borders of windows and of mappings included, reads back whole.
  constexpr int NREC = 700;
  const auto data = [](int k) {
    std::string d = le32(k);
    d.resize(1000, static_cast<char>('a' + k % 26));
    return d;
  };
  std::string file;
  for (int k = 1; k <= NREC; ++k) file += framed(data(k));
  for (std::size_t window : {std::size_t{4096}, std::size_t{0}}) {
    SCOPED_TRACE("window " + std::to_string(window));
    const window_guard guard(window);
    put("many.bin", file);
    binary_in in(ctx);
    ASSERT_EQ(in.open(path("many.bin")), IOSTAT_OK);
    std::vector<std::byte> room(1000);
    for (int k = 1; k <= NREC; ++k) {
      const std::byte* got = nullptr;
      ASSERT_EQ(in.read_in_place(room, got), IOSTAT_OK) << k;
      ASSERT_EQ(std::string_view(reinterpret_cast<const char*>(got), room.size()), data(k)) << k;
    }
    EXPECT_EQ(in.read({}), IOSTAT_END);
  }
}

TEST_F(in_buffer_windows, a_skip_past_many_windows_lands_on_the_next_record) {
  // A record of 3 MiB, more than the normal window, with an exact window
  // multiple in front of the next record.
  const std::string big(3 * 1024 * 1024 - 8, 'S');
  const std::string file = framed(big) + framed(le32(5)) + framed("");
  for (std::size_t window : {std::size_t{4096}, std::size_t{0}}) {
    const window_guard guard(window);
    put("big.bin", file);
    binary_in in(ctx);
    ASSERT_EQ(in.open(path("big.bin")), IOSTAT_OK);
    std::array<char, 8> head{};
    ASSERT_EQ(in.read({bin_field::text(head)}), IOSTAT_OK);
    std::int32_t v = 0;
    ASSERT_EQ(in.read({bin_field::i4(v)}), IOSTAT_OK);
    EXPECT_EQ(v, 5);
    ASSERT_EQ(in.read({}), IOSTAT_OK);
    EXPECT_EQ(in.read({}), IOSTAT_END);
  }
}

TEST_F(in_buffer_windows, empty_files_and_devices_are_read_as_streams) {
  put("empty.bin", "");
  binary_in in(ctx);
  ASSERT_EQ(in.open(path("empty.bin")), IOSTAT_OK);
  EXPECT_EQ(in.read({}), IOSTAT_END);
  text_in null(ctx);
  ASSERT_EQ(null.open(QB_TEST_POSIX ? "/dev/null" : "NUL"), IOSTAT_OK);
  std::string_view r;
  EXPECT_EQ(null.read_record(r), IOSTAT_END);
}

}  // namespace
}  // namespace quelbrook::records
