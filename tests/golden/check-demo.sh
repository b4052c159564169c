#!/usr/bin/env bash
# tests/golden/check-demo.sh - the bundled demo runs and writes its report.
#
# Usage: check-demo.sh QUELBROOK QUELBROOK_HYD OUTPUT_DIR [EMULATOR...]
#
# Runs examples/demo/run-demo.sh with the given programs (no build of its
# own) and checks what a reader of the demo relies on: exit status 0, the
# printed report path, five tables (the "null" case left out), the trailing
# block of points 24 and 25, the five term files of 7 heading lines and
# 30 year lines each, the CSV table's rows (5 cases, 25 points and the two
# totals, 30 years) and the chart's structure (25 panels of 5 lines of 30
# markers, checked by tests/report/check_chart.py). Programs of another
# system run through EMULATOR.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
out=$3
rm -rf "$out"
log=$(QB_DEMO_QUELBROOK=$1 QB_DEMO_HYD=$2 QB_DEMO_EMULATOR="${*:4}" \
  bash "$root/examples/demo/run-demo.sh" "$out")
report=$(cd "$out" && pwd)/demo-report.htm

failed=0
fail() {
  echo "FAIL: $*"
  failed=1
}
cr=$'\r'
grep -qxF "Report:     $report" <<<"$log" || fail "the report path is not printed"
[ "$(grep -c "^<table border>$cr\$" "$report")" -eq 5 ] || fail "not five tables"
if grep -q "Impact of Kansas Pumping" "$report"; then fail "the null case has a table"; fi
grep -qxF "<th>City Intake</th></tr>$cr" "$report" || fail "the trailing block does not close the head row"
tail -c 18 "$report" | cmp -s - <(printf '</body>\r\n</html>\r\n') ||
  fail "the report does not end with the foot"
for c in reference upland valley mound lining; do
  [ "$(wc -l <"$out/$c.trm")" -eq 37 ] || fail "$c.trm does not hold 37 lines"
done
grep -qxF "Table:      $(dirname "$report")/demo-table.csv" <<<"$log" || fail "the table path is not printed"
[ "$(wc -l <"$out/demo-table.csv")" -eq $((1 + 5 * 27 * 30)) ] || fail "the table does not hold 4051 lines"
python3 "$root/tests/report/check_chart.py" "$out/demo-chart.html" 25 5 30 || fail "the chart's structure"
if [ "$failed" -ne 0 ]; then
  echo "$log"
  exit 1
fi
echo "PASS: the demo runs; report $report"
