"""The worked example of docs/python.md, run as it stands on the demo, so that
the page cannot go out of step with the module."""

import pathlib
import re

from conftest import SOURCE, make_demo


def test_the_docs_example_runs_on_the_demo(tmp_path, monkeypatch, capsys):
    page = (SOURCE / "docs" / "python.md").read_text()
    blocks = re.findall(r"```python\n(.*?)```", page, re.S)
    assert len(blocks) >= 3
    folder = make_demo(tmp_path / "demo")
    monkeypatch.chdir(folder)
    namespace = {}
    for block in blocks:
        exec(compile(block, "docs/python.md", "exec"), namespace)
    png = pathlib.Path("impacts.png").read_bytes()
    assert png.startswith(b"\x89PNG") and len(png) > 10000
    assert pathlib.Path("demo-table.csv").exists() and pathlib.Path("demo-report.htm").exists()
    shown = capsys.readouterr().out
    assert "status 2" in shown and "demo.par header" in shown
