# examples/demo/hydrographs.awk - the demo's simulated stream flows as CSV.
#
# Usage: awk -v case=NAME -f hydrographs.awk > NAME.csv
# NAME is one of reference, upland, valley, mound, lining.
#
# Writes one hydrograph table for `quelbrook-hyd from-csv`: a header
# "time,<label>,..." and one line per model step from 1940 to 1979, two steps
# a month (the 15th and the month's end), time in days since the start of
# 1940 and flows in cubic feet per day. A first line at time 0 starts the
# first step. The flows are a seasonal snowmelt pattern with wet and dry
# years and a deterministic noise (one Park-Miller stream, drawn in the
# same order for every case); the impact cases change some series by a number of cubic feet
# per second from a first year on, growing to full strength over a ramp of
# years, and the mainstem gages carry what the tributaries above them lose.
# The noise comes from exact integer arithmetic, so it is the same in every
# awk.

# The next number of one Park-Miller stream, in (0, 1). The products stay
# below 2^53, so they are exact in every awk.
function uniform() {
  RNG = (RNG * 16807) % 2147483647
  return RNG / 2147483647
}

function leap(y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0 }

function add_series(label, kind, pos, cfs) {
  ns++
  LABEL[ns] = label; KIND[ns] = kind; POS[ns] = pos; CFS[ns] = cfs
}

# An impact: series `label` changes by `cfs` cubic feet per second in case
# `c`, beginning in year y0 and growing linearly to full strength over `ramp` years.
function add_change(c, label, cfs, y0, ramp) {
  nc++
  CCASE[nc] = c; CLABEL[nc] = label; CCFS[nc] = cfs; CY0[nc] = y0; CRAMP[nc] = ramp
}

function change_of(s, y,   k, f, total) {
  total = 0
  for (k = 1; k <= nc; k++) {
    if (CCASE[k] != case || CLABEL[k] != LABEL[s] || y < CY0[k]) continue
    f = (y - CY0[k] + 1) / CRAMP[k]
    if (f > 1) f = 1
    total += CCFS[k] * f
  }
  return total
}

BEGIN {
  if (case !~ /^(reference|upland|valley|mound|lining)$/) {
    print "hydrographs.awk: case must be reference, upland, valley, mound or lining" > "/dev/stderr"
    exit 2
  }
  # Series from upstream to downstream: M mainstem gage, T tributary, D diversion.
  add_series("MS KELLER", "M", 1, 420)
  add_series("DRY FORK", "T", 2, 6)
  add_series("SAND CR", "T", 3, 38)
  add_series("MS BELOW DAM", "M", 4, 455)
  add_series("WILLOW CR", "T", 5, 22)
  add_series("NORTH CANAL DIV", "D", 6, 95)
  add_series("CANAL RETURN", "T", 7, 18)
  add_series("MS FERRIS", "M", 8, 410)
  add_series("BEAVER CR", "T", 9, 31)
  add_series("RED DRAW", "T", 10, 4)
  add_series("MS HOLLIS", "M", 11, 450)
  add_series("COTTONWOOD CR", "T", 12, 27)
  add_series("LOST CR", "T", 13, 9)
  add_series("MS STATELINE", "M", 14, 490)
  add_series("ELM CR", "T", 15, 14)
  add_series("SPRING CR", "T", 16, 11)
  add_series("MUD CR", "T", 17, 7)
  add_series("MS MARLOW", "M", 18, 520)
  add_series("FRENCHMAN CR", "T", 19, 24)
  add_series("HORSE CR", "T", 20, 16)
  add_series("SOUTH CANAL DIV", "D", 21, 70)
  add_series("MS ARDIS", "M", 22, 470)
  add_series("ROCK CR", "T", 23, 12)
  add_series("BIJOU CR", "T", 24, 19)
  add_series("MS OUTLET", "M", 25, 500)
  add_series("CITY INTAKE", "D", 26, 12)

  add_change("upland", "SAND CR", -9.5, 1952, 15)
  add_change("upland", "WILLOW CR", -4.0, 1955, 12)
  add_change("upland", "DRY FORK", -1.2, 1958, 10)
  add_change("valley", "ELM CR", -5.5, 1960, 10)
  add_change("valley", "SPRING CR", -3.2, 1962, 10)
  add_change("valley", "MUD CR", -2.4, 1964, 8)
  add_change("valley", "COTTONWOOD CR", -1.5, 1966, 6)
  add_change("mound", "FRENCHMAN CR", 4.2, 1950, 20)
  add_change("mound", "HORSE CR", 2.6, 1953, 20)
  add_change("lining", "CANAL RETURN", -6.0, 1965, 5)
  add_change("lining", "NORTH CANAL DIV", -3.0, 1965, 5)

  split("31 28 31 30 31 30 31 31 30 31 30 31", MDAYS, " ")
  PI = 3.14159265358979
  RNG = 20260101                  # the same stream for every case
  CFD = 86400                     # cubic feet per day in one cubic foot per second

  printf "time"
  for (s = 1; s <= ns; s++) printf ",\"%s\"", LABEL[s]
  printf "\n"
  # The first line only starts the first step.
  printf "0"
  for (s = 1; s <= ns; s++) printf ",0"
  printf "\n"

  t = 0
  step = 0
  for (y = 1940; y <= 1979; y++) {
    wet = 1 + 0.28 * sin(2 * PI * (y - 1940) / 11) + 0.3 * (uniform() - 0.5)
    for (m = 1; m <= 12; m++) {
      days = MDAYS[m] + (m == 2 && leap(y))
      for (half = 1; half <= 2; half++) {
        t += half == 1 ? 15 : days - 15
        step++
        # Snowmelt in May and June, low flow in winter.
        season = 0.45 + 1.35 * exp(-((m + 0.5 * half - 6.0) ^ 2) / 1.8)
        irrigating = m >= 4 && m <= 9
        lost = 0                  # cfs the tributaries above this point lose
        printf "%d", t
        for (s = 1; s <= ns; s++) {
          noise = 0.85 + 0.3 * uniform()
          if (KIND[s] == "D") {
            q = irrigating ? CFS[s] * (0.6 + 0.5 * season) * noise : 0
            d = irrigating ? change_of(s, y) : 0
          } else {
            q = CFS[s] * season * wet * noise
            d = change_of(s, y)
          }
          if (q + d < 0) d = -q
          if (KIND[s] == "T") lost += d
          if (KIND[s] == "D") lost -= d
          if (KIND[s] == "M") d += 0.9 * lost
          printf ",%.2f", (q + d) * CFD
        }
        printf "\n"
      }
    }
  }
}
