"""quelbrook from Python: the hydrograph files and the annual water accounting.

The readers, the writer and the accounting are those of the quelbrook and
quelbrook-hyd commands (the native part, quelbrook._quelbrook); this package
checks the arguments and gives the results their Python shape: numpy arrays,
and pandas DataFrames where pandas is installed. See docs/python.md.
"""

import collections.abc
import numbers
import os

import numpy as np

from quelbrook._errors import FileError, RunStopped
from quelbrook import _quelbrook

__all__ = [
    "FileError",
    "Hydrograph",
    "Layout",
    "RunResult",
    "RunStopped",
    "TABLE_COLUMNS",
    "from_obs",
    "read_hydrograph",
    "run",
    "write_hydrograph",
]

LABEL_BYTES = 20
ITMUNI_DEFAULT = 4
#: The columns of the run's CSV table (--table), in its order.
TABLE_COLUMNS = ("case", "case_title", "direction", "point", "point_name", "mainstem", "year",
                 "volume_af", "impact_af")
_INT32 = (-(2**31), 2**31 - 1)


class Layout(collections.namedtuple("Layout", "framed value_bytes count_negative",
                                    defaults=(True, 8, False))):
    """How a hydrograph file stores its fields: framed records (or fields back
    to back), 8-byte or 4-byte reals, the series count written as -N."""

    __slots__ = ()


DEFAULT_LAYOUT = Layout()


class Hydrograph:
    """A whole hydrograph file: ``labels`` (one per series), ``times`` (one
    per step record), ``values`` (steps x series; 4-byte values widened
    exactly), ``itmuni`` (the time-unit code), ``layout`` and ``lead`` (the
    directory's leading field as a 4-byte integer)."""

    __slots__ = ("labels", "times", "values", "itmuni", "layout", "lead")

    def __init__(self, labels, times, values, itmuni, layout, lead=0):
        self.labels = labels
        self.times = times
        self.values = values
        self.itmuni = itmuni
        self.layout = layout
        self.lead = lead

    def to_frame(self):
        """The values as a pandas DataFrame indexed by time, one column per label."""
        import pandas as pd

        return pd.DataFrame(self.values, index=pd.Index(self.times, name="time"),
                            columns=list(self.labels))

    def __repr__(self):
        return (f"Hydrograph({len(self.labels)} series, {len(self.times)} steps, "
                f"itmuni={self.itmuni}, layout={self.layout!r})")


class RunResult:
    """A run that came to its normal end.

    ``volumes[c, y, p]`` is the annual volume in acre-feet of case
    ``cases[c]`` in year ``years[y]`` at accounting point ``points[p]``;
    ``table()`` gives the rows of the CSV table (--table) of the same run.
    """

    __slots__ = ("status", "console", "explanation", "cases", "case_titles", "directions",
                 "points", "mainstem", "years", "volumes", "_rows")

    def __init__(self, status, console, explanation, results):
        self.status = status
        self.console = console
        self.explanation = explanation
        self.cases = list(results["cases"])
        self.case_titles = list(results["case_titles"])
        self.directions = list(results["directions"])
        self.points = list(results["points"])
        self.mainstem = list(results["mainstem"])
        self.years = list(results["years"])
        self.volumes = results["volumes"]
        self._rows = results["table"]

    def table(self):
        """The rows of the CSV table: a pandas DataFrame with the columns
        TABLE_COLUMNS where pandas is installed (mainstem and impact_af NaN
        where the CSV field is empty), else a list of dicts (None there)."""
        try:
            import pandas as pd
        except ImportError:
            return [dict(zip(TABLE_COLUMNS, row)) for row in self._rows]
        columns = list(zip(*self._rows)) if self._rows else [()] * len(TABLE_COLUMNS)
        kinds = (np.int64, object, np.float64, object, object, np.float64, np.int64, np.float64,
                 np.float64)
        data = {}
        for name, column, kind in zip(TABLE_COLUMNS, columns, kinds):
            if kind is np.float64:
                column = [np.nan if v is None else v for v in column]
            data[name] = np.array(column, dtype=kind)
        return pd.DataFrame(data)

    def __repr__(self):
        return (f"RunResult(cases={self.cases}, {len(self.points)} points, "
                f"years {self.years[0] if self.years else ''}-"
                f"{self.years[-1] if self.years else ''})")


def _path(value, what):
    """`value` (str, bytes or os.PathLike) as the bytes the library takes."""
    try:
        raw = os.fsencode(value)
    except TypeError:
        raise TypeError(f"{what} must be a str, bytes or os.PathLike path, "
                        f"not {type(value).__name__}") from None
    if not raw:
        raise ValueError(f"{what} is empty")
    if b"\0" in raw:
        raise ValueError(f"{what} holds a NUL character")
    return raw


def _int32(value, what):
    if isinstance(value, bool) or not isinstance(value, numbers.Integral):
        raise TypeError(f"{what} must be an int, not {type(value).__name__}")
    value = int(value)
    if not _INT32[0] <= value <= _INT32[1]:
        raise ValueError(f"{what} is {value}; a 4-byte integer is needed")
    return value


def _label_bytes(text, what):
    if isinstance(text, str):
        raw = text.encode("utf-8", "surrogateescape")
    elif isinstance(text, bytes):
        raw = text
    else:
        raise TypeError(f"{what} must be a str, not {type(text).__name__}")
    return raw


def _hydrograph(parts):
    labels, times, values, itmuni, layout, lead = parts
    return Hydrograph(labels, times, values, itmuni, Layout(*layout), lead)


def read_hydrograph(path):
    """Reads the whole hydrograph file at `path`, in whatever layout it has.

    Raises FileError when the file cannot be read as a hydrograph file."""
    return _hydrograph(_quelbrook.read_hydrograph(_path(path, "path")))


def _layout_of(layout):
    if layout is None:
        return DEFAULT_LAYOUT
    if isinstance(layout, collections.abc.Mapping):
        layout = Layout(**layout)
    elif not isinstance(layout, Layout):
        try:
            layout = Layout(*layout)
        except TypeError:
            raise TypeError("layout must be a quelbrook.Layout, a mapping or a tuple "
                            "(framed, value_bytes, count_negative)") from None
    if layout.value_bytes not in (4, 8) or isinstance(layout.value_bytes, bool):
        raise ValueError(f"layout.value_bytes is {layout.value_bytes!r}, not 8 or 4")
    return Layout(bool(layout.framed), int(layout.value_bytes), bool(layout.count_negative))


def write_hydrograph(path, labels, times, values, itmuni=ITMUNI_DEFAULT, layout=None, lead=0):
    """Writes a hydrograph file at `path` with the writer of quelbrook-hyd.

    `labels` are up to 20 characters each (blank-padded), `times` one per
    step, `values` steps x series; `layout` a Layout (default: framed, 8-byte
    values, positive count). The file is written under a temporary name and
    replaces an earlier file only when complete: on any failure the earlier
    file is as it was. Raises ValueError for a hydrograph that cannot be
    written, FileError when the file cannot be written."""
    raw_path = _path(path, "path")
    if isinstance(labels, (str, bytes)):
        raise TypeError("labels must be a sequence of str, not a single str")
    label_bytes = [_label_bytes(t, f"label {k + 1}") for k, t in enumerate(labels)]
    for k, raw in enumerate(label_bytes):
        if len(raw) > LABEL_BYTES:
            raise ValueError(f"label {k + 1} is {len(raw)} bytes long; a label has at most "
                             f"{LABEL_BYTES}")
    try:
        times = np.ascontiguousarray(times, dtype=np.float64)
        values = np.ascontiguousarray(values, dtype=np.float64)
    except (TypeError, ValueError) as e:
        raise TypeError(f"times and values must be numbers: {e}") from None
    if times.ndim != 1:
        raise ValueError(f"times must be one-dimensional, not of shape {times.shape}")
    series = len(label_bytes)
    if values.ndim == 1 and values.size == 0 and (series == 0 or times.size == 0):
        values = values.reshape(times.size, series)
    if values.ndim != 2 or values.shape != (times.size, series):
        raise ValueError(f"values must be steps x series, ({times.size}, {series}), "
                         f"not of shape {values.shape}")
    lay = _layout_of(layout)
    failure = _quelbrook.write_hydrograph(raw_path, label_bytes, times, values,
                                          _int32(itmuni, "itmuni"), lay.framed, lay.value_bytes,
                                          lay.count_negative, _int32(lead, "lead"))
    if failure is None:
        return
    kind, message, status = failure
    if kind == "value":
        raise ValueError(message)
    raise FileError(message, os.fsdecode(raw_path), "", message, status)


def from_obs(path, labels=None, itmuni=ITMUNI_DEFAULT):
    """Reads the model's observation output at `path` (CSV or binary) as the
    hydrograph quelbrook-hyd from-obs makes of it, without writing a file.

    `labels` maps observation names (letter case ignored) to series labels,
    as --label NAME=LABEL does; the others keep their names, cut to 20
    characters. Raises FileError for a file that cannot be read, ValueError
    for labels that do not fit the observations."""
    raw_path = _path(path, "path")
    if labels is None:
        pairs = []
    elif isinstance(labels, collections.abc.Mapping):
        pairs = list(labels.items())
    elif isinstance(labels, (str, bytes)):
        raise TypeError("labels must be a mapping of NAME to LABEL")
    else:
        try:
            pairs = [(name, label) for name, label in labels]
        except (TypeError, ValueError):
            raise TypeError("labels must be a mapping of NAME to LABEL") from None
    renames = [(_label_bytes(name, "an observation name"), _label_bytes(label, "a label"))
               for name, label in pairs]
    return _hydrograph(_quelbrook.from_obs(raw_path, renames, _int32(itmuni, "itmuni")))


def run(parfile, table=None, chart=None):
    """Makes the quelbrook run of the parameter file `parfile`, as the command
    ``quelbrook [--table TABLE] [--chart CHART] PARFILE`` does in the working
    directory: the same files, byte for byte, the same exit status.

    Returns a RunResult at the run's normal end; raises RunStopped for any
    other end (the run then puts none of its outputs in place)."""
    args = [b"quelbrook"]
    if table is not None:
        args += [b"--table", _path(table, "table")]
    if chart is not None:
        args += [b"--chart", _path(chart, "chart")]
    args += [b"--", _path(parfile, "parfile")]
    status, console, explanation, results = _quelbrook.run(args)
    if results is None or status != 0:
        raise RunStopped(status, console, explanation)
    return RunResult(status, console, explanation, results)
