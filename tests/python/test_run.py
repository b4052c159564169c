"""quelbrook.run against the command: the same files byte for byte, the same
console and status; volumes and table() equal to the --table CSV of the same
run; stops raised with the command's status, leaving every output as the
command leaves it; runs in threads as one after the other."""

import csv
import io
import math
import shutil
import sys
import threading

import numpy as np
import pandas as pd
import pytest

import quelbrook
from conftest import (QUELBROOK, REAL_GOLDEN, absolute_par, command, make_realdata, tree)

OPTIONS = {"table": "t.csv", "chart": "c.html"}


def command_run(folder, par, table=None, chart=None):
    args = [QUELBROOK]
    if table:
        args += ["--table", table]
    if chart:
        args += ["--chart", chart]
    return command(args + [par], cwd=folder, check=False)


def module_run(folder, par, monkeypatch, **options):
    monkeypatch.chdir(folder)
    return quelbrook.run(par, **options)


def both_ways(inputs, scratch, par, monkeypatch, **options):
    """The run by the command and then by the module, each in the same
    folder (so that every path in their messages is the same) freshly
    filled with `inputs`: the command's outcome and files, the module's
    result or RunStopped and files."""
    folder = scratch / "run"

    def fresh():
        shutil.rmtree(folder, ignore_errors=True)
        shutil.copytree(inputs, folder)

    fresh()
    done = command_run(folder, par, **options)
    command_files = tree(folder)
    fresh()
    try:
        outcome = module_run(folder, par, monkeypatch, **options)
    except quelbrook.RunStopped as e:
        outcome = e
    return done, command_files, outcome, tree(folder)


def same_number(a, b):
    return a == b or (math.isnan(a) and math.isnan(b))


def check_against_table(result, table_bytes):
    """volumes and table() are the CSV table's numbers, to the bit."""
    rows = list(csv.DictReader(io.StringIO(table_bytes.decode(), newline="")))
    assert len(rows) == len(result.cases) * (len(result.points) + 2) * len(result.years)
    for row in rows:
        if row["point"].isdigit():
            c = result.cases.index(int(row["case"]))
            y = result.years.index(int(row["year"]))
            p = int(row["point"]) - 1
            assert same_number(result.volumes[c, y, p], float(row["volume_af"]))
            assert result.points[p] == row["point_name"]
            assert result.mainstem[p] == (row["mainstem"] == "1")
    frame = result.table()
    expected = pd.read_csv(io.BytesIO(table_bytes), float_precision="round_trip",
                           keep_default_na=False,
                           na_values={"mainstem": [""], "impact_af": ["", "nan", "-nan"],
                                      "volume_af": ["nan", "-nan"]},
                           dtype={"point": str, "case_title": str, "point_name": str,
                                  "direction": np.float64})
    pd.testing.assert_frame_equal(frame, expected, check_exact=True)
    assert tuple(frame.columns) == quelbrook.TABLE_COLUMNS


def test_the_demo_run_is_the_commands(demo_inputs, tmp_path, monkeypatch):
    done, command_files, result, module_files = both_ways(demo_inputs, tmp_path, "demo.par",
                                                          monkeypatch, **OPTIONS)
    assert done.returncode == 0 and isinstance(result, quelbrook.RunResult)
    assert module_files == command_files
    assert result.console.encode() == done.stdout
    assert result.explanation.encode() == done.stderr
    assert result.cases == [1, 2, 4, 5, 6] and result.years == list(range(1950, 1980))
    assert result.volumes.shape == (5, 30, 25) and result.volumes.dtype == np.float64
    assert result.case_titles[0] == "Reference run" and result.directions[3] == -1.0
    check_against_table(result, command_files["t.csv"])


def test_a_real_data_run_is_the_commands(tmp_path, monkeypatch):
    inputs = make_realdata(tmp_path / "inputs")
    done, command_files, result, module_files = both_ways(inputs, tmp_path, "run.par",
                                                          monkeypatch, table="t.csv")
    assert done.returncode == 0 and module_files == command_files
    assert result.console.encode() == done.stdout
    expected_report = (REAL_GOLDEN.parent / "expected" / "files" / "report.htm").read_bytes()
    assert module_files["report.htm"] == expected_report
    assert result.volumes.shape == (2, 6, 6)
    check_against_table(result, command_files["t.csv"])


def test_table_without_pandas_is_a_list_of_the_csv_rows(demo_inputs, tmp_path, monkeypatch):
    folder = shutil.copytree(demo_inputs, tmp_path / "run")
    result = module_run(folder, "demo.par", monkeypatch, table="t.csv")
    monkeypatch.setitem(sys.modules, "pandas", None)
    rows = result.table()
    expected = list(csv.DictReader(io.StringIO((folder / "t.csv").read_text(), newline="")))
    assert len(rows) == len(expected)
    for got, want in zip(rows, expected):
        assert list(got) == list(quelbrook.TABLE_COLUMNS)
        for key, text in want.items():
            value = got[key]
            if text == "":
                assert value is None or value == "", key
            elif isinstance(value, float):
                assert same_number(value, float(text)), key
            else:
                assert str(value) == text, key


def stop_cases():
    """(name, how to spoil the demo's inputs, options, the status the command gives)."""
    def earlier_outputs(folder):
        for leaf in ("demo-report.htm", "reference.trm", "t.csv", "c.html"):
            (folder / leaf).write_text(f"earlier {leaf}\n")

    def cut_hydrograph(folder):
        earlier_outputs(folder)
        data = (folder / "mound.hyd").read_bytes()
        (folder / "mound.hyd").write_bytes(data[:len(data) // 2 + 3])

    def no_points(folder):
        earlier_outputs(folder)
        (folder / "points.txt").write_text("")

    def table_is_input(folder):
        earlier_outputs(folder)

    return [
        ("no parameter file", lambda folder: None, {"par": "missing.par"}, 2),
        ("a cut hydrograph file", cut_hydrograph, {}, 1),
        ("no accounting points", no_points, {}, 1),
        ("the table names an input", table_is_input, {"table": "points.txt"}, 1),
        ("the chart names the table", table_is_input, {"table": "t.csv", "chart": "t.csv"}, 1),
    ]


@pytest.mark.parametrize("name,spoil,options,status", stop_cases(),
                         ids=[c[0] for c in stop_cases()])
def test_a_stop_raises_with_the_commands_status_and_leaves_its_files(
        name, spoil, options, status, demo_inputs, tmp_path, monkeypatch):
    inputs = shutil.copytree(demo_inputs, tmp_path / "inputs")
    spoil(inputs)
    options = dict(options)
    par = options.pop("par", "demo.par")
    done, command_files, stopped, module_files = both_ways(inputs, tmp_path, par, monkeypatch,
                                                           **options)
    assert done.returncode == status, done.stderr
    assert isinstance(stopped, quelbrook.RunStopped)
    assert stopped.status == status
    assert stopped.console.encode() == done.stdout
    assert stopped.explanation.encode() == done.stderr
    assert stopped.explanation.strip().splitlines()[0] in str(stopped)
    assert module_files == command_files == tree(inputs), "no output put in place"


def test_two_runs_in_threads_give_what_they_give_one_after_the_other(demo_inputs, tmp_path):
    folders = {}
    for name in ("demo", "demo-stopped"):
        folders[name] = shutil.copytree(demo_inputs, tmp_path / name)
    folders["real"] = make_realdata(tmp_path / "real")
    data = folders["demo-stopped"] / "valley.hyd"
    data.write_bytes(data.read_bytes()[:5000])
    runs = {name: (absolute_par(folder, "run.par" if name == "real" else "demo.par"),
                   folder / "t.csv") for name, folder in folders.items()}

    def one(name):
        par, table = runs[name]
        try:
            r = quelbrook.run(par, table=table)
            return (r.console, r.explanation, r.volumes.tobytes(), table.read_bytes())
        except quelbrook.RunStopped as e:
            return (e.status, e.console, e.explanation)

    alone = {name: one(name) for name in runs}
    assert isinstance(alone["demo-stopped"][0], int) and alone["demo-stopped"][0] == 2
    for _ in range(3):
        got = {}
        threads = [threading.Thread(target=lambda n=n: got.__setitem__(n, one(n)))
                   for n in list(runs) * 2]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        assert got == alone


def test_nan_in_a_run_reaches_volumes_and_table_as_the_csv_has_it(demo_inputs, tmp_path,
                                                                   monkeypatch):
    folder = shutil.copytree(demo_inputs, tmp_path / "run")
    h = quelbrook.read_hydrograph(folder / "upland.hyd")
    values = h.values.copy()
    values[300, 1] = math.nan
    quelbrook.write_hydrograph(folder / "upland.hyd", h.labels, h.times, values, h.itmuni)
    result = module_run(folder, "demo.par", monkeypatch, table="t.csv")
    assert np.isnan(result.volumes[1]).any() and not np.isnan(result.volumes[0]).any()
    check_against_table(result, (folder / "t.csv").read_bytes())
