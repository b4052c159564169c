"""Fixtures of the Python module's tests: the built programs and module (the
paths CTest gives: QB_QUELBROOK, QB_HYD, QB_REALDATA, QB_SOURCE_DIR, and the
module on PYTHONPATH), the demo and the real-data run made ready in a folder,
and the commands run on them for comparison."""

import os
import pathlib
import shutil
import subprocess

import pytest

QUELBROOK = os.environ.get("QB_QUELBROOK", "")
HYD = os.environ.get("QB_HYD", "")
REALDATA = pathlib.Path(os.environ.get("QB_REALDATA", "tests/data"))
SOURCE = pathlib.Path(os.environ.get("QB_SOURCE_DIR", "."))
DEMO = SOURCE / "examples" / "demo"
DEMO_CASES = ("reference", "upland", "valley", "mound", "lining")
#: The real model files: both runs in the four layouts the model writes.
REAL_FILES = [REALDATA / "mf2005" / f"{run}-{layout}.hmod" for run in ("ref", "pump")
              for layout in ("double-framed", "double-stream", "single-framed", "single-stream")]
REAL_GOLDEN = SOURCE / "tests" / "golden" / "realdata_double_framed" / "input"


def command(args, cwd=None, check=True):
    """Runs a program; its CompletedProcess (bytes)."""
    done = subprocess.run(args, cwd=cwd, capture_output=True)
    if check and done.returncode != 0:
        raise AssertionError(f"{args}: status {done.returncode}\n{done.stderr.decode()}")
    return done


def tree(folder):
    """Every file under `folder`, by its relative path, with its bytes."""
    folder = pathlib.Path(folder)
    return {str(p.relative_to(folder)): p.read_bytes() for p in sorted(folder.rglob("*"))
            if p.is_file()}


def make_demo(folder):
    """The demo's inputs in `folder`, as run-demo.sh makes them."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for leaf in ("demo.par", "points.txt"):
        shutil.copy(DEMO / leaf, folder / leaf)
    for case in DEMO_CASES:
        table = command(["awk", "-v", f"case={case}", "-f", str(DEMO / "hydrographs.awk")]).stdout
        (folder / f"{case}.csv").write_bytes(table)
        command([HYD, "from-csv", "--itmuni", "4", str(folder / f"{case}.csv"),
                 str(folder / f"{case}.hyd")])
        (folder / f"{case}.csv").unlink()
    return folder


def make_realdata(folder):
    """The real-data golden run's inputs in `folder`, on the model's own files."""
    folder = pathlib.Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    for leaf in ("run.par", "points.txt"):
        shutil.copy(REAL_GOLDEN / leaf, folder / leaf)
    for run in ("ref", "pump"):
        shutil.copy(REALDATA / "mf2005" / f"{run}-double-framed.hmod", folder / f"{run}.hmod")
    return folder


def absolute_par(folder, par="demo.par"):
    """A copy of the parameter file with every file it names made absolute, so
    that the run does not depend on the working directory; its path."""
    folder = pathlib.Path(folder)
    lines = (folder / par).read_text().splitlines()
    out = []
    for line in lines:
        name = line.strip()
        if (name.endswith((".txt", ".hyd", ".hmod", ".htm", ".trm"))
                and " " not in name and not name.startswith("/")):
            line = str(folder / name)
        out.append(line)
    target = folder / ("abs-" + par)
    target.write_text("\n".join(out) + "\n")
    return target


@pytest.fixture(scope="session")
def demo_inputs(tmp_path_factory):
    """A folder holding the demo's inputs, made once; copy it before a run."""
    return make_demo(tmp_path_factory.mktemp("demo-inputs"))


@pytest.fixture
def in_folder(tmp_path, monkeypatch):
    """Runs the test in a scratch folder of its own."""
    monkeypatch.chdir(tmp_path)
    return tmp_path
