#!/usr/bin/env python3
"""Real users' mistakes through the whole program, and what it says of them.

    mistakes.py QUELBROOK QUELBROOK_HYD [--wrapper "wine ..."] [--record] [--only NAME]

Each case starts from one good run (a parameter file, an accounting-point file,
two hydrograph files made from CSV tables), makes one mistake a modeller makes
and runs quelbrook (or quelbrook-hyd) on it in a fresh directory. It checks:

- standard output, the exit status and every file the run makes or changes,
  byte for byte against expected/<case>/ (what the program wrote before its messages
  were made to explain themselves: explaining changes standard error only);
- that standard error names the file and the line where they matter, and
  gives the hint the case is about.

--wrapper is put in front of each program (wine, for the Windows build's).
--record writes expected/<case>/ from the programs given (used once, with the
programs from before the explanations, to fix what may not change).
Python 3 standard library only.
"""
import argparse
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
EXPECTED = os.path.join(HERE, "expected")

EARLIER_REPORT = "<html>\r\n<body>an earlier report</body>\r\n</html>\r\n"


def csv(labels, rows):
    """A hydrograph file as its CSV form: `rows` of (time, values)."""
    lines = ["# itmuni 4", "time," + ",".join(labels)]
    lines += [",".join(str(v) for v in [t] + list(q)) for t, q in rows]
    return "\n".join(lines) + "\n"


def half_months(years, flows, t0=0.0, initial=True):
    """24 steps a year of half a month (15.2 days); first a record at time 0."""
    rows = [(t0, [0.0] * len(flows))] if initial else []
    t = t0
    for _ in range(24 * years):
        t += 365.0 / 24
        rows.append((round(t, 6), flows))
    return rows


LABELS = ["MAIN AT KELLER", "DRY FORK", "SAND CR"]
REF = csv(LABELS, half_months(3, [12000.0, 3000.0, 1500.0]))
IMP = csv(LABELS, half_months(3, [11000.0, 2800.0, 1500.0]))
POINTS = '"*Main at Keller" "+MAIN AT KELLER"\n"-Dry fork" "+DRY FORK"\n'
PAR = ["quelbrook mistakes", "1.0", "points.txt", "1", "ref.hyd", "imp.hyd", "report.htm", "n",
       "0 2000 2000 2002 0 0"]


def par(*replace, records=None):
    recs = list(PAR if records is None else records)
    for index, text in replace:
        recs[index] = text
    return "".join(r + "\n" for r in recs)


class Case:
    def __init__(self, name, files=None, command=None, err=(), status=None):
        self.name = name
        self.files = files or {}
        self.command = command          # None: quelbrook run.par
        self.err = list(err)            # texts standard error must hold


MONTHS = csv(LABELS, [(0.0, [0, 0, 0])] + [(30.4 * k, [12000.0, 3000.0, 1500.0]) for k in range(1, 73)])
BACKWARDS = REF.replace("\n30.416667,", "\n10.0,", 1)
# A run of the same model that started two years earlier: same labels, other times.
EARLIER_RUN = csv(LABELS, half_months(3, [11000.0, 2800.0, 1500.0], t0=730.0))
# A steady-state step of one day first, as a model with a steady first period writes.
STEADY_FIRST = csv(LABELS, [(0.0, [0.0] * 3), (1.0, [12000.0, 3000.0, 1500.0])] +
                   half_months(3, [12000.0, 3000.0, 1500.0], t0=1.0, initial=False))
CASE_OPTION = PAR[:7] + ["y", "Reference", "Pumping"]

CASES = [
    Case("monthly_file", {"ref.hyd.csv": MONTHS, "imp.hyd.csv": MONTHS},
         err=["ref.hyd", "24 steps"]),
    Case("bgnsim_one_year_off", {"run.par": par((8, "0 2001 2000 2002 0 0"))},
         err=["iyr0 2000", "bgnsim 2001", "run.par", "line 9"]),
    Case("missing_directions_record",
         {"run.par": par(records=PAR[:7] + ["y", "Reference", "Impact"])},
         err=["run.par", "line 11"]),
    Case("wrong_hydrograph_path", {"run.par": par((5, "imp.hdy"))},
         err=["imp.hdy", "No such file or directory"]),
    Case("points_file_path_wrong", {"run.par": par((2, "point.txt"))},
         err=["point.txt", "No such file or directory"]),
    Case("missing_parameter_file", command=["quelbrook", "nosuch.par"],
         err=["nosuch.par", "No such file or directory"]),
    Case("label_letter_case", {"points.txt": '"*Main at Keller" "+Main at Keller"\n'},
         err=["points.txt", "line 1", "MAIN AT KELLER", "quelbrook-hyd labels"]),
    Case("label_extra_blank", {"points.txt": '"*Main at Keller" "+MAIN  AT KELLER"\n'},
         err=["points.txt", "line 1", "MAIN AT KELLER"]),
    Case("gage_without_sign", {"points.txt": '"*Main at Keller" "MAIN AT KELLER"\n'},
         err=["points.txt", "line 1", "+", "-"]),
    Case("tab_in_points_file", {"points.txt": '"*Main at Keller"\t"+MAIN AT KELLER"\n'},
         err=["points.txt", "line 1", "tab"]),
    Case("name_starts_with_a_letter", {"points.txt": 'Main "+MAIN AT KELLER"\n'},
         err=["points.txt", "line 1", "*"]),
    Case("text_in_period_record", {"run.par": par((8, "0 2000 first 2002 0 0"))},
         err=["run.par", "line 9", "period record", "an integer"]),
    Case("seven_impact_cases", {"run.par": par((3, "7"))},
         err=["run.par", "7"]),
    Case("no_years", {"run.par": par((8, "0 2000 2000 1999 0 0"))},
         err=["run.par", "line 9"]),
    Case("no_accounting_points", {"points.txt": ""},
         err=["points.txt"]),
    Case("hydrograph_cut_short", {"run.par": par((8, "0 2000 2000 2003 0 0"))},
         err=["ref.hyd", "step record"]),
    Case("time_goes_backwards", {"ref.hyd.csv": BACKWARDS},
         err=["ref.hyd", "back"]),
    Case("term_file_names_an_input",
         {"run.par": par((8, "0 2000 2000 2002 1 0"), records=PAR[:8] + ["0 2000 2000 2002 1 0",
                                                                         "ref.hyd", "imp.trm"])},
         err=["ref.hyd", "inputs"]),
    Case("good_run_says_what_it_wrote", {}, err=["report.htm"]),
    Case("byte_order_mark_in_points_file", {"points.txt": "\ufeff" + POINTS}, err=["report.htm"]),
    Case("hyd_arguments_swapped", command=["quelbrook-hyd", "from-csv", "ref.hyd", "table.csv"],
         err=["ref.hyd:1:", "\\x08"]),
    Case("hyd_to_csv_of_a_table", command=["quelbrook-hyd", "to-csv", "ref.hyd.csv"],
         err=["ref.hyd.csv"]),
    Case("impact_file_of_another_run", {"imp.hyd.csv": EARLIER_RUN},
         err=["case 2", "imp.hyd", "730", "nss", "bgnsim"]),
    Case("impact_file_of_another_run_with_term_files",
         {"imp.hyd.csv": EARLIER_RUN, "ref.trm": "an earlier term file\r\n",
          "run.par": par(records=PAR[:8] + ["0 2000 2000 2002 1 0", "ref.trm", "imp.trm"])},
         err=["case 2", "imp.hyd"]),
    Case("direction_written_minus_one", {"run.par": par(records=CASE_OPTION + ["-1", PAR[8]])},
         err=["case 2", "\"-1\"", "line 11", "keeps the sign +"]),
    Case("unclosed_quote_in_points_file",
         {"points.txt": '"*Main at Keller" "+MAIN AT KELLER"\n"-Dry fork +DRY FORK\n'},
         err=["points.txt", "line 2", "quote", "0 acre-feet"]),
    Case("blank_last_line_in_points_file", {"points.txt": POINTS + "\n"},
         err=["points.txt", "line 3", "blank", "0 acre-feet"]),
    Case("no_argument", command=["quelbrook"], err=["no parameter file"]),
    Case("two_arguments", command=["quelbrook", "run.par", "points.txt"],
         err=["2 parameter files", "run.par", "points.txt"]),
    Case("single_dash_option", command=["quelbrook", "-table", "t.csv", "run.par"],
         err=["-table", "two dashes"]),
    Case("impact_count_larger_than_the_paths", {"run.par": par((3, "2"))},
         err=["number of impact cases", "line 4", "report.htm"]),
    Case("steady_state_step_left_out_of_nss",
         {"ref.hyd.csv": STEADY_FIRST, "imp.hyd.csv": STEADY_FIRST},
         err=["ref.hyd", "steady-state", "nss 1 (not 0)"]),
    Case("reference_file_for_an_impact_case", {"run.par": par((5, "ref.hyd"))},
         err=["case 2", "ref.hyd", "impacts are all 0"]),
    Case("parameter_file_in_utf16", {"run.par": par().encode("utf-16")},
         err=["run.par", "line 1", "UTF-16", "UTF-8"]),
    Case("points_file_in_utf16", {"points.txt": POINTS.encode("utf-16-le")},
         err=["points.txt", "line 1", "UTF-16", "UTF-8"]),
    Case("hyd_info_of_the_points_file", command=["quelbrook-hyd", "info", "points.txt"],
         err=["points.txt", "not a hydrograph file but a text file", "*Main at Keller"]),
    Case("points_file_given_as_hydrograph", {"run.par": par((5, "points.txt"))},
         err=["points.txt", "not a hydrograph file but a text file", "*Main at Keller"]),
]


def lay_out(case, d):
    files = {"run.par": par(), "points.txt": POINTS, "ref.hyd.csv": REF, "imp.hyd.csv": IMP,
             "report.htm": EARLIER_REPORT}
    files.update(case.files)
    for name, content in files.items():
        if content is None:
            continue
        with open(os.path.join(d, name), "wb") as f:
            f.write(content if isinstance(content, bytes) else content.encode("utf-8"))


def make_hydrographs(d, hyd):
    for name in sorted(os.listdir(d)):
        if name.endswith(".hyd.csv"):
            subprocess.run(hyd + ["from-csv", name, name[:-4]], cwd=d, check=True,
                           capture_output=True)


def run(case, quelbrook, hyd, d):
    command = case.command or ["quelbrook", "run.par"]
    program = quelbrook if command[0] == "quelbrook" else hyd
    p = subprocess.run(program + command[1:], cwd=d, capture_output=True, timeout=120,
                       stdin=subprocess.DEVNULL)
    return p.returncode, p.stdout, p.stderr.decode("utf-8", "replace")


def contents(d):
    out = {}
    for name in sorted(os.listdir(d)):
        with open(os.path.join(d, name), "rb") as f:
            out[name] = f.read()
    return out


def outputs(before, d):
    """The files the run made or changed, by name (an earlier report left as
    it was is not among them)."""
    return {name: body for name, body in contents(d).items() if before.get(name) != body}


def record(case, status, stdout, files):
    e = os.path.join(EXPECTED, case.name)
    shutil.rmtree(e, ignore_errors=True)
    os.makedirs(os.path.join(e, "files"))
    with open(os.path.join(e, "status"), "w") as f:
        f.write("%d\n" % status)
    with open(os.path.join(e, "stdout"), "wb") as f:
        f.write(stdout)
    for name, body in files.items():
        with open(os.path.join(e, "files", name), "wb") as f:
            f.write(body)


def compare(case, status, stdout, err, files):
    problems = []
    e = os.path.join(EXPECTED, case.name)
    with open(os.path.join(e, "status")) as f:
        want = int(f.read())
    if status != want:
        problems.append("exit status %d, expected %d" % (status, want))
    with open(os.path.join(e, "stdout"), "rb") as f:
        if f.read() != stdout:
            problems.append("standard output differs from expected/%s/stdout" % case.name)
    wanted = {}
    fdir = os.path.join(e, "files")
    for name in sorted(os.listdir(fdir)) if os.path.isdir(fdir) else []:
        with open(os.path.join(e, "files", name), "rb") as f:
            wanted[name] = f.read()
    for name in sorted(set(wanted) | set(files)):
        if wanted.get(name) != files.get(name):
            problems.append("file %s differs from expected/%s/files" % (name, case.name))
    for text in case.err:
        if text not in err:
            problems.append("standard error lacks %r" % text)
    return problems


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("quelbrook")
    ap.add_argument("hyd")
    ap.add_argument("--wrapper", default="")
    ap.add_argument("--record", action="store_true")
    ap.add_argument("--only", action="append")
    args = ap.parse_args()
    wrapper = shlex.split(args.wrapper)
    quelbrook = wrapper + [os.path.abspath(args.quelbrook)]
    hyd = wrapper + [os.path.abspath(args.hyd)]
    failed = 0
    for case in CASES:
        if args.only and case.name not in args.only:
            continue
        with tempfile.TemporaryDirectory(prefix="qbmistake-") as d:
            lay_out(case, d)
            make_hydrographs(d, hyd)
            before = contents(d)
            status, stdout, err = run(case, quelbrook, hyd, d)
            files = outputs(before, d)
        if args.record:
            record(case, status, stdout, files)
            print("recorded %s (status %d)" % (case.name, status))
            continue
        problems = compare(case, status, stdout, err, files)
        if problems:
            failed += 1
            print("FAIL %s" % case.name)
            for p in problems:
                print("     %s" % p)
            print("     --- standard error")
            for line in err.splitlines()[:12]:
                print("     | %s" % line)
        else:
            print("ok   %s" % case.name)
    if not args.record:
        print("mistakes: %d cases, %d failed" % (len(CASES), failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
