#!/usr/bin/env python3
"""Checks the structure of a chart page.

    check_chart.py CHART.html POINTS LINES YEARS [NAMES]

The page must parse as well-formed XML, hold no script and fetch nothing
(no src, no href outside the page), and hold POINTS panels, one per
accounting point in order, each with LINES lines (polylines of a case) of
YEARS markers each. NAMES, when given, is a UTF-8 file of the points' names
as the panels' titles must show them, one a line. Prints what is wrong and exits 1, or 0.
Python 3 standard library only.
"""
import sys
import xml.etree.ElementTree as ET


def main():
    path, points, lines, years = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    names = []
    if len(sys.argv) > 5:
        with open(sys.argv[5], encoding="utf-8") as f:
            names = f.read().split("\n")
    problems = []
    try:
        root = ET.parse(path).getroot()
    except ET.ParseError as e:
        print("%s: not well-formed: %s" % (path, e))
        return 1
    for el in root.iter():
        if el.tag == "script":
            problems.append("a script element")
        for attr in ("src", "href", "{http://www.w3.org/1999/xlink}href"):
            if attr in el.attrib and not el.attrib[attr].startswith("#"):
                problems.append("%s fetches %s" % (el.tag, el.attrib[attr]))
    panels = [el for el in root.iter("svg") if el.get("class") == "panel"]
    if len(panels) != points:
        problems.append("%d panels, expected %d" % (len(panels), points))
    for k, panel in enumerate(panels, 1):
        if panel.get("id") != "point-%d" % k:
            problems.append("panel %d has id %r" % (k, panel.get("id")))
        title = panel.find("title")
        if title is None or not (title.text or "").startswith("Accounting point %d: " % k):
            problems.append("panel %d has no title naming its point" % k)
        elif names and title.text != "Accounting point %d: %s" % (k, names[k - 1]):
            problems.append("panel %d is titled %r" % (k, title.text))
        polylines = [el for el in panel.iter("polyline") if el.get("class") == "line"]
        if len(polylines) != lines:
            problems.append("panel %d has %d lines, expected %d" % (k, len(polylines), lines))
        for line in polylines:
            markers = line.get("points", "").split()
            if len(markers) != years:
                problems.append("panel %d, case %s: %d markers, expected %d"
                                % (k, line.get("data-case"), len(markers), years))
            for m in markers:
                x, y = (float(c) for c in m.split(","))
                if not (0 <= x <= float(panel.get("width")) and 0 <= y <= float(panel.get("height"))):
                    problems.append("panel %d: marker %s outside the panel" % (k, m))
                    break
    for p in problems[:20]:
        print("%s: %s" % (path, p))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
