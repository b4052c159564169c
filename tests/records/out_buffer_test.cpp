//===- tests/records/out_buffer_test.cpp - The commit of deferred outputs -===//
//
// A run's deferred outputs are put in place all or nothing: a commit that
// fails at any of its steps, or that finds a target's folder or the target
// changed since the output was opened, leaves every target as it was and no
// temporary behind; a signal during the commit is acted on once every output
// is in place.
//

#include "records/out_buffer.h"
#include "records/run_context.h"

#include "records/status.h"
#include "records/text_files.h"
#include "tests/support/posix_only.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#if QB_TEST_POSIX
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#endif
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <system_error>
#include <vector>

namespace quelbrook::records {
namespace {

namespace fs = std::filesystem;

class deferred_outputs : public testing::scratch_test {
 protected:
  run_context ctx_;  ///< the run the outputs are of

  void TearDown() override {
    detail::set_commit_hook({});
    detail::refuse_hard_links(false);
#if QB_TEST_POSIX
    detail::set_descriptor_links("/proc/self/fd");
#endif
    discard_outputs(ctx_);
  }

  /// Writes `text` as the one record of a deferred output at `leaf`.
  void deferred(const std::string& leaf, const std::string& text) {
    text_out out(ctx_);
    ASSERT_EQ(out.open(path(leaf), open_mode::deferred), IOSTAT_OK) << leaf;
    ASSERT_EQ(out.write_record(text), IOSTAT_OK);
    ASSERT_EQ(out.close(), IOSTAT_OK);
  }

  /// Every entry under the scratch directory, links not followed: a file's
  /// permissions and bytes, a folder, a link and where it points.
  [[nodiscard]] std::map<std::string, std::string> tree() const {
    std::map<std::string, std::string> t;
    for (const auto& e : fs::recursive_directory_iterator(dir_.path())) {
      const std::string name = fs::relative(e.path(), dir_.path()).generic_string();
      if (e.is_symlink()) {
        t[name] = "link to " + fs::read_symlink(e.path()).generic_string();
      } else if (e.is_directory()) {
        t[name] = "folder";
      } else {
        t[name] =
            std::to_string(static_cast<unsigned>(e.status().permissions())) + " " + slurp(e.path());
      }
    }
    return t;
  }
};

TEST_F(deferred_outputs, a_commit_failed_at_any_step_leaves_every_target_as_it_was) {
  struct way {
    const char* what;
    bool named;   // named temporaries from the start, as without /proc
    bool copies;  // earlier files kept as copies, as without hard links
  };
  std::vector<way> ways = {{"unnamed temporaries, hard links", false, false},
                           {"named temporaries, copies", true, true}};
  if (!QB_TEST_POSIX) ways = {{"hard links", true, false}, {"copies", true, true}};
  // Seven outputs in two folders: targets that exist and that do not, two
  // spellings of one target that exists and of one that does not, and a
  // second name of an existing file. The later of two spellings is the one
  // left in place.
  const std::vector<std::pair<std::string, std::string>> outputs = {
      {"a.trm", "new a"},      {"b.trm", "new b"}, {"sub/r.htm", "new r"},
      {"./a.trm", "new a, 2"}, {"t.csv", "new t"}, {"sub/../t.csv", "new t, 2"},
      {"h.csv", "new h"},
  };
  const std::map<std::string, std::string> after = {
      {"a.trm", "new a, 2"}, {"b.trm", "new b"}, {"sub/r.htm", "new r"},
      {"t.csv", "new t, 2"}, {"h.csv", "new h"},
  };
  for (const way& w : ways) {
    SCOPED_TRACE(w.what);
#if QB_TEST_POSIX
    detail::set_descriptor_links(w.named ? path("no-proc") : "/proc/self/fd");
#endif
    detail::refuse_hard_links(w.copies);
    fs::remove_all(path("sub"));
    for (const char* leaf : {"a.trm", "b.trm", "t.csv", "h.csv"}) fs::remove(path(leaf));
    fs::create_directory(path("sub"));
    put("a.trm", "earlier a\r\n");
    put("sub/r.htm", "earlier r\r\n");
    fs::permissions(path("a.trm"),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_hard_link(path("a.trm"), path("h.csv"));
    const std::map<std::string, std::string> before = tree();

    int steps = 0;
    for (int k = 1;; ++k) {
      SCOPED_TRACE("step " + std::to_string(k));
      for (const auto& [leaf, text] : outputs) deferred(leaf, text);
      int seen = 0;
      detail::set_commit_hook([k, &seen](int step) {
        seen = step;
        return step == k;
      });
      std::string name;
      std::string why;
      const int st = commit_outputs(ctx_, name, why);
      detail::set_commit_hook({});
      if (st == IOSTAT_OK) {
        steps = seen;
        EXPECT_EQ(seen, k - 1) << "every step failed once before the commit went through";
        break;
      }
      EXPECT_EQ(st, IOSTAT_IO);
      EXPECT_FALSE(name.empty());
      EXPECT_FALSE(why.empty());
      ASSERT_EQ(tree(), before) << "as it was, and no temporary left";
      if (!w.copies) {
        EXPECT_TRUE(fs::equivalent(path("a.trm"), path("h.csv"))) << "the very file put back";
      }
      ASSERT_LT(k, 1000);
    }
    // At least the folder, the target and the rename of each output.
    EXPECT_GE(steps, 3 * static_cast<int>(outputs.size()));
    for (const auto& [leaf, text] : after) EXPECT_EQ(slurp(path(leaf)), text + "\r\n") << leaf;
    std::vector<std::string> names;
    for (const auto& entry : tree()) names.push_back(entry.first);
    EXPECT_EQ(names,
              (std::vector<std::string>{"a.trm", "b.trm", "h.csv", "sub", "sub/r.htm", "t.csv"}))
        << "no temporary left";
#if QB_TEST_POSIX
    struct stat st {};
    ASSERT_EQ(::stat(path("a.trm").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640U) << "the mode of the file it replaces";
#endif
  }
}

TEST_F(deferred_outputs,
       a_target_changed_since_its_open_stops_the_commit_with_every_target_as_it_was) {
  QB_SKIP_WITHOUT_POSIX("symbolic links, folder modes and descriptors of folders");
#if QB_TEST_POSIX
  struct row {
    const char* what;
    std::function<void(const std::string& folder)> change;
    bool as_root;  // the change stops the commit of a run as root too
  };
  const row rows[] = {
      {"its folder renamed away", [](const std::string& f) { fs::rename(f, f + ".moved"); }, true},
      {"its folder replaced by a file",
       [](const std::string& f) {
         fs::rename(f, f + ".moved");
         testing::write_file(f, "a file\r\n");
       },
       true},
      {"its folder swapped for a link to another",
       [](const std::string& f) {
         fs::rename(f, f + ".moved");
         fs::create_directory(f + ".other");
         fs::create_directory_symlink(fs::path(f + ".other").filename(), f);
       },
       true},
      {"its target turned into a folder",
       [](const std::string& f) {
         fs::remove(f + "/r.htm");
         fs::create_directory(f + "/r.htm");
       },
       true},
      {"its folder made read-only",
       [](const std::string& f) {
         fs::permissions(f, fs::perms::owner_write, fs::perm_options::remove);
       },
       false},
  };
  int n = 0;
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    if (!r.as_root && ::geteuid() == 0) continue;
    const std::string folder = "case" + std::to_string(++n);
    fs::create_directory(path(folder));
    put("a.trm", "earlier a\r\n");
    put(folder + "/r.htm", "earlier r\r\n");
    // An output before the one whose folder changes, and one after it.
    deferred("a.trm", "new a");
    deferred(folder + "/r.htm", "new r");
    deferred("b.trm", "new b");
    r.change(path(folder));
    const std::map<std::string, std::string> before = tree();
    std::string name;
    std::string why;
    EXPECT_EQ(commit_outputs(ctx_, name, why), IOSTAT_IO);
    EXPECT_EQ(name, path(folder + "/r.htm"));
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(tree(), before) << "as it was, nothing written where the link points, no temporary";
    std::error_code no_folder;  // the folder the scratch directory must be able to remove
    fs::permissions(path(folder), fs::perms::owner_all, fs::perm_options::add, no_folder);
  }
#endif
}

TEST_F(deferred_outputs, a_signal_during_the_commit_is_acted_on_once_every_output_is_in_place) {
  QB_SKIP_WITHOUT_POSIX("signals and child processes");
#if QB_TEST_POSIX
  for (const int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    put("a.trm", "earlier a\r\n");
    fs::remove(path("b.trm"));
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      for (const char* leaf : {"a.trm", "b.trm"}) deferred(leaf, std::string("new ") + leaf);
      // The signal comes to the process at every step of the commit.
      detail::set_commit_hook([sig](int) {
        ::kill(::getpid(), sig);
        return false;
      });
      std::string name;
      std::string why;
      const int st = commit_outputs(ctx_, name, why);
      ::_exit(st == IOSTAT_OK ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << "status " << status;
    EXPECT_EQ(slurp(path("a.trm")), "new a.trm\r\n");
    EXPECT_EQ(slurp(path("b.trm")), "new b.trm\r\n");
    EXPECT_EQ(entries(), (std::vector<std::string>{"a.trm", "b.trm"})) << "no temporary left";
  }
#endif
}

TEST_F(deferred_outputs, a_signal_the_program_handles_itself_is_left_to_its_handler) {
  QB_SKIP_WITHOUT_POSIX("signals and child processes");
#if QB_TEST_POSIX
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // As an interpreter that holds the library handles SIGINT: the signal is
    // its own before and after the commit, and ends nothing.
    static volatile std::sig_atomic_t got = 0;
    struct sigaction act {};
    act.sa_handler = [](int) { got = 1; };
    sigemptyset(&act.sa_mask);
    (void)::sigaction(SIGINT, &act, nullptr);
    deferred("a.trm", "new a");
    std::string name;
    std::string why;
    const int st = commit_outputs(ctx_, name, why);
    struct sigaction now {};
    (void)::sigaction(SIGINT, nullptr, &now);
    (void)::raise(SIGINT);
    ::_exit(st == IOSTAT_OK && now.sa_handler == act.sa_handler && got == 1 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  EXPECT_EQ(slurp(path("a.trm")), "new a\r\n");
#endif
}

}  // namespace
}  // namespace quelbrook::records
