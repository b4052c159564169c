//===- bench/launch.cpp - Times commands started without a shell ----------===//
//
// launch [--runs R] [--warmup W] [--dir D] [--each]
//        --cmd NAME [--dir D] -- PROG [ARG...]  [--cmd NAME ... -- PROG ...]...
//
// starts every command directly with posix_spawn (PROG looked up in PATH when
// it holds no '/'), its standard input from /dev/null and its output and
// errors to /dev/null, in directory D (the one given after its --cmd, else the
// one given before the first --cmd, else the launcher's own). The runs take
// turns, one of each command per round: W warm-up rounds (3 if not given),
// then R timed rounds (31 if not given), so that a change of the machine's
// load falls on all commands alike. A run's wall time is taken with
// CLOCK_MONOTONIC from just before the spawn to the return of wait4, and its
// peak resident memory is the ru_maxrss wait4 reports for that child alone.
//
// Prints one line per command, in the order given:
//   NAME MEDIAN_MS PEAK_KIB
// the median wall time of the timed runs and the largest peak of them. With
// --each it is
//   NAME MEDIAN_MS PEAK_KIB FAULTS MS_1 ... MS_R
// with the median number of page faults of a timed run (ru_minflt, those
// served from memory) and the wall time of every timed run, round by round,
// so that the spread of the rounds and the ratios of two commands' runs in
// the same round can be formed.
//
// A PROG argument cannot be "--cmd", which starts the next command. Exits
// with 1, naming the command, as soon as a run cannot be started or does not
// exit with status 0, and with 2 on a wrong command line.
//
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct command {
  std::string name;
  std::string dir;                // empty: the launcher's working directory
  std::vector<std::string> args;  // PROG and its arguments
  std::vector<double> ms;         // wall times of the timed runs
  std::vector<double> faults;     // page faults (ru_minflt) of the timed runs
  long peak_kib = 0;              // largest ru_maxrss of the timed runs
};

/// Thrown to end the launcher: its message was written, `status` is the exit
/// status main() returns.
struct launch_end {
  int status;
};

struct options {
  int runs = 31;
  int warmup = 3;
  bool each = false;  // print every timed run's wall time
  std::vector<command> cmds;
};

[[noreturn]] void usage(const char* why) {
  std::fprintf(stderr,
               "launch: %s\n"
               "usage: launch [--runs R] [--warmup W] [--dir D] [--each]\n"
               "              --cmd NAME [--dir D] -- PROG [ARG...] [--cmd NAME ...]...\n",
               why);
  throw launch_end{2};
}

int count_arg(const char* opt, const char* value, int least) {
  char* end = nullptr;
  errno = 0;
  const long v = value != nullptr ? std::strtol(value, &end, 10) : 0;
  if (value == nullptr || *value == '\0' || *end != '\0' || errno != 0 || v < least ||
      v > 1000000) {
    std::string why = std::string(opt) + " needs a number of at least " + std::to_string(least);
    usage(why.c_str());
  }
  return static_cast<int>(v);
}

options parse(int argc, char** argv) {
  options o;
  std::string default_dir;
  int i = 1;
  auto value = [&](const char* opt) -> const char* {
    if (i + 1 >= argc) usage((std::string(opt) + " needs a value").c_str());
    return argv[++i];
  };
  for (; i < argc && std::strcmp(argv[i], "--cmd") != 0; ++i) {
    if (std::strcmp(argv[i], "--runs") == 0) {
      o.runs = count_arg("--runs", value("--runs"), 1);
    } else if (std::strcmp(argv[i], "--warmup") == 0) {
      o.warmup = count_arg("--warmup", value("--warmup"), 0);
    } else if (std::strcmp(argv[i], "--dir") == 0) {
      default_dir = value("--dir");
    } else if (std::strcmp(argv[i], "--each") == 0) {
      o.each = true;
    } else {
      usage((std::string("unknown option ") + argv[i]).c_str());
    }
  }
  while (i < argc) {  // argv[i] is "--cmd"
    command c;
    c.name = value("--cmd");
    c.dir = default_dir;
    ++i;
    if (i + 1 < argc && std::strcmp(argv[i], "--dir") == 0) {
      c.dir = argv[i + 1];
      i += 2;
    }
    if (i >= argc || std::strcmp(argv[i], "--") != 0) {
      usage(("--cmd " + c.name + " needs '-- PROG [ARG...]'").c_str());
    }
    for (++i; i < argc && std::strcmp(argv[i], "--cmd") != 0; ++i) c.args.emplace_back(argv[i]);
    if (c.args.empty()) usage(("--cmd " + c.name + " names no program").c_str());
    // A relative path is taken from the launcher's working directory, not the
    // command's.
    if (c.args[0].find('/') != std::string::npos && c.args[0][0] != '/') {
      char cwd[PATH_MAX];
      if (getcwd(cwd, sizeof cwd) == nullptr) {
        std::fprintf(stderr, "launch: getcwd: %s\n", std::strerror(errno));
        throw launch_end{2};
      }
      c.args[0] = std::string(cwd) + '/' + c.args[0];
    }
    o.cmds.push_back(std::move(c));
  }
  if (o.cmds.empty()) usage("no command given");
  return o;
}

double now_ms() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) * 1e-6;
}

[[noreturn]] void fail(const command& c, const std::string& what) {
  std::fprintf(stderr, "launch: %s (%s): %s\n", c.name.c_str(), c.args[0].c_str(), what.c_str());
  throw launch_end{1};
}

// One run of c, its output thrown away; fails the launcher if the run does not
// exit with status 0. Returns the wall time and sets peak_kib and faults.
double run_once(const command& c, const posix_spawn_file_actions_t& actions, char* const* argv,
                long& peak_kib, long& faults) {
  pid_t pid = 0;
  const double start = now_ms();
  const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv, environ);
  if (err != 0) fail(c, std::string("cannot start: ") + std::strerror(err));
  int status = 0;
  rusage ru{};
  pid_t got = 0;
  do {
    got = wait4(pid, &status, 0, &ru);
  } while (got < 0 && errno == EINTR);
  const double end = now_ms();
  if (got != pid) fail(c, std::string("wait4: ") + std::strerror(errno));
  if (WIFSIGNALED(status)) fail(c, "killed by signal " + std::to_string(WTERMSIG(status)));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    fail(c, "exited with status " + std::to_string(WEXITSTATUS(status)));
  }
  peak_kib = ru.ru_maxrss;  // KiB on Linux
  faults = ru.ru_minflt;
  return end - start;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const std::size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

}  // namespace

namespace {

int launch(int argc, char** argv) {
  options o = parse(argc, argv);

  // Opened once; each child gets it by dup2, which leaves the copies open
  // across the exec and closes this one.
  const int devnull = open("/dev/null", O_RDWR | O_CLOEXEC);
  if (devnull < 0) {
    std::fprintf(stderr, "launch: /dev/null: %s\n", std::strerror(errno));
    return 1;
  }
  std::vector<posix_spawn_file_actions_t> actions(o.cmds.size());
  std::vector<std::vector<char*>> argvs(o.cmds.size());
  for (std::size_t k = 0; k < o.cmds.size(); ++k) {
    command& c = o.cmds[k];
    posix_spawn_file_actions_t& a = actions[k];
    int err = posix_spawn_file_actions_init(&a);
    for (int fd = 0; fd <= 2 && err == 0; ++fd)
      err = posix_spawn_file_actions_adddup2(&a, devnull, fd);
    if (err == 0 && !c.dir.empty()) err = posix_spawn_file_actions_addchdir_np(&a, c.dir.c_str());
    if (err != 0) fail(c, std::string("cannot set up the spawn: ") + std::strerror(err));
    for (std::string& s : c.args) argvs[k].push_back(s.data());
    argvs[k].push_back(nullptr);
    c.ms.reserve(static_cast<std::size_t>(o.runs));
    c.faults.reserve(static_cast<std::size_t>(o.runs));
  }

  for (int round = 0; round < o.warmup + o.runs; ++round) {
    for (std::size_t k = 0; k < o.cmds.size(); ++k) {
      command& c = o.cmds[k];
      long peak = 0;
      long faults = 0;
      const double ms = run_once(c, actions[k], argvs[k].data(), peak, faults);
      if (round < o.warmup) continue;
      c.ms.push_back(ms);
      c.faults.push_back(static_cast<double>(faults));
      c.peak_kib = std::max(c.peak_kib, peak);
    }
  }

  for (const command& c : o.cmds) {
    std::printf("%s %.3f %ld", c.name.c_str(), median(c.ms), c.peak_kib);
    if (o.each) {
      std::printf(" %.0f", median(c.faults));
      for (const double ms : c.ms) std::printf(" %.3f", ms);
    }
    std::printf("\n");
  }
  for (posix_spawn_file_actions_t& a : actions) posix_spawn_file_actions_destroy(&a);
  close(devnull);
  return std::fflush(stdout) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // A refusal or a failed run unwinds to here, with its message written.
  try {
    return launch(argc, argv);
  } catch (const launch_end& e) {
    return e.status;
  }
}
