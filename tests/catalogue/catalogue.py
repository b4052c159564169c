#!/usr/bin/env python3
"""The bad-input catalogue: malformed inputs run through the whole program.

    catalogue.py QUELBROOK [--wrapper "valgrind ..."] [--timeout S] [--only NAME]
                 [--hyd QUELBROOK_HYD] [--system posix|windows]

Each case starts from one good run (a parameter file, an accounting-point
file, two hydrograph files and an earlier report), spoils one thing and runs
quelbrook on it in a fresh directory. Every case checks that the program
ends by itself (no signal, no hang, no sanitizer or memcheck report), with
the expected exit status and console text, that it leaves no file behind but
the report and the term files a run writes, and, when the run fails, that the
earlier report is byte-identical after it.

Run as root, the cases that rest on a permission (an unreadable input, a
read-only folder) run as the user nobody, with copies of the programs in a
fresh world-readable directory, so that they run wherever the checkout lies;
they are skipped, with a note, only where nobody can run the programs from
any such place.

Hydrograph files are built here with struct, record by record, so a case can
cut or bend any record. Python 3 standard library only.

With --system windows the programs are those of the Windows build, run
through the wrapper (wine): the cases that rest on what only POSIX systems
have (FIFOs, devices such as /dev/full, symbolic links, permissions and
modes, file-size limits, signals, closed descriptors) are skipped, each with
a note; every other case runs and checks the same as on POSIX.
"""
import argparse
import os
import resource
import shlex
import shutil
import signal
import stat
import struct
import subprocess
import sys
import tempfile

EARLIER_REPORT = b"<html>\r\n<body>an earlier report</body>\r\n</html>\r\n"
EARLIER_TERMS = b"an earlier term file\r\n"

# Signs of a memory or undefined-behaviour report on standard error.
SANITIZER_SIGNS = ("AddressSanitizer", "LeakSanitizer", "runtime error:", "UndefinedBehaviorSanitizer",
                   "==ERROR", "Invalid read", "Invalid write", "uninitialised")


# Hydrograph files.

def record(data, length=None, trailing=True):
    """One binary record: leading length, data, trailing length."""
    n = len(data) if length is None else length
    return struct.pack("<I", n) + data + (struct.pack("<I", n) if trailing else b"")


def label_bytes(label):
    raw = label if isinstance(label, bytes) else label.encode("latin-1")
    return raw.ljust(20, b" ")[:20]


def header(n, itmuni=1, **kw):
    return record(struct.pack("<ii", n, itmuni), **kw)


def directory(labels, **kw):
    return record(struct.pack("<i", 0) + b"".join(label_bytes(l) for l in labels), **kw)


def step(t, flows, **kw):
    return record(struct.pack("<d", t) + b"".join(struct.pack("<d", q) for q in flows), **kw)


LABELS = ["G1", "G2", "G3"]
NSTEPS = 1 + 2 * 24  # one passed-over record, then two years


def steps(n=NSTEPS, nseries=3, scale=1.0):
    return [step(float(k), [43560.0 * scale * (s + 1) for s in range(nseries)]) for k in range(n)]


def hydrograph(labels=LABELS, n=None, nsteps=NSTEPS, scale=1.0):
    """A good file as a list of records, so cases can bend one of them."""
    count = len(labels) if n is None else n
    return [header(count), directory(labels)] + steps(nsteps, len(labels), scale)


def joined(records):
    return b"".join(records)


def cut_inside(records, index, keep):
    """The records up to `index`, then only `keep` bytes of record `index`."""
    return joined(records[:index]) + records[index][:keep]


def with_length(records, index, length, trailing=True):
    """Record `index` with its length fields replaced (its data as it was)."""
    data = records[index][4:-4]
    out = list(records)
    out[index] = record(data, length=length, trailing=trailing)
    return joined(out)


# The good run.

PAR_RECORDS = [
    "catalogue run",           # the title
    "1.0",                     # the version
    "points.txt",              # the accounting-point file
    "1",                       # the number of impact cases
    "ref.hyd",                 # the hydrograph file of the reference case
    "imp.hyd",                 # the hydrograph file of the impact case
    "report.htm",              # the report file
    "n",                       # the case option: no titles or directions follow
    "0,1950,1950,1951,0,0",    # the period record: nss bgnsim iyr0 iyr1 optBase optRsv
]
POINTS = '"*Upper A" +G1 -G2\n-Lower_B +G3\n'
TERM_FILES = ("ref.trm", "imp.trm")


def par(*replace, records=None, cut=None):
    """The good parameter file with records replaced ((index, text) pairs,
    0-based into PAR_RECORDS), or given whole, or cut after `cut` records."""
    recs = list(PAR_RECORDS if records is None else records)
    for index, text in replace:
        recs[index] = text
    if cut is not None:
        recs = recs[:cut]
    return "".join(r + "\n" for r in recs)


def period(text):
    return par((8, text))


def with_options(period_text, extra):
    """The good file with its period record replaced and records after it."""
    return par(records=PAR_RECORDS[:8] + [period_text] + extra)


RESERVOIRS = ["'Quillmere' 1962 3", "Tansel 1950 7", "Orvadale,1964,10", "Pellinor 1950 10",
              "Corrivale 1952 11", "Wendlowe 1949 8", "Marrowby 1953 11"]
OPTION_RECORDS = PAR_RECORDS[:7] + ["Y", "reference case", "first impact", "-",
                                    "0,1950,1950,1951,1,1", "ref.trm", "imp.trm"] + RESERVOIRS


# Cases.

class Case:
    """One malformed input. `files` maps names to bytes or text that replace
    the good run's files (None removes one); `setup` gets the directory."""

    def __init__(self, name, status, out=(), err=(), files=None, setup=None, fsize=None,
                 permissions=False, report_kept=None, report_lines=None, check=None, command=None,
                 preexec=None):
        self.name = name
        self.status = status
        self.out = [out] if isinstance(out, str) else list(out)
        self.err = [err] if isinstance(err, str) else list(err)
        self.files = files or {}
        self.setup = setup
        self.fsize = fsize
        # The case rests on a permission that root passes by: as root it runs
        # as the unprivileged user "nobody", with copies of the programs in a
        # place that user can reach (skipped when there is no such user or
        # no such place).
        self.permissions = permissions
        self.report_kept = status != 0 if report_kept is None else report_kept
        # (line, count): the new report must hold that line exactly so often.
        self.report_lines = report_lines
        # check(d) -> problems: what the case checks beyond the common checks.
        self.check = check
        # The command run instead of "quelbrook run.par" (the program's path
        # is put in front), and a function run in the child before it starts.
        self.command = command
        self.preexec = preexec


def error_report(*words):
    """Standard-error texts of the record layer's error report."""
    return ["quelbrook: error: ", "Traceback, innermost routine first:"] + list(words)


def hyd_case(name, ref_bytes, status, out, err=(), **kw):
    return Case(name, status, out, err, files={"ref.hyd": ref_bytes}, **kw)


def unframed(labels=LABELS, nsteps=NSTEPS, count=None):
    """The good file's fields back to back, with 4-byte values: the layout of
    the model's stream files."""
    n = len(labels) if count is None else count
    out = struct.pack("<ii", n, 1) + b"TIME" + b"".join(label_bytes(l) for l in labels)
    for k in range(nsteps):
        out += struct.pack("<f", float(k)) + b"".join(
            struct.pack("<f", 43560.0 * (s + 1)) for s in range(len(labels)))
    return out


U = unframed()
U_STEP = 4 * (1 + len(LABELS))  # bytes of one step
U_DATA = 12 + 20 * len(LABELS)  # where the first step starts

# Outputs that never lose data.

TERMS = ["ref.trm", "imp.trm"]
OPTIONS_TERMS = "0,1950,1950,1951,1,0"


def with_terms(terms=TERMS, report="report.htm", period_text=OPTIONS_TERMS):
    """The good run with term files, under the names given."""
    return par(records=PAR_RECORDS[:6] + [report, "n", period_text] + list(terms))


def mode_of(d, name):
    return stat.S_IMODE(os.stat(os.path.join(d, name)).st_mode)


def expect(condition, text):
    return [] if condition else [text]


def check_report_is_new(d, name="report.htm"):
    with open(os.path.join(d, name), "rb") as f:
        body = f.read()
    return expect(body.startswith(b"<html>\r\n") and body != EARLIER_REPORT,
                  "%s is not the new report" % name)


def check_and_remove_report(d, name):
    """The new report under `name`, which is then removed with the folders
    made for it, so that only the run's usual files are left."""
    path = os.path.join(d, name)
    if not os.path.isfile(path):
        return ["no report %r was written" % name]
    problems = check_report_is_new(d, name)
    os.remove(path)
    folder = os.path.dirname(name)
    while folder:
        os.rmdir(os.path.join(d, folder))
        folder = os.path.dirname(folder)
    return problems


def make_fifo_reader(d):
    """A FIFO as the report, with a reader that drains it into drained.htm."""
    import threading
    path = os.path.join(d, "report.htm")
    os.remove(path)
    os.mkfifo(path)

    def drain():
        with open(path, "rb") as f, open(os.path.join(d, "drained.htm"), "wb") as out:
            out.write(f.read())
    threading.Thread(target=drain, daemon=True).start()


def check_fifo(d):
    import time
    problems = expect(stat.S_ISFIFO(os.lstat(os.path.join(d, "report.htm")).st_mode),
                      "the FIFO was replaced")
    for _ in range(100):
        if os.path.exists(os.path.join(d, "drained.htm")) and \
                os.path.getsize(os.path.join(d, "drained.htm")) > 0:
            break
        time.sleep(0.02)
    problems += check_report_is_new(d, "drained.htm")
    os.remove(os.path.join(d, "drained.htm"))
    return problems


def make_symlinked_report(d):
    os.mkdir(os.path.join(d, "published"))
    os.rename(os.path.join(d, "report.htm"), os.path.join(d, "published", "latest.htm"))
    os.symlink("published/latest.htm", os.path.join(d, "report.htm"))


def check_symlinked_report(d):
    problems = expect(os.path.islink(os.path.join(d, "report.htm")), "the symlink was replaced")
    problems += check_report_is_new(d, os.path.join("published", "latest.htm"))
    problems += expect(sorted(os.listdir(os.path.join(d, "published"))) == ["latest.htm"],
                       "a temporary was left beside the published report")
    os.remove(os.path.join(d, "report.htm"))
    os.remove(os.path.join(d, "published", "latest.htm"))
    os.rmdir(os.path.join(d, "published"))
    return problems


def close_descriptors_0_and_1():
    os.close(0)
    os.close(1)


def check_terms_are_term_files(d):
    problems = []
    for name in TERMS:
        with open(os.path.join(d, name), "rb") as f:
            body = f.read()
        problems += expect(b"Read accounts" not in body and body != EARLIER_TERMS,
                           "%s holds something other than its terms" % name)
    return problems


def signal_run(sig):
    """A run over a large case stopped by `sig` at a random moment: every
    output must be the earlier one, and no temporary may be left."""
    import random
    import time

    def start(d):
        delay = random.uniform(0.0, 0.05)
        p = subprocess.Popen(WRAPPER + [QUELBROOK, "run.par"], cwd=d, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
        time.sleep(delay)
        p.send_signal(sig)
        p.wait()
    return start


def check_unchanged_or_complete(d):
    """After a stopped run each output is either the earlier one or whole."""
    problems = []
    for name in ["report.htm"] + TERMS:
        with open(os.path.join(d, name), "rb") as f:
            body = f.read()
        earlier = EARLIER_REPORT if name == "report.htm" else EARLIER_TERMS
        whole = body.endswith(b"</html>\r\n") if name == "report.htm" else len(body) > 100
        problems += expect(body == earlier or whole, "%s is neither the earlier nor a whole one" % name)
    return problems


def concurrent_runs(d):
    procs = [subprocess.Popen(WRAPPER + [QUELBROOK, "run.par"], cwd=d, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL) for _ in range(4)]
    for p in procs:
        p.wait()


BIG = {"run.par": with_terms(period_text="0,1950,1950,2049,1,0"),
       "ref.hyd": joined(hydrograph(nsteps=1 + 100 * 24)),
       "imp.hyd": joined(hydrograph(nsteps=1 + 100 * 24, scale=2.0))}

QUELBROOK = None  # set by main()
HYD = None
WRAPPER = []


H = hydrograph()
STEP0 = 2  # index of the first step record (the passed-over one)
LAST = len(H) - 1

CASES = [
    # Hydrograph files cut in every part, and their length fields bent.
    hyd_case("hyd_empty", b"", 1, " Cannot read count ref.hyd"),
    hyd_case("hyd_cut_in_header_length", H[0][:3], 1, " Cannot read count ref.hyd"),
    hyd_case("hyd_cut_in_header_data", cut_inside(H, 0, 7), 1, " Cannot read count ref.hyd"),
    hyd_case("hyd_header_trailing_length_missing", H[0][:-4], 1, " Cannot read count ref.hyd"),
    hyd_case("hyd_header_length_0", with_length(H, 0, 0), 1, " Cannot read count ref.hyd"),
    hyd_case("hyd_header_length_4GiB", with_length(H, 0, 0xFFFFFFFF), 1, " Cannot read count ref.hyd"),
    # The surplus three bytes take the first bytes of the directory's length.
    hyd_case("hyd_header_length_3_too_many", with_length(H, 0, 11), 1, " Cannot read directory ref.hyd"),
    hyd_case("hyd_N_257", joined([header(257)] + H[1:]), 1, " Too many HYDMOD items  257"),
    # A count of -1 is one series of 8-byte values: G1 is read, G2 is not there.
    hyd_case("hyd_N_negative", joined([header(-1)] + H[1:]), 1,
             [" Error reading file ref.hyd", " No match to gage -G2"]),
    hyd_case("hyd_N_0", joined([header(0)] + H[1:]), 1,
             [" Error reading file ref.hyd", " No match to gage +G1"]),
    hyd_case("hyd_no_directory", joined(H[:1]), 1, " Cannot read directory ref.hyd"),
    hyd_case("hyd_cut_in_directory", cut_inside(H, 1, 30), 1, " Cannot read directory ref.hyd"),
    hyd_case("hyd_directory_short_of_N_labels", joined([header(3), directory(LABELS[:2])] + H[2:]), 1,
             " Cannot read directory ref.hyd"),
    hyd_case("hyd_directory_length_0", with_length(H, 1, 0), 1, " Cannot read directory ref.hyd"),
    hyd_case("hyd_directory_length_4GiB", with_length(H, 1, 0xFFFFFFFF), 1,
             " Cannot read directory ref.hyd"),
    hyd_case("hyd_directory_trailing_length_missing", joined(H[:1]) + H[1][:-4], 1,
             " Cannot read directory ref.hyd"),
    # A failure while passing over the leading records is the record layer's.
    hyd_case("hyd_cut_in_passed_over_record", cut_inside(H, STEP0, 10), 2, (),
             error_report("record too short", "ref.hyd", "READSFI")),
    hyd_case("hyd_cut_in_step_record", cut_inside(H, LAST, 20), 1, " Error reading file ref.hyd"),
    hyd_case("hyd_one_step_record_fewer", joined(H[:-1]), 1, " Error reading file ref.hyd"),
    hyd_case("hyd_step_trailing_length_missing", joined(H)[:-4], 1, " Error reading file ref.hyd"),
    hyd_case("hyd_step_length_0", with_length(H, STEP0 + 5, 0), 1, " Error reading file ref.hyd"),
    hyd_case("hyd_step_length_3_too_many", with_length(H, LAST, 8 + 8 * 3 + 3), 1,
             " Error reading file ref.hyd"),
    hyd_case("hyd_step_length_4GiB", with_length(H, STEP0 + 30, 0xFFFFFFFF), 1,
             " Error reading file ref.hyd"),
    # Unframed files: the whole run, a cut in each phase, the count at its ends.
    hyd_case("hyd_unframed_whole", U, 0, " Read accounts from file points.txt"),
    hyd_case("hyd_unframed_cut_in_passed_over_step", U[:U_DATA + U_STEP - 3], 2, (),
             error_report("end of file", "ref.hyd", "READSFI")),
    hyd_case("hyd_unframed_cut_in_step", U[:-5], 1, " Error reading file ref.hyd"),
    hyd_case("hyd_unframed_cut_in_directory", U[:30], 1, " Cannot read directory ref.hyd"),
    hyd_case("hyd_unframed_N_min", unframed(count=-2147483648), 1,
             " Too many HYDMOD items  2147483648"),
    hyd_case("hyd_label_with_NUL_matches_nothing", joined(hydrograph(["G1", "G\x002", "G3"])), 1,
             [" Error reading file ref.hyd", " No match to gage -G2"]),
    # Labels and gage ids are bytes: NUL and bytes above 0x7F match byte for byte.
    Case("hyd_labels_with_NUL_and_high_bytes", 0, " Read accounts from file points.txt", files={
        "ref.hyd": joined(hydrograph([b"G\x001", b"\xe9t\xe9", b"G3\xff"])),
        "imp.hyd": joined(hydrograph([b"G\x001", b"\xe9t\xe9", b"G3\xff"])),
        "points.txt": b'"*Upper A" +G\x001 -\xe9t\xe9\n-Lower_B +G3\xff\n'}),
    # Over a MiB of step records (files are read a MiB at a time): in the
    # reference table each of the 60 years, and their average, shows the
    # volume of G1 - G2 (-24) at the first point.
    Case("hyd_over_a_MiB", 0, (), report_lines=(b"<td>       -24</td>", 61), files={
        "run.par": period("0,1950,1950,2009,0,0"),
        "ref.hyd": joined(hydrograph(labels=LABELS + ["X%d" % k for k in range(97)], nsteps=1 + 60 * 24)),
        "imp.hyd": joined(hydrograph(nsteps=1 + 60 * 24))}),
    hyd_case("hyd_missing", None, 1, " Cannot open file ref.hyd"),
    Case("hyd_path_is_a_directory", 1, " Cannot open file ref.hyd", files={"ref.hyd": None},
         setup=lambda d: os.mkdir(os.path.join(d, "ref.hyd"))),
    Case("hyd_unreadable", 1, " Cannot open file ref.hyd", permissions=True,
         setup=lambda d: os.chmod(os.path.join(d, "ref.hyd"), 0)),
    Case("hyd_impact_case_cut", 1, " Error reading file imp.hyd", files={"imp.hyd": joined(H[:-3])}),

    # Gage ids the hydrograph files cannot satisfy.
    Case("gage_matches_no_label", 1, [" Error reading file ref.hyd", " No match to gage +NOPE"],
         files={"points.txt": '"*Upper A" +G1 +NOPE\n'}),
    Case("gage_without_sign", 1, " Invalid gage type xG1", files={"points.txt": "A xG1\n"}),
    Case("gage_51_terms", 2, (), error_report("subscript check failed", "READSFI", "50"),
         files={"points.txt": "".join("P%d %s\n" % (k, " ".join(["+G1"] * 16)) for k in range(4))}),

    # Parameter files.
    Case("par_empty", 2, (), error_report("end of file", "run.par", "READPAR"), files={"run.par": ""}),
] + [
    Case("par_cut_after_" + what, 2, (), error_report("end of file", "run.par"),
         files={"run.par": par(cut=k)})
    for k, what in enumerate(["title", "version", "point_file", "impact_count", "first_hydrograph_path",
                              "hydrograph_paths", "report_path", "case_option"], start=1)
] + [
    Case("par_cut_after_case_titles", 2, (), error_report("end of file", "run.par"),
         files={"run.par": par(records=OPTION_RECORDS[:10])}),
    Case("par_cut_after_directions", 2, (), error_report("end of file", "run.par"),
         files={"run.par": par(records=OPTION_RECORDS[:11])}),
    Case("par_cut_in_term_paths", 2, (), error_report("end of file", "run.par"),
         files={"run.par": par(records=OPTION_RECORDS[:13])}),
    Case("par_cut_in_reservoir_records", 2, (), error_report("end of file", "run.par"),
         files={"run.par": par(records=OPTION_RECORDS[:17])}),
    Case("par_text_for_impact_count", 2, (), error_report("a value cannot be read", "run.par", "READPAR"),
         files={"run.par": par((3, "one"))}),
    Case("par_text_in_period", 2, (), error_report("a value cannot be read: \"first\" where an integer is expected", "run.par", "READPAR"),
         files={"run.par": period("0,1950,first,1951,0,0")}),
    Case("par_quoted_text_for_integer", 2, (), error_report("a value cannot be read", "run.par"),
         files={"run.par": period("0,1950,'1950',1951,0,0")}),
    Case("par_NUL_in_period", 2, (), error_report("a value cannot be read", "run.par"),
         files={"run.par": period("0,1950,19\x0050,1951,0,0")}),
    Case("par_nulls_in_period", 2, (), error_report("value check failed", "bgnsim"),
         files={"run.par": period("0,,1950,1951,0,0")}),
    Case("par_slash_in_period", 2, (), error_report("value check failed", "optBase"),
         files={"run.par": period("0,1950,1950/")}),
    Case("par_too_many_cases", 1, " no. cases  7  exceeds max mxcase  6", files={"run.par": par((3, "6"))}),
    Case("par_negative_impact_count", 1, " no. cases  0  below min  1", files={"run.par": par((3, "-1"))}),
    # Counts at the ends of 32 bits: derived counts must not overflow.
    Case("par_impact_count_largest", 1, " no. cases ", files={"run.par": par((3, "2147483647"))}),
    Case("par_impact_count_smallest", 1, " no. cases  -2147483647  below min  1",
         files={"run.par": par((3, "-2147483648"))}),
    Case("par_extreme_skip_and_reservoirs", 2,
         [" skip  2147483624  sfi file records, where: ", "    1 R1                  " + "*" * 20,
          "    3 R3                       0     0" + "*" * 8],
         error_report("end of file", "ref.hyd", "READSFI"),
         files={"run.par": with_options("2147483647,-2147483648,2147483647,2147483647,0,1",
                                        ["'R1' 2147483647 2147483647", "'R2' -2147483648 -2147483648"]
                                        + ["R%d 0 0" % k for k in range(3, 8)])}),
    Case("par_start_year_0", 1, ["Invalid start year ", " Invalid number of accounting years  1952"],
         files={"run.par": period("0,0,0,1951,0,0")}),
    Case("par_end_before_start", 1, " Invalid number of accounting years  0",
         files={"run.par": period("0,1950,1950,1949,0,0")}),
    Case("par_129_years", 1, " Invalid number of accounting years  129",
         files={"run.par": period("0,1950,1950,2078,0,0")}),
    Case("par_extreme_years", 1, ["Invalid start year ", " Invalid number of accounting years"],
         files={"run.par": period("2147483647,2147483647,-2147483648,2147483647,0,0")}),
    Case("par_128_years_beyond_the_files", 1, " Error reading file ref.hyd",
         files={"run.par": period("0,1950,1950,2077,0,0")}),
    Case("par_nskip_below_1", 2, (), error_report("value check failed", "nskip", "nss", "READSFI"),
         files={"run.par": period("0,1951,1950,1951,0,0")}),
    Case("par_integer_beyond_32_bits", 2, (), error_report("a value cannot be read", "run.par"),
         files={"run.par": period("0,1950,1950,4294967297,0,0")}),
    Case("par_missing", 2, "Cannot open file run.par", error_report("run.par"),
         files={"run.par": None}),
    Case("par_unreadable", 2, "Cannot open file run.par", error_report("run.par"), permissions=True,
         setup=lambda d: os.chmod(os.path.join(d, "run.par"), 0)),
    Case("par_path_is_a_directory", 2, "Cannot open file run.par", error_report("run.par"),
         files={"run.par": None}, setup=lambda d: os.mkdir(os.path.join(d, "run.par"))),

    # Accounting-point files.
    Case("points_unclosed_quote", 0, "Error reading account name \"Upper A +G1",
         files={"points.txt": '"Upper A +G1\n-Lower_B +G3\n'}),
    # A record that runs over the first MiB of the file, and one that begins
    # just before it: files are read a MiB at a time.
    Case("points_records_across_the_first_MiB", 0,
         ["    1 *Upper_A             2", "    2 -Lower_B             1"],
         files={"points.txt": "*Upper_A +G1 -G2" + " " * (1048576 - 20) + "\n-Lower_B +G3\n"}),
    # Only the first 1024 characters of a record count; 16 gage ids at most.
    Case("points_very_long_line", 0, ["    1 *Upper_A             0", "    2 -Lower_B            16"],
         files={"points.txt": "*Upper_A " + " " * 1100 + "+NOPE\n-Lower_B +G3" + " +G1" * 5000 + "\n"}),
    Case("points_one_megabyte_name", 0, "    1 " + "N" * 16 + "     0",
         files={"points.txt": "N" * (1 << 20) + " +G1\n"}),
    Case("points_33_records", 2, "Too many accounting points", error_report("subscript check failed", "NAME", "32"),
         files={"points.txt": "".join("P%d +G1\n" % k for k in range(33))}),
    Case("points_1000_records", 2, "Too many accounting points", error_report("subscript check failed", "NAME", "32"),
         files={"points.txt": "".join("P%d +G1 -G2\n" % k for k in range(1000))}),
    Case("points_empty", 1, " No accounting points in file points.txt", files={"points.txt": ""}),
    Case("points_missing", 1, ["Cannot open file points.txt", " No accounting points in file points.txt"],
         files={"points.txt": None}),
    Case("points_unreadable", 1, ["Cannot open file points.txt", " No accounting points in file points.txt"],
         permissions=True, setup=lambda d: os.chmod(os.path.join(d, "points.txt"), 0)),
    Case("points_path_is_a_directory", 1, " No accounting points in file points.txt",
         files={"points.txt": None}, setup=lambda d: os.mkdir(os.path.join(d, "points.txt"))),

    # Reports and term files that cannot be written.
    Case("report_in_missing_directory", 2, (), error_report("cannot be created", "nowhere/report.htm"),
         files={"run.par": par((6, "nowhere/report.htm"))}),
    Case("report_directory_is_a_file", 2, (), error_report("cannot be created", "plain/report.htm"),
         files={"run.par": par((6, "plain/report.htm")), "plain": "a file, not a directory\n"}),
    Case("report_in_read_only_directory", 2, (), error_report("cannot be created", "locked/report.htm"), permissions=True,
         files={"run.par": par((6, "locked/report.htm"))},
         setup=lambda d: (os.mkdir(os.path.join(d, "locked")), os.chmod(os.path.join(d, "locked"), 0o555))),
    Case("report_path_is_a_directory", 2, (), error_report("cannot be created", "report.htm"), files={"report.htm": None},
         setup=lambda d: os.mkdir(os.path.join(d, "report.htm"))),
    Case("report_path_blank", 2, (), error_report(), files={"run.par": par((6, "   "))}),
    # The report outgrows the file-size limit part-way.
    Case("report_write_fails_part_way", 2, (), error_report("File too large", "report.htm"),
         fsize=2048, files={"run.par": period("0,1950,1950,1999,0,0"),
                            "ref.hyd": joined(hydrograph(nsteps=1 + 50 * 24)),
                            "imp.hyd": joined(hydrograph(nsteps=1 + 50 * 24, scale=2.0))}),
    Case("term_file_in_missing_directory", 2, (), error_report("cannot be created", "nowhere/ref.trm", "READSFI"),
         files={"run.par": with_options("0,1950,1950,1951,1,0", ["nowhere/ref.trm", "imp.trm"])}),
    Case("term_file_path_is_a_directory", 2, (), error_report("cannot be created", "ref.trm", "READSFI"),
         files={"run.par": with_options("0,1950,1950,1951,1,0", ["ref.trm", "imp.trm"]), "ref.trm": None},
         setup=lambda d: os.mkdir(os.path.join(d, "ref.trm"))),
    Case("term_file_on_full_device", 2, (), error_report("No space left on device", "/dev/full", "READSFI"),
         files={"run.par": with_options("0,1950,1950,1951,1,0", ["/dev/full", "imp.trm"])}),
    Case("term_file_write_fails_part_way", 2, (), error_report("File too large", "ref.trm"),
         fsize=1024, files={"run.par": with_options("0,1950,1950,1999,1,0", ["ref.trm", "imp.trm"]),
                            "ref.hyd": joined(hydrograph(nsteps=1 + 50 * 24)),
                            "imp.hyd": joined(hydrograph(nsteps=1 + 50 * 24))}),


    # All or nothing: a failed run leaves every earlier output as it was.
    Case("terms_kept_when_the_impact_case_fails", 1, " Error reading file imp.hyd",
         files={"run.par": with_terms(), "imp.hyd": joined(hydrograph()[:-1])}),
    Case("terms_kept_when_the_report_cannot_be_written", 2, (),
         error_report("cannot be created", "nowhere/report.htm"),
         files={"run.par": with_terms(report="nowhere/report.htm")}),
    Case("terms_written_by_a_good_run", 0, " Read accounts from file points.txt",
         files={"run.par": with_terms()}, check=check_terms_are_term_files),
    # No output replaces an input, whatever its spelling.
    Case("term_file_is_its_own_hydrograph", 1, " Output file is an input ref.hyd",
         files={"run.par": with_terms(["ref.hyd", "imp.trm"])}),
    Case("term_file_is_a_later_hydrograph", 1, " Output file is an input imp.hyd",
         files={"run.par": with_terms(["imp.hyd", "imp.trm"])}),
    Case("term_file_is_the_parameter_file", 1, " Output file is an input ./run.par",
         files={"run.par": with_terms(["./run.par", "imp.trm"])}),
    Case("term_file_is_the_points_file_by_a_link", 1, " Output file is an input points.lnk",
         files={"run.par": with_terms(["points.lnk", "imp.trm"])},
         setup=lambda d: os.link(os.path.join(d, "points.txt"), os.path.join(d, "points.lnk"))),
    Case("report_is_the_parameter_file", 1, " Output file is an input run.par",
         files={"run.par": par((6, "run.par"))}),
    Case("report_is_a_hydrograph_by_a_symlink", 1, " Output file is an input ref.lnk",
         files={"run.par": par((6, "ref.lnk"))},
         setup=lambda d: os.symlink("ref.hyd", os.path.join(d, "ref.lnk"))),
    # The options: a wrong one is a usage error, and their outputs are checked as the report is.
    Case("option_unknown", 1, "Usage: quelbrook <parameter file pathname>",
         'quelbrook: unknown option "--tabel"', command=["--tabel", "t.csv", "run.par"]),
    Case("option_table_without_file", 1, "Usage: quelbrook <parameter file pathname>",
         "quelbrook: --table needs a file name after it", command=["run.par", "--table"]),
    Case("table_is_the_parameter_file", 1, " Output file is an input ./run.par",
         "which is one of the run's inputs", command=["--table", "./run.par", "run.par"]),
    Case("chart_is_the_report", 1, " Output file named twice report.htm",
         "every output needs a file of its own", command=["--chart=report.htm", "run.par"]),
    # The target of the replace is honoured.
    Case("report_on_dev_null", 0, " Read accounts from file points.txt",
         files={"run.par": par((6, "/dev/null"))},
         check=lambda d: expect(stat.S_ISCHR(os.stat("/dev/null").st_mode), "/dev/null was replaced")),
    Case("report_is_a_fifo", 0, " Read accounts from file points.txt",
         setup=make_fifo_reader, check=check_fifo, report_kept=False),
    Case("report_is_a_symlink", 0, " Read accounts from file points.txt",
         setup=make_symlinked_report, check=check_symlinked_report, report_kept=False),
    Case("report_mode_0600_kept", 0, " Read accounts from file points.txt",
         setup=lambda d: os.chmod(os.path.join(d, "report.htm"), 0o600),
         check=lambda d: expect(mode_of(d, "report.htm") == 0o600, "the report's mode changed")),
    Case("report_write_protected", 2, (), error_report("cannot be created", "report.htm"),
         permissions=True, setup=lambda d: os.chmod(os.path.join(d, "report.htm"), 0o444)),
    # Interrupted and concurrent runs.
    Case("sigint_at_random", 0, (), command=["--version"], files=BIG,
         setup=signal_run(signal.SIGINT), check=check_unchanged_or_complete),
    Case("sigterm_at_random", 0, (), command=["--version"], files=BIG,
         setup=signal_run(signal.SIGTERM), check=check_unchanged_or_complete),
    Case("sighup_at_random", 0, (), command=["--version"], files=BIG,
         setup=signal_run(signal.SIGHUP), check=check_unchanged_or_complete),
    Case("four_runs_into_one_report", 0, " Read accounts from file points.txt",
         files={"run.par": with_terms()}, setup=concurrent_runs, check=check_terms_are_term_files),
    # Inputs that are no files of records.
    Case("parameter_file_is_dev_zero", 2, (), error_report("dev/zero"),
         command=["/dev/zero"]),
    # The reader stops at a record that runs on without end, as at an
    # unreadable record, and the run has no points.
    Case("points_file_is_dev_zero", 1, " No accounting points in file /dev/zero",
         files={"run.par": par((2, "/dev/zero"))}),
    Case("points_file_with_byte_order_mark", 0, " Read accounts from file points.txt",
         files={"points.txt": b"\xef\xbb\xbf" + POINTS.encode()},
         check=lambda d: expect(b"Upper A" in open(os.path.join(d, "report.htm"), "rb").read(),
                                "the first point lost its name")),
    Case("parameter_file_with_byte_order_mark", 0, " Read accounts from file points.txt",
         files={"run.par": b"\xef\xbb\xbf" + par().encode()}),
    # Closed standard streams: the console goes nowhere, not into a term file.
    Case("stdin_and_stdout_closed", 0, (), files={"run.par": with_terms()},
         preexec=close_descriptors_0_and_1, check=check_terms_are_term_files),
    # The companion tool's output is its product.
    Case("hyd_to_csv_on_full_device", 1, (), "quelbrook-hyd: the output could not be written",
         command=["quelbrook-hyd", "to-csv", "ref.hyd"], preexec=lambda: os.dup2(
             os.open("/dev/full", os.O_WRONLY), 1), report_kept=False),
    Case("hyd_from_csv_onto_its_input", 1, (), "the output is the input file itself",
         command=["quelbrook-hyd", "from-csv", "table.csv", "./table.csv"],
         files={"table.csv": "time,A\n0,1\n"},
         check=lambda d: expect(open(os.path.join(d, "table.csv")).read() == "time,A\n0,1\n",
                                "the table was replaced")),

    # Paths are bytes, taken as UTF-8 where the system's names are characters.
    Case("paths_in_utf8", 0, " Read accounts from file points.txt",
         files={"run.par": par((4, "r\u00e9f\u00e9rence.hyd"), (6, "r\u00e9sultat \u00e9t\u00e9.htm")).encode(),
                "r\u00e9f\u00e9rence.hyd": joined(H)},
         check=lambda d: check_and_remove_report(d, "r\u00e9sultat \u00e9t\u00e9.htm")),
    Case("parameter_file_named_in_utf8", 0, " Read accounts from file points.txt",
         command=["param\u00e8tres \u00e9t\u00e9.par"], files={"param\u00e8tres \u00e9t\u00e9.par": par()}),
    # The null device of Windows is written to as it is.
    Case("report_on_nul", 0, " Read accounts from file points.txt", files={"run.par": par((6, "NUL"))}),
    # Backslashes separate a path's names on Windows.
    Case("report_path_with_backslashes", 0, " Read accounts from file points.txt",
         files={"run.par": par((6, "out\\sub\\report.htm"))},
         setup=lambda d: os.makedirs(os.path.join(d, "out", "sub")),
         check=lambda d: check_and_remove_report(d, os.path.join("out", "sub", "report.htm"))),

    # The good run itself, and with every option, so the checks above are
    # known to pass on a run that works.
    Case("good_run", 0, " Read accounts from file points.txt"),
    Case("good_run_all_options", 0, " Redefine case names and impact directions:",
         files={"run.par": par(records=OPTION_RECORDS)}),
]


# What the cases rest on that only POSIX systems have, by case name (beside
# the cases of permissions and of file-size limits): skipped on Windows.
POSIX_ONLY = {
    "report_on_dev_null": "the device /dev/null",
    "report_is_a_fifo": "FIFOs",
    "report_is_a_symlink": "symbolic links",
    "report_is_a_hydrograph_by_a_symlink": "symbolic links",
    "report_mode_0600_kept": "file modes",
    "term_file_on_full_device": "the device /dev/full",
    "hyd_to_csv_on_full_device": "the device /dev/full",
    "parameter_file_is_dev_zero": "the device /dev/zero",
    "points_file_is_dev_zero": "the device /dev/zero",
    "sigint_at_random": "signals",
    "sigterm_at_random": "signals",
    "sighup_at_random": "signals",
    "stdin_and_stdout_closed": "closed descriptors",
}


# Cases that only apply where the system has the paths they rest on:
# skipped elsewhere.
WINDOWS_ONLY = {
    "report_on_nul": "the device NUL",
    "report_path_with_backslashes": "backslashes between the names of a path",
}


def posix_only(case):
    """What the case rests on that only POSIX systems have, or None."""
    if case.permissions:
        return "permissions"
    if case.fsize is not None:
        return "file-size limits"
    return POSIX_ONLY.get(case.name)


# Running.

def lay_out(case, d):
    """The good run's files, then the case's changes."""
    files = {"run.par": par(), "points.txt": POINTS, "ref.hyd": joined(H),
             "imp.hyd": joined(hydrograph(scale=2.0)), "report.htm": EARLIER_REPORT,
             "ref.trm": EARLIER_TERMS, "imp.trm": EARLIER_TERMS}
    files.update(case.files)
    for name, content in files.items():
        if content is None:
            continue
        with open(os.path.join(d, name), "wb") as f:
            f.write(content.encode("latin-1") if isinstance(content, str) else content)
    if case.setup:
        case.setup(d)


def listing(d):
    out = set()
    for root, dirs, files in os.walk(d):
        for name in dirs + files:
            out.add(os.path.relpath(os.path.join(root, name), d))
    return out


def unprivileged_user():
    """(uid, gid) of "nobody" when running as root, else None."""
    if os.geteuid() != 0:
        return None
    try:
        import pwd
        user = pwd.getpwnam("nobody")
    except (ImportError, KeyError):
        return None
    return user.pw_uid, user.pw_gid


def open_up(d):
    """Lets another user read and write the case directory; what a case made
    unreadable or read-only on purpose stays so."""
    os.chmod(d, 0o777)
    for root, dirs, files in os.walk(d):
        for name in dirs:
            path = os.path.join(root, name)
            if stat.S_IMODE(os.stat(path).st_mode) == 0o755:
                os.chmod(path, 0o777)
        for name in files:
            path = os.path.join(root, name)
            if stat.S_IMODE(os.stat(path).st_mode) == 0o644:
                os.chmod(path, 0o666)


def runs_as(user, command, env=None):
    """Whether `user` can run the command to a successful end (it may lack
    access to the program or to a folder on the way to it)."""
    try:
        p = subprocess.run(command, cwd="/", stdin=subprocess.DEVNULL, capture_output=True, timeout=300,
                           env=env, preexec_fn=limits(None, user))
    except (OSError, subprocess.SubprocessError):
        return False
    return p.returncode == 0


# Where the dynamic loader finds the system's own libraries; a library found
# elsewhere (in a build tree, say) is copied with the programs.
SYSTEM_LIBRARY_DIRS = ("/lib/", "/lib32/", "/lib64/", "/libx32/", "/usr/lib/", "/usr/lib32/",
                       "/usr/lib64/", "/usr/libx32/", "/usr/local/lib/")


def shared_libraries(program):
    """The paths of the shared libraries `program` loads, as ldd finds them;
    none when ldd is not there or the program is static."""
    try:
        p = subprocess.run(["ldd", program], stdin=subprocess.DEVNULL, capture_output=True, timeout=60)
    except (OSError, subprocess.SubprocessError):
        return []
    paths = []
    for line in p.stdout.decode("latin-1").splitlines():
        if "=>" not in line:
            continue
        target = line.split("=>", 1)[1].strip().split(" (")[0].strip()
        if target.startswith("/"):
            paths.append(target)
    return paths


class Unprivileged:
    """What the runs as an unprivileged user need: a fresh directory that user
    can reach, made world-readable and -searchable, with copies of the
    programs (and of any shared library they load from outside the system's
    library folders), the environment that finds those libraries, and room
    for the case directories. The checkout and the build may lie where that
    user cannot go, under a home directory of mode 0700 for one."""

    def __init__(self, user, wrapper, programs):
        self.user = user
        self.dir = None
        self.copies = {}
        self.env = None
        self.reasons = []
        for base in self.places():
            if self.try_place(base, wrapper, programs):
                return

    @staticmethod
    def places():
        seen = []
        for base in (tempfile.gettempdir(), "/tmp", "/var/tmp", "/dev/shm"):
            if os.path.isdir(base) and os.path.realpath(base) not in [os.path.realpath(b) for b in seen]:
                seen.append(base)
        return seen

    def try_place(self, base, wrapper, programs):
        try:
            d = tempfile.mkdtemp(prefix="qbcat-unprivileged-", dir=base)
        except OSError as e:
            self.reasons.append("%s: %s" % (base, e.strerror))
            return False
        try:
            os.chmod(d, 0o755)
            bin_dir = os.path.join(d, "bin")
            os.mkdir(bin_dir)
            os.chmod(bin_dir, 0o755)
            copies = {}
            libraries = []
            for program in programs:
                copy = os.path.join(bin_dir, os.path.basename(program))
                shutil.copyfile(program, copy)
                os.chmod(copy, 0o755)
                copies[program] = copy
                for library in shared_libraries(program):
                    if not library.startswith(SYSTEM_LIBRARY_DIRS) and library not in libraries:
                        libraries.append(library)
            env = None
            if libraries:
                lib_dir = os.path.join(d, "lib")
                os.mkdir(lib_dir)
                os.chmod(lib_dir, 0o755)
                for library in libraries:
                    copy = os.path.join(lib_dir, os.path.basename(library))
                    shutil.copyfile(library, copy)
                    os.chmod(copy, 0o755)
                env = dict(os.environ)
                env["LD_LIBRARY_PATH"] = lib_dir + (":" + env["LD_LIBRARY_PATH"]
                                                    if env.get("LD_LIBRARY_PATH") else "")
            for copy in copies.values():
                if not runs_as(self.user, wrapper + [copy, "--help"], env):
                    self.reasons.append("%s: the user nobody cannot run %s there" % (base, os.path.basename(copy)))
                    shutil.rmtree(d, ignore_errors=True)
                    return False
        except OSError as e:
            self.reasons.append("%s: %s" % (base, e))
            shutil.rmtree(d, ignore_errors=True)
            return False
        self.dir, self.copies, self.env = d, copies, env
        return True

    def remove(self):
        if self.dir is not None:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None


def limits(fsize, user, preexec=None):
    def apply():
        # As a shell leaves it: a write beyond the limit sends SIGXFSZ, which
        # quelbrook must turn into a write error rather than die of.
        signal.signal(signal.SIGXFSZ, signal.SIG_DFL)
        if fsize is not None:
            resource.setrlimit(resource.RLIMIT_FSIZE, (fsize, fsize))
        if user is not None:
            os.setgroups([])
            os.setgid(user[1])
            os.setuid(user[0])
        if preexec is not None:
            preexec()
    return apply


def run_case(case, quelbrook, wrapper, timeout, unprivileged=None):
    """Runs one case (as the unprivileged user with the copies of the
    programs, when given); returns a list of what went wrong (empty when all
    is well), standard output and error."""
    problems = []
    user = env = work = None
    hyd = HYD
    if unprivileged is not None:
        user, env, work = unprivileged.user, unprivileged.env, unprivileged.dir
        quelbrook = unprivileged.copies[quelbrook]
        hyd = unprivileged.copies.get(HYD)
    with tempfile.TemporaryDirectory(prefix="qbcat-", dir=work) as d:
        lay_out(case, d)
        if user is not None:
            open_up(d)
        before = listing(d)
        earlier = None
        report = os.path.join(d, "report.htm")
        if os.path.isfile(report):
            with open(report, "rb") as f:
                earlier = f.read()
        # Every earlier output, to be found byte for byte after a failed run.
        outputs = {}
        for name in ("report.htm",) + TERM_FILES:
            path = os.path.join(d, name)
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as f:
                    outputs[name] = f.read()
        try:
            command = [quelbrook] + (case.command or ["run.par"])
            if case.command and case.command[0] == "quelbrook-hyd":
                if hyd is None:
                    return [], "", ""
                command = [hyd] + case.command[1:]
            p = subprocess.run(wrapper + command, cwd=d, stdin=subprocess.DEVNULL,
                               capture_output=True, timeout=timeout, env=env,
                               preexec_fn=limits(case.fsize, user, case.preexec))
        except subprocess.TimeoutExpired:
            return ["no end within %d s (a hang)" % timeout], "", ""
        except OSError as e:
            return ["quelbrook could not be started: %s" % e], "", ""
        out = p.stdout.decode("latin-1")
        err = p.stderr.decode("latin-1")

        if p.returncode < 0:
            problems.append("killed by signal %d" % -p.returncode)
        elif p.returncode != case.status:
            problems.append("exit status %d, expected %d" % (p.returncode, case.status))
        for sign in SANITIZER_SIGNS:
            if sign in err:
                problems.append("memory or undefined-behaviour report (%r)" % sign)
                break
        lines = out.splitlines()
        for text in case.out:
            if not any(line.startswith(text) for line in lines):
                problems.append("no console line starting %r" % text)
        for text in case.err:
            if text not in err:
                problems.append("standard error lacks %r" % text)
        if case.status != 0 and "Traceback" not in err and "Traceback" in "".join(case.err):
            problems.append("no traceback")

        # The case's own checks first: they may remove what they looked at.
        if case.check:
            problems.extend(case.check(d))
        # Restore permissions so the directory can be looked at and removed.
        for root, dirs, _ in os.walk(d):
            for name in dirs:
                os.chmod(os.path.join(root, name), stat.S_IRWXU)
        after = listing(d)
        allowed = before | {"report.htm"} | set(TERM_FILES)
        left = sorted(after - allowed)
        if left:
            problems.append("files left behind: %s" % ", ".join(left))
        if case.report_kept:
            for name, content in outputs.items():
                path = os.path.join(d, name)
                if not os.path.isfile(path):
                    problems.append("the earlier %s is gone" % name)
                    continue
                with open(path, "rb") as f:
                    if f.read() != content:
                        problems.append("the earlier %s was changed" % name)

        if case.status == 0 and case.command is None and os.path.isfile(report):
            with open(report, "rb") as f:
                body = f.read()
            if not (body.startswith(b"<html>\r\n") and body.endswith(b"</html>\r\n")):
                problems.append("the report is not a whole document")
            if case.report_lines:
                line, count = case.report_lines
                found = body.split(b"\r\n").count(line)
                if found != count:
                    problems.append("the report holds %r %d times, expected %d" % (line, found, count))
    return problems, out, err


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("quelbrook")
    ap.add_argument("--wrapper", default="", help="command put in front of quelbrook (valgrind ...)")
    ap.add_argument("--timeout", type=float, default=60)
    ap.add_argument("--only", action="append", help="run only the cases of these names")
    ap.add_argument("--hyd", help="quelbrook-hyd, for the cases of the companion tool")
    ap.add_argument("--system", choices=("posix", "windows"), default="posix",
                    help="the system the programs are built for")
    args = ap.parse_args()

    global QUELBROOK, HYD, WRAPPER
    quelbrook = os.path.abspath(args.quelbrook)
    QUELBROOK = quelbrook
    HYD = os.path.abspath(args.hyd) if args.hyd else None
    wrapper = shlex.split(args.wrapper)
    WRAPPER = wrapper
    names = [c.name for c in CASES]
    dupes = {n for n in names if names.count(n) > 1}
    if dupes:
        sys.exit("catalogue: duplicate case names: %s" % ", ".join(sorted(dupes)))
    unknown = sorted((set(POSIX_ONLY) | set(WINDOWS_ONLY)) - set(names))
    if unknown:
        sys.exit("catalogue: POSIX_ONLY or WINDOWS_ONLY names no case: %s" % ", ".join(unknown))
    unprivileged = None
    if args.system == "posix" and os.geteuid() == 0 and any(c.permissions and (not args.only or c.name in args.only) for c in CASES):
        nobody = unprivileged_user()
        if nobody is None:
            print("note: no user nobody here: the cases that rest on permissions are skipped")
        else:
            unprivileged = Unprivileged(nobody, wrapper, [quelbrook] + ([HYD] if HYD else []))
            if unprivileged.dir is None:
                print("note: no place where the user nobody can run the programs; the cases that rest on"
                      " permissions are skipped")
                for reason in unprivileged.reasons:
                    print("      %s" % reason)
                unprivileged = None
            else:
                print("note: the cases that rest on permissions run as nobody, with copies of the programs"
                      " in %s" % unprivileged.dir)
    failed = 0
    ran = 0
    skipped = 0
    try:
        for case in CASES:
            if args.only and case.name not in args.only:
                continue
            if args.system != "posix" and posix_only(case):
                print("skip %s (rests on %s, which only POSIX systems have)" % (case.name, posix_only(case)))
                skipped += 1
                continue
            if args.system != "windows" and case.name in WINDOWS_ONLY:
                print("skip %s (rests on %s, which only Windows has)" % (case.name, WINDOWS_ONLY[case.name]))
                skipped += 1
                continue
            as_nobody = None
            if case.permissions and os.geteuid() == 0:
                if unprivileged is None:
                    print("skip %s (root passes permission checks, and the user nobody cannot run it)" % case.name)
                    skipped += 1
                    continue
                as_nobody = unprivileged
            problems, out, err = run_case(case, quelbrook, wrapper, args.timeout, as_nobody)
            ran += 1
            if problems:
                failed += 1
                print("FAIL %s" % case.name)
                for p in problems:
                    print("     %s" % p)
                print("     --- standard output (last lines)")
                for line in out.splitlines()[-6:]:
                    print("     | %s" % line)
                print("     --- standard error")
                for line in err.splitlines()[:12]:
                    print("     | %s" % line)
            else:
                print("ok   %s%s" % (case.name, " (as nobody)" if as_nobody else ""))
    finally:
        if unprivileged is not None:
            unprivileged.remove()
    print("catalogue: %d cases run, %d failed, %d skipped" % (ran, failed, skipped))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
