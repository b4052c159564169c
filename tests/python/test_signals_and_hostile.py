"""Nothing the module is given ends the interpreter: a small seeded fuzz of
its entry points on damaged and random files (every call returns or raises
the module's own exceptions), and Python's own handling of SIGINT as it was
after reads, writes and runs (the outputs' commit takes the signals over
otherwise)."""

import os
import random
import shutil
import subprocess
import sys
import textwrap

import numpy as np
import pytest

import quelbrook
from conftest import REAL_FILES, REALDATA

SEED = 20240525


def damaged(data, rng):
    """`data` spoiled one way or another: cut, bytes overwritten, a count
    made huge or negative, or replaced by random bytes."""
    how = rng.randrange(5)
    if how == 0:
        return data[:rng.randrange(len(data) + 1)]
    out = bytearray(data)
    if how == 1:
        for _ in range(rng.randrange(1, 16)):
            out[rng.randrange(len(out))] = rng.randrange(256)
    elif how == 2:
        at = rng.choice([0, 4, 8, 12, 100]) if len(out) > 104 else 0
        out[at:at + 4] = rng.choice([2**31 - 1, 2**31, 2**32 - 1, 2**30, 7 * 2**24]).to_bytes(
            4, "little")
    elif how == 3:
        at = rng.randrange(len(out))
        out[at:at] = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 64)))
    else:
        out = bytearray(rng.randbytes(rng.randrange(1, 4096)))
    return bytes(out)


def test_damaged_and_random_files_raise_file_errors_never_worse(tmp_path):
    rng = random.Random(SEED)
    sources = [p.read_bytes() for p in REAL_FILES[:4]]
    observations = [(REALDATA / "mf6" / leaf).read_bytes()
                    for leaf in ("valley.sfr.obs.csv", "valley.sfr.obs.bsv")]
    path = tmp_path / "f"
    outcomes = {"read": 0, "refused": 0}
    for _ in range(300):
        path.write_bytes(damaged(rng.choice(sources), rng))
        try:
            h = quelbrook.read_hydrograph(path)
            assert h.values.shape == (len(h.times), len(h.labels))
            outcomes["read"] += 1
        except quelbrook.FileError as e:
            assert e.file == str(path) and str(e)
            outcomes["refused"] += 1
        path.write_bytes(damaged(rng.choice(observations), rng))
        try:
            h = quelbrook.from_obs(path, labels={"MAIN_STEM_DOWNSTREAM_FLOW_REACH_04": "R04"})
            assert h.values.shape == (len(h.times), len(h.labels))
        except quelbrook.FileError as e:
            assert e.file == str(path)
        except ValueError as e:
            assert "label" in str(e) or "observation" in str(e)
    assert outcomes["read"] > 0 and outcomes["refused"] > 0


def test_runs_on_damaged_inputs_stop_never_worse(demo_inputs, tmp_path, monkeypatch):
    rng = random.Random(SEED + 1)
    folder = shutil.copytree(demo_inputs, tmp_path / "run")
    monkeypatch.chdir(folder)
    originals = {leaf: (folder / leaf).read_bytes()
                 for leaf in ("demo.par", "points.txt", "reference.hyd", "valley.hyd")}
    statuses = set()
    for _ in range(60):
        leaf = rng.choice(list(originals))
        (folder / leaf).write_bytes(damaged(originals[leaf], rng))
        try:
            r = quelbrook.run("demo.par", table="t.csv")
            statuses.add(r.status)
        except quelbrook.RunStopped as e:
            assert e.status in (0, 1, 2)
            statuses.add(e.status)
        (folder / leaf).write_bytes(originals[leaf])
    assert statuses - {0}, "some damage stops the run"


SIGINT_SCRIPT = textwrap.dedent("""
    import os, signal, sys
    import quelbrook
    par, hyd, out = sys.argv[1:4]
    h = quelbrook.read_hydrograph(hyd)
    quelbrook.write_hydrograph(out, h.labels, h.times, h.values, h.itmuni, h.layout)
    quelbrook.run(par, table="t.csv")
    try:
        quelbrook.run("missing.par")
    except quelbrook.RunStopped:
        pass
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    try:
        os.kill(os.getpid(), signal.SIGINT)
        for _ in range(1000):
            pass
    except KeyboardInterrupt:
        print("KeyboardInterrupt")
    # A handler of the script's own gets SIGTERM too.
    got = []
    signal.signal(signal.SIGTERM, lambda sig, frame: got.append(sig))
    quelbrook.write_hydrograph(out, h.labels, h.times, h.values, h.itmuni, h.layout)
    os.kill(os.getpid(), signal.SIGTERM)
    for _ in range(1000):
        pass
    print("SIGTERM handled" if got == [signal.SIGTERM] else "SIGTERM lost")
""")


def test_python_keeps_its_sigint_handling_after_calls(demo_inputs, tmp_path):
    folder = shutil.copytree(demo_inputs, tmp_path / "run")
    done = subprocess.run([sys.executable, "-c", SIGINT_SCRIPT, "demo.par", "reference.hyd",
                           "copy.hyd"], cwd=folder, capture_output=True, text=True,
                          env=dict(os.environ), timeout=120)
    assert done.returncode == 0, done.stderr
    assert done.stdout.split() == ["KeyboardInterrupt", "SIGTERM", "handled"]
    assert sorted(os.listdir(folder)) == sorted(
        os.listdir(demo_inputs) + ["copy.hyd", "t.csv", "demo-report.htm"]
        + [f"{c}.trm" for c in ("reference", "upland", "valley", "mound", "lining")])
