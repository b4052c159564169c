//===- tests/records/text_files_test.cpp - Text files of records ----------===//

#include "records/text_files.h"

#include "records/console.h"
#include "records/diagnostics.h"
#include "records/in_buffer.h"
#include "records/out_buffer.h"
#include "records/run_context.h"
#include "tests/support/posix_only.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#if QB_TEST_POSIX
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif
#include <array>
#include <csignal>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quelbrook::records {
namespace {

/// A scratch directory, and the run each test makes, afresh.
class text_files : public testing::scratch_test {
 protected:
  // The files of a test are built on this one context, and commit_outputs and discard_outputs take
  // it too. That is how they reach deferred outputs whose text_out objects are already gone.
  run_context ctx;
};

// Reads until the first status that is not IOSTAT_OK and returns what it got up to there. Each
// record is copied into a string, because r is a view that the next read sets anew.
std::vector<std::string> read_all(text_in& in) {
  std::vector<std::string> records;
  std::string_view r;
  int st;
  while ((st = in.read_record(r)) == IOSTAT_OK) records.emplace_back(r);
  // The loop stops on a failure as well as on the end. Without this check a read that broke off
  // halfway would look like a shorter file.
  EXPECT_EQ(st, IOSTAT_END);
  return records;
}

// Reads the same bytes from memory and from a file, since both sources must split them alike. In
// "a\rb\nc" the LF ends the first record and the CR cuts its content to "a", so b is dropped and
// "c" follows as the last record, without a line end.
TEST_F(text_files, records_end_at_lf_and_their_content_at_the_first_cr) {
  using v = std::vector<std::string>;
  const struct {
    std::string bytes;
    v expected;
  } cases[] = {
      {"abc\r\ndef\r\n", {"abc", "def"}},
      {"abc\ndef\n", {"abc", "def"}},
      {"abc\ndef", {"abc", "def"}},  // last line without a line end
      {"abc\r\ndef", {"abc", "def"}},
      {"a\rb\nc", {"a", "c"}},  // what follows a CR is not part of the record
      {"x\r", {"x"}},
      {"\n\r\n \n", {"", "", " "}},
      {"trailing  \r\n", {"trailing  "}},
      {"", {}},
  };
  for (const auto& c : cases) {
    text_in mem(ctx);
    mem.open_memory(c.bytes, "memory");
    EXPECT_EQ(read_all(mem), c.expected) << c.bytes;

    put("f.txt", c.bytes);
    text_in file(ctx);
    ASSERT_EQ(file.open(path("f.txt")), IOSTAT_OK);
    EXPECT_EQ(read_all(file), c.expected) << c.bytes;
    std::string_view r;
    // A second read past the end must give IOSTAT_END again, not a failure or a stale record.
    EXPECT_EQ(file.read_record(r), IOSTAT_END);  // and it stays at the end
  }
}

// With a field of 5, "abc" gets two blanks and "abcdefg" loses "fg". The lost part is not carried
// over: the next read takes the empty third record, which fills the field with blanks.
TEST_F(text_files, text_fields_are_cut_or_padded) {
  text_in in(ctx);
  in.open_memory("abc\nabcdefg\n\n", "memory");
  // The field starts as NULs, so blanks found in it after the first read were put there by
  // read_text.
  std::array<char, 5> field{};
  ASSERT_EQ(in.read_text(field), IOSTAT_OK);
  EXPECT_EQ(std::string_view(field.data(), field.size()), "abc  ");
  ASSERT_EQ(in.read_text(field), IOSTAT_OK);
  EXPECT_EQ(std::string_view(field.data(), field.size()), "abcde");
  ASSERT_EQ(in.read_text(field), IOSTAT_OK);
  EXPECT_EQ(std::string_view(field.data(), field.size()), "     ");
  EXPECT_EQ(in.read_text(field), IOSTAT_END);
}

// The read must consume a record even though it has nowhere to put it. The three records are three
// NULs, "A" and an empty one, so the fourth read is at the end.
TEST_F(text_files, a_field_of_no_width_passes_a_record_and_copies_nothing) {
  text_in in(ctx);
  // The length is given because the text begins with NULs: a view made from the bare literal would
  // stop at the first one and be empty. It counts 3 NULs, an LF, the A and two more LFs, 7 in all.
  in.open_memory(std::string_view("\0\0\0\nA\n\n", 7), "memory");
  // An empty span has a null data pointer, so the reads below must not write through it.
  const std::span<char> none;
  EXPECT_EQ(in.read_text(none), IOSTAT_OK);
  EXPECT_EQ(in.read_text(none), IOSTAT_OK);
  EXPECT_EQ(in.read_text(none), IOSTAT_OK);
  EXPECT_EQ(in.read_text(none), IOSTAT_END);
}

// Blanks at the end of a record are kept, and an empty record still writes its CR LF. A reader
// gets back as many records as were written.
TEST_F(text_files, output_records_end_with_cr_lf) {
  text_out out(ctx);
  ASSERT_EQ(out.open(path("o.txt")), IOSTAT_OK);
  ASSERT_EQ(out.write_record("ab"), IOSTAT_OK);
  ASSERT_EQ(out.write_record("c  "), IOSTAT_OK);
  ASSERT_EQ(out.write_record(""), IOSTAT_OK);
  ASSERT_EQ(out.close(), IOSTAT_OK);
  EXPECT_FALSE(out.is_open());
  EXPECT_EQ(slurp(path("o.txt")), "ab\r\nc  \r\n\r\n");
}

TEST_F(text_files, long_records_and_buffer_boundaries_round_trip) {
  // Records of every length around the buffer size, so that record ends and
  // CR LF pairs fall on every side of a buffer boundary.
  std::vector<std::string> records;
  // At 200003 bytes this record cannot fit in a buffer of about 64 KiB, so it has to be gathered
  // and written over several rounds.
  records.push_back(std::string(200000, 'x') + "end");
  // These 60 lengths run from 65500 to 65559, on both sides of 65536. With CR LF a record takes
  // from 34 bytes less to 23 bytes more than 65536, so the record ends drift across the boundary.
  for (std::size_t n = 65500; n < 65560; ++n) records.push_back(std::string(n, 'a'));
  // Short records of 0 to 16 bytes in turn, so that many record ends fall within one buffer and
  // empty records are among them.
  for (int i = 0; i < 50000; ++i)
    records.push_back(std::string(static_cast<std::size_t>(i % 17), 'b'));
  records.push_back(std::string(70000, 'z'));
  {
    text_out out(ctx);
    ASSERT_EQ(out.open(path("long.txt")), IOSTAT_OK);
    for (const auto& r : records) ASSERT_EQ(out.write_record(r), IOSTAT_OK);
    ASSERT_EQ(out.close(), IOSTAT_OK);
  }
  text_in in(ctx);
  ASSERT_EQ(in.open(path("long.txt")), IOSTAT_OK);
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print megabytes of records on a mismatch.
  EXPECT_TRUE(read_all(in) == records);
}

// The old text has 120 bytes and the new one 17. If the open did not empty the file, the old bytes
// from the 18th on would still follow "three".
TEST_F(text_files, writing_replaces_an_existing_file) {
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "old line " + std::to_string(i) + "\r\n";
  put("r.txt", ten);
  text_out out(ctx);
  ASSERT_EQ(out.open(path("r.txt")), IOSTAT_OK);
  for (const char* r : {"one", "two", "three"}) ASSERT_EQ(out.write_record(r), IOSTAT_OK);
  ASSERT_EQ(out.close(), IOSTAT_OK);
  EXPECT_EQ(slurp(path("r.txt")), "one\r\ntwo\r\nthree\r\n");
}

// A plain output that goes out of scope without close() still writes what it holds. An atomic one
// is abandoned in the same situation, as a later test shows. A destructor returns no status, so a
// caller that must know of a write error has to call close() itself.
TEST_F(text_files, the_destructor_completes_a_plain_output) {
  {
    text_out out(ctx);
    ASSERT_EQ(out.open(path("d.txt")), IOSTAT_OK);
    ASSERT_EQ(out.write_record("kept"), IOSTAT_OK);
  }
  EXPECT_EQ(slurp(path("d.txt")), "kept\r\n");
}

// Until close() a reader of the target sees the old content whole, and after it the new content
// whole. The single entry at the end shows that the temporary became the target or was removed.
TEST_F(text_files, atomic_output_replaces_the_target_only_on_close) {
  put("a.html", "old\r\n");
  text_out out(ctx);
  ASSERT_EQ(out.open(path("a.html"), open_mode::atomic), IOSTAT_OK);
  ASSERT_EQ(out.write_record("new"), IOSTAT_OK);
  EXPECT_EQ(slurp(path("a.html")), "old\r\n");
  // The target, and the temporary beside it where it has a name.
  EXPECT_LE(entries().size(), 2U);
  ASSERT_EQ(out.close(), IOSTAT_OK);
  EXPECT_EQ(slurp(path("a.html")), "new\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"a.html"});

#if QB_TEST_POSIX
  // A new file's mode, as a plain open would give it (POSIX systems only).
  const mode_t mask = ::umask(022);
  ::umask(mask);
  struct stat st {};
  ASSERT_EQ(::stat(path("a.html").c_str(), &st), 0);
  // The mask can be read only by setting it, hence the pair of umask calls, the second of which
  // puts it back. With a mask of 022 the expected mode is 0644. A temporary made with a private
  // mode such as 0600 would show here.
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
#endif
}

TEST_F(text_files, deferred_outputs_are_put_in_place_together_or_not_at_all) {
  // The discarding pass has to come first. It checks that b.trm does not exist afterwards, and a
  // commit before it would have left that file in the directory.
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit);
    put(path("a.trm"), "old a\r\n");
    put(path("r.htm"), "old r\r\n");
    for (const char* name : {"a.trm", "b.trm", "r.htm"}) {
      // The object ends with each round of the loop, yet its output must stay pending: a deferred
      // output that was closed belongs to ctx from then on, until it is committed or discarded.
      text_out out(ctx);
      ASSERT_EQ(out.open(path(name), open_mode::deferred), IOSTAT_OK);
      ASSERT_EQ(out.write_record(std::string("new ") + name), IOSTAT_OK);
      ASSERT_EQ(out.close(), IOSTAT_OK);
    }
    // Closed, synced, and still not in place of the targets.
    EXPECT_EQ(slurp(path("a.trm")), "old a\r\n");
    // Two of the targets existed before and one did not, so the test covers both replacing a file
    // and creating one.
    EXPECT_EQ(slurp(path("r.htm")), "old r\r\n");
    if (commit) {
      std::string name;
      std::string why;
      // On failure name receives the target concerned and why the reason; here they only serve the
      // message.
      ASSERT_EQ(commit_outputs(ctx, name, why), IOSTAT_OK) << why;
      EXPECT_EQ(slurp(path("a.trm")), "new a.trm\r\n");
      EXPECT_EQ(slurp(path("b.trm")), "new b.trm\r\n");
      EXPECT_EQ(slurp(path("r.htm")), "new r.htm\r\n");
      EXPECT_EQ(entries(), (std::vector<std::string>{"a.trm", "b.trm", "r.htm"}));
    } else {
      discard_outputs(ctx);
      EXPECT_EQ(slurp(path("a.trm")), "old a\r\n");
      EXPECT_EQ(entries(), (std::vector<std::string>{"a.trm", "r.htm"})) << "no temporary left";
    }
  }
}

TEST_F(text_files, an_atomic_output_keeps_the_mode_and_writes_through_a_link) {
  QB_SKIP_WITHOUT_POSIX("file modes and symbolic links");
#if QB_TEST_POSIX
  put(path("real.htm"), "old\r\n");
  // A new file under a mask of 022 would get 0644, so finding 0600 at the end shows that the mode
  // was taken over from the old file.
  ASSERT_EQ(::chmod(path("real.htm").c_str(), 0600), 0);
  // The link holds a relative name, which is resolved from the directory of the link and not from
  // the working directory of the test.
  ASSERT_EQ(::symlink("real.htm", path("link.htm").c_str()), 0);
  text_out out(ctx);
  ASSERT_EQ(out.open(path("link.htm"), open_mode::atomic), IOSTAT_OK);
  ASSERT_EQ(out.write_record("new"), IOSTAT_OK);
  ASSERT_EQ(out.close(), IOSTAT_OK);
  struct stat st {};
  // lstat looks at the link itself; the stat further down follows it to the file.
  ASSERT_EQ(::lstat(path("link.htm").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link stays a link";
  EXPECT_EQ(slurp(path("real.htm")), "new\r\n");
  ASSERT_EQ(::stat(path("real.htm").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600U);
#endif
}

#if QB_TEST_POSIX
/// For one test, unnamed temporaries cannot be linked under a name, as on a
/// system without /proc.
struct links_refused {
  // The setting takes no run context, so it outlasts the ctx of the test and has to be undone by
  // hand. The destructor does that even when an ASSERT leaves the test early.
  explicit links_refused(const std::string& missing) { detail::set_descriptor_links(missing); }
  ~links_refused() { detail::set_descriptor_links("/proc/self/fd"); }
  // A copy would put the usual path back when it is destroyed, while the original is still meant
  // to hold the links off.
  links_refused(const links_refused&) = delete;
  links_refused& operator=(const links_refused&) = delete;
};
#endif

// When an unnamed temporary cannot be linked under a name, its content has to be copied to a named
// one. The result must be the same as with a link: whole content, the old mode, and no temporary
// left.
TEST_F(text_files, outputs_are_put_in_place_where_unnamed_temporaries_cannot_be_named) {
  QB_SKIP_WITHOUT_POSIX("unnamed temporaries and file modes");
#if QB_TEST_POSIX
  // Nothing creates no-proc, so a link made through it fails. The object is declared first and
  // therefore outlives the outputs of the test.
  const links_refused refused(path("no-proc"));
  put("a.trm", "old a\r\n");
  ASSERT_EQ(::chmod(path("a.trm").c_str(), 0640), 0);
  // Larger than the buffer the copy goes through, so that it takes rounds.
  const std::string long_record(200000, 'x');
  for (const char* name : {"a.trm", "b.trm", "r.htm"}) {
    text_out out(ctx);
    ASSERT_EQ(out.open(path(name), open_mode::deferred), IOSTAT_OK);
    ASSERT_EQ(out.write_record(std::string("new ") + name), IOSTAT_OK);
    ASSERT_EQ(out.write_record(long_record), IOSTAT_OK);
    ASSERT_EQ(out.close(), IOSTAT_OK);
  }
  std::string name;
  std::string why;
  ASSERT_EQ(commit_outputs(ctx, name, why), IOSTAT_OK) << name << ": " << why;
  for (const char* leaf : {"a.trm", "b.trm", "r.htm"}) {
    // A plain comparison, so that a mismatch prints the leaf and not two texts of 200000
    // characters.
    EXPECT_TRUE(slurp(path(leaf)) == std::string("new ") + leaf + "\r\n" + long_record + "\r\n")
        << leaf;
  }
  struct stat st {};
  ASSERT_EQ(::stat(path("a.trm").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640U) << "the mode of the file it replaces";
  EXPECT_EQ(entries(), (std::vector<std::string>{"a.trm", "b.trm", "r.htm"}))
      << "no temporary left";

  // Once a link failed, an output takes a named temporary from the start.
  text_out out(ctx);
  ASSERT_EQ(out.open(path("c.trm"), open_mode::atomic), IOSTAT_OK);
  ASSERT_EQ(out.write_record("new c"), IOSTAT_OK);
  // Listed while the output is still open, since the temporary shows only then: three committed
  // files and one more entry make 4.
  const std::vector<std::string> writing = entries();
  ASSERT_EQ(writing.size(), 4U);
  // rfind with position 0 can match only at the start, so this tests for the prefix. The temporary
  // is named after its target with a leading dot.
  EXPECT_EQ(writing.front().rfind(".c.trm.", 0), 0U) << writing.front();
  ASSERT_EQ(out.close(), IOSTAT_OK);
  EXPECT_EQ(slurp(path("c.trm")), "new c\r\n");
  // Still 4 entries: c.trm has taken the place of its temporary.
  EXPECT_EQ(entries().size(), 4U);
#endif
}

// The commit must give every temporary a name before it replaces a target. Were it to finish one
// output at a time, kept/a.trm would already be new when gone/r.htm fails.
TEST_F(text_files, outputs_whose_temporaries_cannot_all_be_named_leave_every_target_as_it_was) {
  QB_SKIP_WITHOUT_POSIX("unnamed temporaries");
#if QB_TEST_POSIX
  const links_refused refused(path("no-proc"));
  // The targets lie in two folders, so that removing one of them makes the second output fail and
  // leaves the first able to succeed.
  std::filesystem::create_directory(path("kept"));
  std::filesystem::create_directory(path("gone"));
  put("kept/a.trm", "old a\r\n");
  for (const char* name : {"kept/a.trm", "gone/r.htm"}) {
    text_out out(ctx);
    ASSERT_EQ(out.open(path(name), open_mode::deferred), IOSTAT_OK);
    ASSERT_EQ(out.write_record("new"), IOSTAT_OK);
    ASSERT_EQ(out.close(), IOSTAT_OK);
  }
  // The second temporary cannot be given a name: its folder is gone.
  if (!std::filesystem::is_empty(path("gone"))) {
    // An entry in the folder means that the temporary has a name there, so the removal below could
    // not work. The two pending outputs are dropped before the skip leaves the test.
    discard_outputs(ctx);
    GTEST_SKIP() << "the scratch file system has no unnamed temporaries";
  }
  // This works on an empty folder only, and an unnamed temporary has no entry in it.
  std::filesystem::remove(path("gone"));
  std::string name;
  std::string why;
  EXPECT_EQ(commit_outputs(ctx, name, why), IOSTAT_IO);
  // The name is that of the output that failed, not of the first one in the list.
  EXPECT_EQ(name, path("gone/r.htm"));
  EXPECT_FALSE(why.empty());
  EXPECT_EQ(slurp(path("kept/a.trm")), "old a\r\n") << "not put in place alone";
  EXPECT_EQ(dir_.entries(), std::vector<std::string>{"kept"});
  std::vector<std::string> kept;
  for (const auto& e : std::filesystem::directory_iterator(path("kept"))) {
    kept.push_back(e.path().filename().string());
  }
  EXPECT_EQ(kept, std::vector<std::string>{"a.trm"}) << "no temporary left";
#endif
}

TEST_F(text_files, a_byte_order_mark_is_not_part_of_the_first_record) {
  text_in in(ctx);
  // The literals are split because a hex escape takes in all hex digits after it, and the f of
  // "first" is one.
  in.open_memory(
      "\xEF\xBB\xBF"
      "first\n\xEF\xBB\xBF"
      "second\n",
      "bom.txt");
  std::string_view r;
  ASSERT_EQ(in.read_record(r), IOSTAT_OK);
  EXPECT_EQ(r, "first");
  ASSERT_EQ(in.read_record(r), IOSTAT_OK);
  EXPECT_EQ(r,
            "\xEF\xBB\xBF"
            "second")
      << "only at the very start of the file";
  // A file of the mark alone holds one empty record, as a line of it would.
  in.open_memory("\xEF\xBB\xBF", "bom.txt");
  // An empty source gives the end at once, but here the mark was a first line with nothing else on
  // it, so one record comes before the end.
  ASSERT_EQ(in.read_record(r), IOSTAT_OK);
  EXPECT_EQ(r, "");
  EXPECT_EQ(in.read_record(r), IOSTAT_END);
}

// The mark takes 3 bytes, so the first line is limit + 3 bytes long in the source while its record
// has exactly limit. A bound checked before the mark is dropped would refuse it.
TEST_F(text_files, a_byte_order_mark_does_not_count_against_the_first_records_bound) {
  // The first record after a byte-order mark may hold as many bytes as any
  // other, from memory and from a file alike; one byte more is a read failure.
  const auto limit = static_cast<std::size_t>(detail::RECORD_LIMIT);
  const std::string bom = "\xEF\xBB\xBF";
  const std::string at_bound(limit, 'x');
  for (const bool from_file : {false, true}) {
    SCOPED_TRACE(from_file ? "file" : "memory");
    for (const bool over : {false, true}) {
      const std::string bytes = bom + at_bound + (over ? "y" : "") + "\nnext\n";
      text_in in(ctx);
      if (from_file) {
        ASSERT_EQ(in.open(put("bom.txt", bytes)), IOSTAT_OK);
      } else {
        in.open_memory(bytes, "bom.txt");
      }
      std::string_view r;
      if (over) {
        // The bound is a refusal, not a cut: a record of limit + 1 bytes is not handed over
        // shortened, and the detail names the limit.
        EXPECT_EQ(in.read_record(r), IOSTAT_IO);
        EXPECT_EQ(in.detail(), "the line is longer than " + std::to_string(limit) + " bytes");
        continue;
      }
      ASSERT_EQ(in.read_record(r), IOSTAT_OK);
      EXPECT_EQ(r.size(), limit);
      EXPECT_TRUE(r == at_bound);
      ASSERT_EQ(in.read_record(r), IOSTAT_OK);
      // The long record must end exactly at its LF, with no byte of the next one lost.
      EXPECT_EQ(r, "next");
    }
  }
}

TEST_F(text_files, utf16_text_is_read_as_it_stands_with_a_warning_that_says_so) {
  // UTF-16 of "1 2\n3\n": its first line with and without a byte-order mark,
  // low byte first and high byte first.
  using namespace std::string_literals;
  // The s suffix keeps the NULs, which would otherwise end the string. The pieces are split where
  // a digit follows \0, as it would be read as part of the octal escape.
  const std::string le =
      "1\0 \0"s
      "2\0\r\0\n\0"s
      "3\0\n\0"s;
  // An octal escape has at most three digits, so \0001 is a NUL followed by the character 1.
  const std::string be = "\0001\0 \0002\0\r\0\n\0003\0\n"s;
  const struct {
    const char* what;
    std::string bytes;
    const char* sign;  // what the warning says shows it, or null for no warning
  } cases[] = {
      {"mark FF FE", "\xFF\xFE" + le, "it begins with the byte-order mark FF FE"},
      {"mark FE FF", "\xFE\xFF" + be, "it begins with the byte-order mark FE FF"},
      {"low byte first, no mark", le, "its first line has a NUL byte beside every character"},
      {"high byte first, no mark", be, "its first line has a NUL byte beside every character"},
      {"one character", "x\0"s, "its first line has a NUL byte beside every character"},
      {"plain text", "1 2\n3\n", nullptr},
      {"UTF-8 with its mark",
       "\xEF\xBB\xBF"
       "caf\xC3\xA9\n",
       nullptr},
      {"NULs alone", "\0\0\0\nA\n"s, nullptr},
      {"a NUL inside text", "ab\0cd\n"s, nullptr},
      {"binary bytes", "\x08\0\0\0\x02\0\0\0\n"s, nullptr},
      {"UTF-16 after the first line", "title\n" + le, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each file is read in a run of its own: a warning is given once a run.
    run_context run;
    const console_capture cap(run);
    text_in in(run);
    in.open_memory(c.bytes, "run.par");
    // The expected records are worked out here by the plain rule: split at LF, then cut at the
    // first CR. For the low-byte-first text the first LF is at 8 and the CR at 6, which gives 6
    // bytes. The next record then begins with the NUL that belonged to the LF.
    std::vector<std::string> want;
    for (std::size_t at = 0; at < c.bytes.size();) {
      // A last line without LF runs to the end of the bytes. After a final LF, at equals the size,
      // so no empty record is added.
      const std::size_t lf = std::min(c.bytes.find('\n', at), c.bytes.size());
      const std::string r = c.bytes.substr(at, lf - at);
      want.push_back(r.substr(0, r.find('\r')));
      at = lf + 1;
    }
    // Only the UTF-8 mark is dropped; the marks FF FE and FE FF stay in the first record.
    if (want.front().starts_with("\xEF\xBB\xBF")) want.front().erase(0, 3);
    EXPECT_EQ(read_all(in), want) << "the records are read as they stand";
    // Warnings may still wait in the console's buffer, so they are pushed out before the capture
    // is compared.
    flush_console(run);
    EXPECT_EQ(cap.out(), "");
    if (c.sign == nullptr) {
      EXPECT_EQ(cap.err(), "");
    } else {
      EXPECT_EQ(cap.err(), std::string("quelbrook: warning: file \"run.par\", line 1: the file is "
                                       "UTF-16 text (") +
                               c.sign +
                               "), which is read one byte a character, so a NUL comes between "
                               "its characters and nothing in it reads as meant: save it as plain "
                               "text, UTF-8 or ASCII (in an editor's \"Save as\", the encoding "
                               "UTF-8)\n");
    }
  }
}

TEST_F(text_files, an_abandoned_atomic_output_leaves_the_target_as_it_was) {
  put("a.html", "old\r\n");
  {
    text_out out(ctx);
    ASSERT_EQ(out.open(path("a.html"), open_mode::atomic), IOSTAT_OK);
    ASSERT_EQ(out.write_record("half"), IOSTAT_OK);
  }
  EXPECT_EQ(slurp(path("a.html")), "old\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"a.html"});

  // The same, when the target did not exist before.
  {
    text_out out(ctx);
    // Nothing is written here, so even an output that was merely opened must clear up after
    // itself.
    ASSERT_EQ(out.open(path("b.html"), open_mode::atomic), IOSTAT_OK);
  }
  EXPECT_EQ(entries(), std::vector<std::string>{"a.html"});
}

TEST_F(text_files, failed_opens_give_a_positive_status_and_write_nothing) {
  // The capture starts before the first failing open, so that a message from any of them would be
  // seen. Failures are reported by status and detail alone.
  console_capture cap(ctx);
  text_in in(ctx);
  EXPECT_GT(in.open(path("missing.txt")), 0);
  EXPECT_FALSE(in.is_open());
  EXPECT_GT(in.open(dir_.path().string()), 0);  // a directory
  EXPECT_FALSE(in.is_open());
  EXPECT_FALSE(in.detail().empty());
  // Trailing blanks are dropped from a name, which leaves nothing of this one. It is refused as a
  // name, as is the overlong one below.
  EXPECT_EQ(in.open("   "), IOSTAT_NAME);
  EXPECT_EQ(in.open(std::string(5000, 'a')), IOSTAT_NAME);

  text_out out(ctx);
  EXPECT_GT(out.open(path("no/such/dir.txt")), 0);
  EXPECT_GT(out.open(path("no/such/dir.txt"), open_mode::atomic), 0);
  EXPECT_GT(out.open(dir_.path().string()), 0);
  EXPECT_GT(out.open(dir_.path().string(), open_mode::atomic), 0);
  EXPECT_FALSE(out.is_open());
  flush_console(ctx);
  EXPECT_EQ(cap.out(), "");
  EXPECT_EQ(cap.err(), "");
}

TEST_F(text_files, names_lose_their_trailing_blanks) {
  put("n.txt", "x\n");
  text_in in(ctx);
  ASSERT_EQ(in.open(path("n.txt") + "     "), IOSTAT_OK);
  // The name is kept without the blanks as well, so messages show it as it was opened.
  EXPECT_EQ(in.name(), path("n.txt"));
}

TEST_F(text_files, transfers_on_files_that_are_not_open_fail) {
  text_in in(ctx);
  std::string_view r;
  EXPECT_GT(in.read_record(r), 0);
  in.open_memory("a\n", "memory");
  in.close();
  // Closing ends the input although its one record was never read; this is a failure, not the end
  // of file.
  EXPECT_GT(in.read_record(r), 0);
  text_out out(ctx);
  EXPECT_GT(out.write_record("x"), 0);
  EXPECT_GT(out.close(), 0);
}

TEST_F(text_files, write_errors_give_a_positive_status) {
  QB_SKIP_WITHOUT_POSIX("/dev/full and file-size limits");
#if QB_TEST_POSIX
  // ENOSPC: a small record fails at the latest on the close, a large one at once.
  text_out full(ctx);
  ASSERT_EQ(full.open("/dev/full"), IOSTAT_OK);
  // The record still fits in the buffer, so the device is not asked yet and the write succeeds.
  // The error can only come out on the close.
  ASSERT_EQ(full.write_record("small"), IOSTAT_OK);
  EXPECT_GT(full.close(), 0);
  EXPECT_FALSE(full.detail().empty());
  ASSERT_EQ(full.open("/dev/full"), IOSTAT_OK);
  // This one is larger than the buffer, so bytes must go to the device during the call.
  EXPECT_GT(full.write_record(std::string(100000, 'x')), 0);
  EXPECT_GT(full.write_record("later"), 0);  // a failed output stays failed
  EXPECT_GT(full.close(), 0);

  // EFBIG: past the file-size limit, as an atomic output, which then leaves
  // the target alone.
  put("big.txt", "old\r\n");
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // By default SIGXFSZ ends the process. With the signal ignored, the write past the limit fails
  // with EFBIG instead, which is the case wanted here.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, which lets the process raise it again afterwards without
  // privileges.
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  text_out big(ctx);
  int st = big.open(path("big.txt"), open_mode::atomic);
  // At 102 bytes a record, the 41st passes 4096. All 1000 would make 102000 bytes, so the limit is
  // met whether it shows in a write or on the close.
  for (int i = 0; i < 1000 && st == IOSTAT_OK; ++i) st = big.write_record(std::string(100, 'y'));
  // Closed while the limit still holds, because buffered bytes may be written only now. The status
  // is kept and checked once limit and signal are back as they were.
  const int closed = big.close();
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  EXPECT_GT(closed, 0);
  EXPECT_EQ(slurp(path("big.txt")), "old\r\n");
  EXPECT_EQ(entries(), std::vector<std::string>{"big.txt"});
#endif
}

TEST_F(text_files, moved_files_keep_their_state) {
  text_in a(ctx);
  a.open_memory("1\n2\n", "memory");
  std::string_view r;
  ASSERT_EQ(a.read_record(r), IOSTAT_OK);
  text_in b = std::move(a);
  // The read position moves along with the source: b goes on at the second record instead of
  // starting over.
  ASSERT_EQ(b.read_record(r), IOSTAT_OK);
  EXPECT_EQ(r, "2");
  EXPECT_EQ(b.name(), "memory");
}

}  // namespace
}  // namespace quelbrook::records
