#!/usr/bin/env python3
"""Writes the binary seeds of the fuzz targets: fuzz/make_seeds.py OUTDIR.

Binary seeds are made here, at run time, rather than kept as blobs: each is a
short description turned into bytes. OUTDIR/<target>/ receives one file per
seed, beside the readable seeds of fuzz/corpus/<target>/.
"""
import os
import struct
import sys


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
        # A header whose length field runs far past the end of the file.
        "huge_length": b"1 1 0\n+G1\n" + record(struct.pack("<ii", 1, 1), length=0xFFFFFFFF),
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
        # Larger than one 64 KiB buffer, read from a file.
        "beyond_buffer": bytes([1, 1, 2 | (3 << 2), 0]) + big,
    }


def main():
    out = sys.argv[1]
    for target, seeds in (("readsfi_fuzz", readsfi_seeds()), ("binary_records_fuzz", binary_records_seeds())):
        d = os.path.join(out, target)
        os.makedirs(d, exist_ok=True)
        for name, data in seeds.items():
            with open(os.path.join(d, name), "wb") as f:
                f.write(data)


if __name__ == "__main__":
    main()
