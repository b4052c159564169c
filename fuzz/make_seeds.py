#!/usr/bin/env python3
"""Writes seeds of the fuzz targets made at run time:

    fuzz/make_seeds.py OUTDIR [QUELBROOK_HYD]

Binary seeds are made here rather than kept as blobs: each is a short
description turned into bytes. The test fixtures give more: the golden runs'
parameter and accounting-point files, the example's yearly table, and (with
QUELBROOK_HYD, the hydrograph file tool) each golden run's hydrograph files
made from their CSV tables, headed by the run's year count, skip count and
gage ids. OUTDIR/<target>/ receives one file per seed, beside the readable
seeds of fuzz/corpus/<target>/.
"""
import glob
import os
import re
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
MAX_SEED = 32 * 1024  # bytes of the largest hydrograph file taken from the fixtures


def record(data: bytes, length=None, trailing=True) -> bytes:
    """One binary record: the length, the data, the length again."""
    n = len(data) if length is None else length
    return struct.pack("<I", n) + data + (struct.pack("<I", n) if trailing else b"")


def hydrograph(labels, steps, n=None, itmuni=1) -> bytes:
    """A hydrograph file: header (N, ITMUNI), directory, one record per step."""
    n = len(labels) if n is None else n
    out = record(struct.pack("<ii", n, itmuni))
    out += record(struct.pack("<i", 0) + b"".join(l.encode("latin-1").ljust(20)[:20] for l in labels))
    for t, q in steps:
        out += record(struct.pack("<d", t) + b"".join(struct.pack("<d", v) for v in q))
    return out


def steady(nseries, nrec, flow=43560.0, t0=0.0):
    """nrec steps of one time unit with every series at `flow`."""
    return [(t0 + k, [flow * (s + 1) for s in range(nseries)]) for k in range(nrec)]


def unframed(labels, steps, size):
    """The fields back to back: 4-byte values with the count N, 8-byte ones
    with -N; the directory's leading field "TIME"."""
    n = len(labels) if size == 4 else -len(labels)
    form = "<f" if size == 4 else "<d"
    out = struct.pack("<ii", n, 4) + b"TIME" + b"".join(l.encode().ljust(20) for l in labels)
    for t, q in steps:
        out += b"".join(struct.pack(form, v) for v in [t] + list(q))
    return out


def framed_single(labels, steps):
    """Framed records with 4-byte values."""
    out = record(struct.pack("<ii", len(labels), 4))
    out += record(b"TIME" + b"".join(l.encode().ljust(20) for l in labels))
    for t, q in steps:
        out += record(b"".join(struct.pack("<f", v) for v in [t] + list(q)))
    return out


def readsfi_seeds():
    g3 = ["G1", "G2", "G3"]
    return {
        # Two years after one passed-over record, three points.
        "two_years": b"2 1 0\n+G1 -G2 | +G3\n" + hydrograph(g3, steady(3, 1 + 48)),
        # One year with its term file.
        "term_file": b"1 1 1\n+G1 +G2 -G3 | -G1\n" + hydrograph(g3, steady(3, 1 + 24)),
        # N of 0: only the directory's leading field; no gages.
        "no_series": b"1 1 0\n\n" + hydrograph([], [(float(k), []) for k in range(25)]),
        # Equal labels, a label of blanks and one with blanks inside.
        "labels": b'1 2 1\n+AB "-two words" | "+                    " +AB\n'
        + hydrograph(["AB", "two words", "", "AB"], steady(4, 2 + 24)),
        # Cut inside the last step record.
        "cut_step": b"1 1 0\n+G1\n" + hydrograph(["G1"], steady(1, 25))[:-6],
        # Directory shorter than 4 + 20 N bytes.
        "short_directory": b"1 1 0\n+G1\n" + hydrograph(["G1", "G2"], [], n=3),
        # Windows of 13 and 50 bytes: step records meet window boundaries.
        "small_windows": b"2 1 1 13\n+G1 -G2 | +G3\n" + hydrograph(g3, steady(3, 1 + 48)),
        "small_windows_cut": b"2 3 0 50\n+G1 -G2 | +G3\n" + hydrograph(g3, steady(3, 3 + 47)),
        # A header whose length field runs far past the end of the file.
        "huge_length": b"1 1 0\n+G1\n" + record(struct.pack("<ii", 1, 1), length=0xFFFFFFFF),
        # The model's layouts: unframed 4-byte, unframed with the count -N,
        # framed 4-byte, and framed with the count -N.
        "unframed_single": b"1 2 1\n+G1 -G2 | +G3\n" + unframed(g3, steady(3, 2 + 24), 4),
        "unframed_double": b"1 2 0 17\n+G1 -G2 | +G3\n" + unframed(g3, steady(3, 2 + 24), 8),
        "framed_single": b"1 2 0\n+G1 -G2 | +G3\n" + framed_single(g3, steady(3, 2 + 24)),
        "framed_negative": b"1 1 0\n+G1\n" + hydrograph(g3, steady(3, 1 + 24), n=-3),
    }


def binary_records_seeds():
    plan = bytes([0, 1, 2 | (4 << 2), 3 | (5 << 2)])
    records = (
        record(struct.pack("<i", 7))
        + record(struct.pack("<d", 2.5) + b"surplus")
        + record(b"")
        + record(b"abcdefghijkl", length=12)
        + record(struct.pack("<i", 1) + b"label" + struct.pack("<dd", 1.0, 2.0))
        + record(b"xyz", length=0xFFFFFFFF)
    )
    big = record(b"\x01" * 70000) + record(struct.pack("<i", 3)) + record(b"cut", trailing=False)
    return {
        "mixed": bytes([0, len(plan) - 1]) + plan + records,
        "mixed_file": bytes([1, len(plan) - 1]) + plan + records,
        "too_short": bytes([0, 0, 1]) + record(struct.pack("<i", 5)) + record(b"", length=2),
        # Windows of 5 and 3 bytes: every record meets a window boundary.
        "small_windows_file": bytes([5 << 1 | 1, len(plan) - 1]) + plan + records,
        "small_windows_memory": bytes([3 << 1, len(plan) - 1]) + plan + records,
        # Larger than one 64 KiB buffer, read from a file.
        "beyond_buffer": bytes([1, 1, 2 | (3 << 2), 0]) + big,
    }


def read(path):
    with open(path, "rb") as f:
        return f.read()


def gage_line(points):
    """The gage ids of an accounting-point file as readsfi_fuzz takes them:
    each record's tokens after its name, records separated by "|"."""
    parts = []
    for rec in points.decode("latin-1").splitlines():
        rec = rec.lstrip(" ")
        if rec.startswith('"'):
            end = rec.find('"', 1)
            rest = rec[end + 1:] if end >= 0 else ""
        else:
            rest = rec.partition(" ")[2]
        parts.append(rest.strip())
    return " | ".join(parts).encode("latin-1")


def period_line(par):
    """NYEAR NSKIP optBase from a parameter file's period record (the first
    record of six integers), or a plain default."""
    for rec in par.decode("latin-1").splitlines():
        v = re.split(r"[ ,\t]+", rec.strip())
        if len(v) >= 6 and all(re.fullmatch(r"[+-]?\d+", x) for x in v[:6]):
            nss, bgnsim, iyr0, iyr1, opt_base = (int(x) for x in v[:5])
            return b"%d %d %d" % (iyr1 - iyr0 + 1, 1 + nss + 24 * (iyr0 - bgnsim), opt_base)
    return b"1 1 0"


def fixture_seeds(hyd_tool):
    seeds = {"parameter_file_fuzz": {}, "accounting_points_fuzz": {}, "readsfi_fuzz": {},
             "readyears_fuzz": {}}
    inputs = sorted(glob.glob(os.path.join(ROOT, "tests", "golden", "*", "input")))
    inputs.append(os.path.join(ROOT, "examples", "demo"))
    for d in inputs:
        case = os.path.basename(os.path.dirname(d)) if d.endswith("input") else os.path.basename(d)
        pars = sorted(glob.glob(os.path.join(d, "*.par")))
        points = os.path.join(d, "points.txt")
        for par in pars:
            seeds["parameter_file_fuzz"][case] = read(par)
        if os.path.isfile(points):
            seeds["accounting_points_fuzz"][case] = read(points)
        if hyd_tool and pars and os.path.isfile(points):
            head = period_line(read(pars[0])) + b"\n" + gage_line(read(points)) + b"\n"
            for csv in sorted(glob.glob(os.path.join(d, "*.csv"))):
                with tempfile.TemporaryDirectory() as t:
                    out = os.path.join(t, "file.hyd")
                    made = subprocess.run([hyd_tool, "from-csv", csv, out], capture_output=True)
                    # Larger seeds would make the fuzzer try larger inputs throughout.
                    if made.returncode == 0 and os.path.getsize(out) <= MAX_SEED:
                        name = case + "_" + os.path.basename(csv).split(".")[0]
                        seeds["readsfi_fuzz"][name] = head + read(out)
    flows = os.path.join(ROOT, "examples", "aux_example", "flows.txt")
    if os.path.isfile(flows):
        seeds["readyears_fuzz"]["aux_example"] = b"1950 1954 FLOW STAGE\n" + read(flows)
    return seeds


def hydfile_seeds():
    """Mode byte 0: a hydrograph file; 1: a CSV table; 2: observation output."""
    g3 = ["G1", "G2", "G3"]
    header = b"cont double".ljust(11) + b"  20".ljust(89)
    obs = header + struct.pack("<i", 2) + b"FLOW_A".ljust(20) + b"FLOW_B".ljust(20)
    obs += b"".join(struct.pack("<ddd", t, -1.5 * t, 2.0) for t in (15.0, 31.0))
    return {
        "framed": b"\0" + hydrograph(g3, steady(3, 3)),
        "unframed_single": b"\0" + unframed(g3, steady(3, 3), 4),
        "framed_single": b"\0" + framed_single(g3, steady(3, 3)),
        "csv_layout": b"\1# itmuni 4\n# layout unframed\n# values 4\n# lead \"TIME\"\n"
                      b"time,A,\"B, c\"\n0,0,0\n1,1.5,-2e-3\n",
        "obs_binary": b"\2" + obs,
        "obs_csv": b"\2time,FLOW_A,FLOW_B\n15.0,-1.5,2\n31.0,-3,2\n",
    }


def main():
    out = sys.argv[1]
    hyd_tool = sys.argv[2] if len(sys.argv) > 2 else None
    targets = {"readsfi_fuzz": readsfi_seeds(), "binary_records_fuzz": binary_records_seeds(),
               "hydfile_fuzz": hydfile_seeds()}
    for target, seeds in fixture_seeds(hyd_tool).items():
        targets.setdefault(target, {}).update({"fixture_" + k: v for k, v in seeds.items()})
    for target, seeds in targets.items():
        d = os.path.join(out, target)
        os.makedirs(d, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
