"""The readers and the writer of the module against quelbrook-hyd: every
real layout read to the values to-csv gives, observation output as from-obs
makes it, files written by write_hydrograph byte for byte those of the
model, all or nothing, and the failures told in parts."""

import os
import pathlib
import resource

import numpy as np
import pytest

import quelbrook
from conftest import HYD, REAL_FILES, REALDATA, command, tree


def parse_to_csv(text):
    """What `quelbrook-hyd to-csv` shows of a file: its comments (layout,
    itmuni, lead), its labels and its numbers, each read back as the real of
    the file's size that it stands for."""
    comments = {}
    lines = text.decode().splitlines()
    while lines[0].startswith("#"):
        key, _, value = lines.pop(0)[1:].strip().partition(" ")
        comments[key] = value
    labels = lines.pop(0).split(",")[1:]
    real = np.float32 if comments.get("values") == "4" else np.float64
    rows = [[np.float64(real(f)) for f in line.split(",")] for line in lines if line]
    numbers = np.array(rows, dtype=np.float64).reshape(len(rows), len(labels) + 1)
    return comments, labels, numbers[:, 0], numbers[:, 1:]


def same_bits(a, b):
    return a.shape == b.shape and np.array_equal(a.view(np.uint64), b.view(np.uint64))


@pytest.mark.parametrize("path", REAL_FILES, ids=lambda p: p.name)
def test_every_real_layout_reads_as_to_csv_shows_it(path):
    h = quelbrook.read_hydrograph(path)
    comments, labels, times, values = parse_to_csv(command([HYD, "to-csv", str(path)]).stdout)
    assert h.labels == labels
    assert same_bits(h.times, times) and same_bits(h.values, values)
    assert h.values.shape == (len(h.times), len(h.labels)) == (146, 13)
    assert h.itmuni == int(comments["itmuni"])
    assert h.layout == quelbrook.Layout(framed=comments.get("layout") != "unframed",
                                        value_bytes=int(comments.get("values", "8")),
                                        count_negative="count" in comments)
    assert h.lead == int.from_bytes(b"TIME", "little")
    frame = h.to_frame()
    assert list(frame.columns) == labels and frame.index.name == "time"
    assert same_bits(frame.to_numpy(), values) and same_bits(frame.index.to_numpy(), times)


@pytest.mark.parametrize("path", REAL_FILES, ids=lambda p: p.name)
def test_write_hydrograph_gives_back_the_models_own_file(path, tmp_path):
    h = quelbrook.read_hydrograph(path)
    out = tmp_path / "out.hmod"
    quelbrook.write_hydrograph(out, h.labels, h.times, h.values, h.itmuni, h.layout, lead=h.lead)
    assert out.read_bytes() == path.read_bytes()
    # Into every other layout and back: the same values (4-byte files hold
    # values 4-byte reals can hold, so nothing is lost on the way).
    for layout in ({"framed": False, "value_bytes": 8, "count_negative": True},
                   (True, 4, False), quelbrook.Layout(False, 4)):
        quelbrook.write_hydrograph(out, h.labels, h.times, h.values, h.itmuni, layout)
        back = quelbrook.read_hydrograph(out)
        assert back.layout == quelbrook._layout_of(layout)
        if back.layout.value_bytes == 4 and h.layout.value_bytes == 8:
            assert np.array_equal(back.values, h.values.astype(np.float32).astype(np.float64))
        else:
            assert same_bits(back.values, h.values) and same_bits(back.times, h.times)
        assert back.labels == h.labels


@pytest.mark.parametrize("leaf", ["valley.sfr.obs.csv", "valley.sfr.obs.bsv"])
def test_from_obs_is_what_quelbrook_hyd_from_obs_writes(leaf, tmp_path):
    path = REALDATA / "mf6" / leaf
    renames = {"MAIN_STEM_DOWNSTREAM_FLOW_REACH_04": "MAIN_R04",
               "main_stem_downstream_flow_reach_05": "MAIN_R05",
               "MAIN_STEM_DOWNSTREAM_FLOW_REACH_08": "MAIN_R08"}
    for itmuni in (4, 1):
        h = quelbrook.from_obs(path, labels=renames, itmuni=itmuni)
        args = [HYD, "from-obs", str(path), str(tmp_path / "obs.hyd"), "--itmuni", str(itmuni)]
        for name, label in renames.items():
            args += ["--label", f"{name}={label}"]
        command(args)
        made = quelbrook.read_hydrograph(tmp_path / "obs.hyd")
        assert (h.labels, h.itmuni, h.layout) == (made.labels, made.itmuni, made.layout)
        assert same_bits(h.times, made.times) and same_bits(h.values, made.values)
        assert h.labels[1] == "MAIN_R04" and h.times[0] == 0.0
        quelbrook.write_hydrograph(tmp_path / "again.hyd", h.labels, h.times, h.values, h.itmuni)
        assert (tmp_path / "again.hyd").read_bytes() == (tmp_path / "obs.hyd").read_bytes()
    # Names cut to 20 characters that fall together are refused, as from-obs refuses them.
    with pytest.raises(ValueError, match="taken by more than one observation"):
        quelbrook.from_obs(path)


def test_a_failed_write_leaves_the_earlier_file_as_it_was(tmp_path):
    out = tmp_path / "kept.hyd"
    quelbrook.write_hydrograph(out, ["A"], [0.0, 1.0], [[0.0], [2.0]])
    before = tree(tmp_path)
    big_times = np.arange(20000, dtype=np.float64)
    big_values = np.ones((20000, 8))
    labels = [f"S{k}" for k in range(8)]
    # Past a file-size limit (Python ignores SIGXFSZ: the write fails).
    soft, hard = resource.getrlimit(resource.RLIMIT_FSIZE)
    resource.setrlimit(resource.RLIMIT_FSIZE, (64 * 1024, hard))
    try:
        with pytest.raises(quelbrook.FileError) as e:
            quelbrook.write_hydrograph(out, labels, big_times, big_values)
    finally:
        resource.setrlimit(resource.RLIMIT_FSIZE, (soft, hard))
    assert e.value.file == str(out) and str(out) in str(e.value)
    # Values that do not fit the layout, labels too long: refused before any byte.
    bad = [(["A" * 21], [0.0], [[1.0]], {}),
           (["A", "B"], [0.0], [[1.0]], {}),
           ([], [0.0], np.zeros((1, 0)), {"layout": (False, 8, False)}),
           (["A"], [0.0], [[1.0]], {"layout": (True, 8, True), "itmuni": 2**31})]
    for labels, times, values, extra in bad:
        with pytest.raises(ValueError):
            quelbrook.write_hydrograph(out, labels, times, values, **extra)
    with pytest.raises(quelbrook.FileError):
        quelbrook.write_hydrograph(tmp_path / "no-folder" / "x.hyd", ["A"], [0.0], [[1.0]])
    assert tree(tmp_path) == before, "the earlier file as it was, no temporary left"


def cut(data, size):
    return data[:size]


@pytest.mark.parametrize("leaf,make,record", [
    ("missing.hyd", None, ""),
    ("text.hyd", lambda d: b"time,A\n0,1\n", "header"),
    ("short.hyd", lambda d: cut(d, 4), "header"),
    ("cut.hmod", lambda d: cut(d, len(d) - 7), "step record 146"),
    ("count.hmod", lambda d: d[:4] + (2**30).to_bytes(4, "little") + d[8:], "directory"),
])
def test_file_errors_name_the_file_the_record_and_what_was_expected(leaf, make, record, tmp_path):
    path = tmp_path / leaf
    if make is not None:
        path.write_bytes(make(REAL_FILES[0].read_bytes()))
    with pytest.raises(quelbrook.FileError) as e:
        quelbrook.read_hydrograph(path)
    err = e.value
    assert (err.file, err.record) == (str(path), record)
    assert err.expected and err.expected in str(err) and str(path) in str(err)
    assert err.status > 0 and isinstance(err, OSError)
    # The command's own words.
    done = command([HYD, "info", str(path)], check=False)
    assert done.returncode != 0 and str(err) in done.stderr.decode()


@pytest.mark.parametrize("content,record", [
    (b"", "line 1"),
    (b"time,A,B\n1,2,3\n2,x,3\n", "line 3"),
    (b"cont single    8" + b" " * 84 + (2**30).to_bytes(4, "little"), "names"),
    (b"cont triple    8" + b" " * 84, "text header"),
    (b"cont double    4" + b" " * 84 + (1).to_bytes(4, "little") + b"ABCD" + b"\0" * 12,
     "time record 1"),
])
def test_observation_file_errors_in_parts(content, record, tmp_path):
    path = tmp_path / "obs"
    path.write_bytes(content)
    with pytest.raises(quelbrook.FileError) as e:
        quelbrook.from_obs(path)
    assert (e.value.file, e.value.record) == (str(path), record)
    assert e.value.expected in str(e.value)
    done = command([HYD, "from-obs", str(path), str(tmp_path / "o.hyd")], check=False)
    assert done.returncode != 0 and str(e.value) in done.stderr.decode()


def test_bad_arguments_raise_type_or_value_errors(tmp_path):
    good = REAL_FILES[0]
    cases = [
        (TypeError, quelbrook.read_hydrograph, (3,), {}),
        (ValueError, quelbrook.read_hydrograph, ("a\0b",), {}),
        (ValueError, quelbrook.read_hydrograph, ("",), {}),
        (TypeError, quelbrook.write_hydrograph, (tmp_path / "x", "AB", [0.0], [[1.0]]), {}),
        (TypeError, quelbrook.write_hydrograph, (tmp_path / "x", [1], [0.0], [[1.0]]), {}),
        (TypeError, quelbrook.write_hydrograph, (tmp_path / "x", ["A"], ["t"], [[1.0]]), {}),
        (ValueError, quelbrook.write_hydrograph, (tmp_path / "x", ["A"], [0.0], [1.0, 2.0]), {}),
        (ValueError, quelbrook.write_hydrograph, (tmp_path / "x", ["A"], [[0.0]], [[1.0]]), {}),
        (ValueError, quelbrook.write_hydrograph, (tmp_path / "x", ["A"], [0.0], [[1.0]]),
         {"layout": (True, 5, False)}),
        (TypeError, quelbrook.write_hydrograph, (tmp_path / "x", ["A"], [0.0], [[1.0]]),
         {"itmuni": 4.0}),
        (TypeError, quelbrook.write_hydrograph, (tmp_path / "x", ["A"], [0.0], [[1.0]]),
         {"layout": 3}),
        (TypeError, quelbrook.from_obs, (good,), {"labels": "A=B"}),
        (ValueError, quelbrook.from_obs, (REALDATA / "mf6" / "valley.sfr.obs.csv",),
         {"labels": {"NO_SUCH": "X"}}),
        (ValueError, quelbrook.from_obs, (REALDATA / "mf6" / "valley.sfr.obs.csv",),
         {"itmuni": -2**40}),
        (TypeError, quelbrook.run, (None,), {}),
        (ValueError, quelbrook.run, ("run.par",), {"table": "t\0.csv"}),
    ]
    for kind, function, args, kwargs in cases:
        with pytest.raises(kind):
            function(*args, **kwargs)
    assert not (tmp_path / "x").exists()
