//===- bench/floor.c - The least a run of the benchmark case must do ------===//
//
// floor [--unframed] [--check TABLE.csv] DIR PASSED_YEARS REPORT_BYTES
//
// does, as plainly as C allows, what a run of quelbrook over the benchmark
// case cannot do without: it reads the gage ids of DIR/points.txt, matches
// them against the directory of each of the six files DIR/case1.hyd to
// case6.hyd (framed, or unframed with --unframed; 8-byte values), visits
// every passed-over step record (1 + 24 x PASSED_YEARS of them) for its
// lengths and time, sums the accounting years' step records into the points'
// volumes, and then puts a report of REPORT_BYTES bytes in place durably, as
// the program must put its report: a temporary file in DIR, written, synced,
// renamed to DIR/floor.htm, and DIR synced. With REPORT_BYTES 0 no report is
// written. Its time is the floor the benchmark holds a run's time against.
//
// The volumes are formed with the very operations, in the very order, that
// the accounting uses, so they are its volumes bit for bit: FACT is the step's
// length over 43560, rounded to a double; each series' yearly sum starts at 0
// and adds FACT * Q step by step, the product rounded before the sum; a
// point's volume starts at 0 and adds (or subtracts) the sums of its gages'
// series in the order of its gage ids. The build lets the compiler neither
// fuse nor reorder them (-ffp-contract=off, no fast-math).
//
// Each file is mapped whole, read-only, at an address that is a multiple of
// 2 MiB, so that the kernel can map each large page-cache folio in one step;
// the pages behind the reading are given back every 2 MiB, so that the
// memory held does not grow with the file.
//
// With --check the volumes are compared with the volume_af column of the CSV
// table quelbrook writes with --table for the same case, each bit for bit,
// and the sum of all volumes (case by case, year by year, point by point, as
// readsfi_bench sums them) is printed as "%.17g". Exits with 1 on any failure
// or difference, naming it, and with 2 on a wrong command line.
//
#define _DEFAULT_SOURCE  // madvise and MADV_DONTNEED

#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

enum {
  NFILES = 6,           // hydrograph files: the reference case and five impacts
  MAXSERIES = 1000,     // series a file may hold
  NYEARS = 128,         // accounting years
  MAXPOINTS = 32,       // accounting points
  MAXGAGES = 8,         // gage ids of one point
  STEPS_PER_YEAR = 24,  // step records of a year
  LABEL_BYTES = 20,     // one series label
  FIRSTYEAR = 1972,     // first accounting year
  LINE_BYTES = 4096,    // longest line of points.txt or of the CSV table
};

static const double CUFT_PER_ACFT = 43560.0;      // cubic feet in one acre-foot
static const size_t GIVE_BACK = (size_t)2 << 20;  // pages behind are given back in these steps

// The terms of the points: one per gage id, point by point, in order.
struct term {
  int point;       // 0-based
  size_t series;   // 0-based
  int subtracted;  // the gage id begins with '-'
};

static struct term terms[MAXPOINTS * MAXGAGES];
static int nterm;
static char gage_labels[MAXPOINTS * MAXGAGES][LABEL_BYTES];
static int npoint;
static double volm[NFILES][NYEARS][MAXPOINTS];  // volume of each case, year and point
static double sums[MAXSERIES];
static size_t used[MAXSERIES];  // the series the terms use, each once, ascending
static size_t nused;

static int fail(const char* what, const char* name) {
  fprintf(stderr, "floor: %s: %s\n", name, what);
  return 1;
}

static int fail_errno(const char* what, const char* name) {
  fprintf(stderr, "floor: %s: %s: %s\n", name, what, strerror(errno));
  return 1;
}

static int32_t int_at(const unsigned char* p) {
  int32_t v;
  memcpy(&v, p, sizeof v);
  return v;
}

static double real_at(const unsigned char* p) {
  double v;
  memcpy(&v, p, sizeof v);
  return v;
}

// Reads the gage ids of DIR/points.txt: a name, then gage ids (a sign and a
// label) separated by blanks, one point a line.
static int read_points(const char* dir) {
  char path[LINE_BYTES];
  snprintf(path, sizeof path, "%s/points.txt", dir);
  FILE* f = fopen(path, "rb");
  if (f == NULL) return fail_errno("cannot open", path);
  char line[LINE_BYTES];
  npoint = 0;
  nterm = 0;
  while (fgets(line, sizeof line, f) != NULL) {
    if (npoint == MAXPOINTS) {
      fclose(f);
      return fail("too many points", path);
    }
    char* save = NULL;
    const char* word = strtok_r(line, " \r\n", &save);
    if (word == NULL) continue;
    int gages = 0;
    while ((word = strtok_r(NULL, " \r\n", &save)) != NULL) {
      const size_t n = strlen(word);
      if ((word[0] != '+' && word[0] != '-') || n < 2 || n - 1 > LABEL_BYTES || gages == MAXGAGES) {
        fclose(f);
        return fail("a gage id is not a sign and a label", path);
      }
      memset(gage_labels[nterm], ' ', LABEL_BYTES);
      memcpy(gage_labels[nterm], word + 1, n - 1);
      terms[nterm].point = npoint;
      terms[nterm].subtracted = word[0] == '-';
      ++nterm;
      ++gages;
    }
    ++npoint;
  }
  fclose(f);
  return 0;
}

// Matches every gage id against the labels (the highest series of its label)
// and lists the series used.
static int match_gages(const unsigned char* labels, size_t n, const char* name) {
  static unsigned char seen[MAXSERIES];
  memset(seen, 0, sizeof seen);
  for (int t = 0; t < nterm; ++t) {
    size_t match = n;
    for (size_t k = 0; k < n; ++k) {
      if (memcmp(labels + k * LABEL_BYTES, gage_labels[t], LABEL_BYTES) == 0) match = k;
    }
    if (match == n) return fail("a gage id matches no label", name);
    terms[t].series = match;
    seen[match] = 1;
  }
  nused = 0;
  for (size_t k = 0; k < n; ++k) {
    if (seen[k]) used[nused++] = k;
  }
  return 0;
}

// Maps `size` bytes of `fd` read-only at an address that is a multiple of
// GIVE_BACK. NULL on failure.
static const unsigned char* map_aligned(int fd, size_t size) {
  const size_t room = size + GIVE_BACK;
  unsigned char* area = mmap(NULL, room, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (area == MAP_FAILED) return NULL;
  const uintptr_t at = ((uintptr_t)area + GIVE_BACK - 1) & ~(uintptr_t)(GIVE_BACK - 1);
  unsigned char* start = area + (at - (uintptr_t)area);
  // The unused room on both sides is given back; the file's mapping replaces
  // the rest.
  if (start > area) munmap(area, (size_t)(start - area));
  const size_t after = room - (size_t)(start - area) - size;
  if (after > 0) munmap(start + size, after);
  void* file = mmap(start, size, PROT_READ, MAP_PRIVATE | MAP_FIXED, fd, 0);
  if (file == MAP_FAILED) {
    munmap(start, size);
    return NULL;
  }
  return file;
}

// Gives back the pages of the whole GIVE_BACK steps of the mapping `p` that
// lie behind offset `at` and were not given back yet (up to *given_back).
static void give_back(const unsigned char* p, size_t at, size_t* given_back) {
  const size_t behind = at & ~(GIVE_BACK - 1);
  if (behind > *given_back) {
    madvise((void*)(uintptr_t)(p + *given_back), behind - *given_back, MADV_DONTNEED);
    *given_back = behind;
  }
}

// Forms the volumes of case L (0-based) from its file.
static int read_case(const char* dir, int L, int unframed, int64_t nskip) {
  char name[LINE_BYTES];
  snprintf(name, sizeof name, "%s/case%d.hyd", dir, L + 1);
  const int fd = open(name, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail_errno("cannot open", name);
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return fail_errno("cannot stat", name);
  }
  const size_t size = (size_t)st.st_size;
  const unsigned char* p = size > 0 ? map_aligned(fd, size) : NULL;
  close(fd);
  if (p == NULL) return fail("cannot map", name);

  // Header and directory; the step records' size.
  int status = 0;
  size_t at = 0;
  int32_t count = 0;
  const unsigned char* labels = NULL;
  if (unframed) {
    if (size < 12 || memcmp(p + 8, "TIME", 4) != 0) status = fail("not an unframed file", name);
    count = status == 0 ? -int_at(p) : 0;
    labels = p + 12;
    at = 12;
  } else {
    if (size < 16 || int_at(p) != 8 || int_at(p + 12) != 8) status = fail("no header", name);
    count = status == 0 ? int_at(p + 4) : 0;
    labels = p + 24;
    at = 16;
  }
  const size_t n = count > 0 && count <= MAXSERIES ? (size_t)count : 0;
  if (status == 0 && n == 0) status = fail("a count of series out of bounds", name);
  const size_t directory = LABEL_BYTES * n + (unframed ? 0 : 4);
  const size_t fields = sizeof(double) * (1 + n);
  const size_t record = fields + (unframed ? 0 : 8);
  const size_t records = (size_t)nskip + (size_t)STEPS_PER_YEAR * NYEARS;
  if (status == 0 && !unframed) {
    if (size < at + directory + 8 || int_at(p + at) != (int32_t)directory ||
        int_at(p + at + 4 + directory) != (int32_t)directory) {
      status = fail("no directory record", name);
    }
    at += directory + 8;
  } else if (status == 0) {
    at += directory;
  }
  if (status == 0 && (size < at || (size - at) / record < records)) {
    status = fail("too few step records", name);
  }
  if (status == 0) status = match_gages(labels, n, name);
  if (status != 0) {
    munmap((void*)(uintptr_t)p, size);
    return status;
  }

  // The passed-over records: a framed file's are visited for their lengths,
  // an unframed file's passed over by position; the last one's time starts
  // the first year.
  const size_t lead = unframed ? 0 : 4;
  const int32_t length = (int32_t)fields;
  size_t given_back = 0;
  double T = 0.0;
  int bad = 0;
  if (unframed) {
    at += (size_t)(nskip - 1) * record;
  } else {
    for (int64_t r = 1; r < nskip; ++r, at += record) {
      bad |= int_at(p + at) != length || int_at(p + at + 4 + fields) != length;
      give_back(p, at, &given_back);
    }
  }
  bad |= !unframed && (int_at(p + at) != length || int_at(p + at + 4 + fields) != length);
  T = real_at(p + at + lead);
  at += record;

  for (int y = 0; y < NYEARS; ++y) {
    for (size_t u = 0; u < nused; ++u) sums[used[u]] = 0.0;
    for (int s = 0; s < STEPS_PER_YEAR; ++s, at += record) {
      const unsigned char* r = p + at;
      if (!unframed) bad |= int_at(r) != length || int_at(r + 4 + fields) != length;
      const double time = real_at(r + lead);
      const double FACT = (time - T) / CUFT_PER_ACFT;
      T = time;
      const unsigned char* q = r + lead + sizeof(double);
      for (size_t u = 0; u < nused; ++u) {
        const size_t k = used[u];
        sums[k] = sums[k] + FACT * real_at(q + k * sizeof(double));
      }
    }
    double* v = volm[L][y];
    for (int i = 0; i < npoint; ++i) v[i] = 0.0;
    for (int t = 0; t < nterm; ++t) {
      const struct term* e = &terms[t];
      if (e->subtracted) {
        v[e->point] = v[e->point] - sums[e->series];
      } else {
        v[e->point] = v[e->point] + sums[e->series];
      }
    }
    give_back(p, at, &given_back);
  }
  munmap((void*)(uintptr_t)p, size);
  return bad ? fail("a step record's lengths are not its fields'", name) : 0;
}

// Writes `bytes` bytes (blanks, the volumes' bytes first) to a temporary in
// `dir`, syncs it, renames it to DIR/floor.htm and syncs `dir`.
static int put_report(const char* dir, size_t bytes) {
  char temporary[LINE_BYTES];
  char target[LINE_BYTES];
  snprintf(temporary, sizeof temporary, "%s/floor.htm.%ld.tmp", dir, (long)getpid());
  snprintf(target, sizeof target, "%s/floor.htm", dir);
  char* text = malloc(bytes);
  if (text == NULL) return fail("no memory for the report", target);
  memset(text, ' ', bytes);
  memcpy(text, volm, bytes < sizeof volm ? bytes : sizeof volm);
  const int fd = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) {
    free(text);
    return fail_errno("cannot create", temporary);
  }
  size_t done = 0;
  while (done < bytes) {
    const ssize_t w = write(fd, text + done, bytes - done);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) break;
    done += (size_t)w;
  }
  free(text);
  int status = 0;
  if (done < bytes) status = fail_errno("cannot write", temporary);
  if (status == 0 && fsync(fd) != 0) status = fail_errno("cannot sync", temporary);
  if (close(fd) != 0 && status == 0) status = fail_errno("cannot close", temporary);
  if (status == 0 && rename(temporary, target) != 0)
    status = fail_errno("cannot rename", temporary);
  if (status != 0) {
    unlink(temporary);
    return status;
  }
  const int d = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d < 0) return fail_errno("cannot open", dir);
  status = fsync(d) == 0 ? 0 : fail_errno("cannot sync", dir);
  close(d);
  return status;
}

// The next field of a CSV line at *s (quoted or not), into `out`; *s moves
// past its comma.
static void next_field(const char** s, char* out, size_t room) {
  const char* c = *s;
  size_t n = 0;
  const int quoted = *c == '"';
  if (quoted) ++c;
  for (; *c != '\0'; ++c) {
    if (quoted && *c == '"') {
      if (c[1] != '"') {
        ++c;
        break;
      }
      ++c;
    } else if (!quoted && (*c == ',' || *c == '\r' || *c == '\n')) {
      break;
    }
    if (n + 1 < room) out[n++] = *c;
  }
  out[n] = '\0';
  if (*c == ',') ++c;
  *s = c;
}

// Compares the volumes with the volume_af column of quelbrook's CSV table and
// prints their sum.
static int check_table(const char* table) {
  FILE* f = fopen(table, "rb");
  if (f == NULL) return fail_errno("cannot open", table);
  enum { COLUMNS = 9 };
  char line[LINE_BYTES];
  char field[COLUMNS][LINE_BYTES];
  long compared = 0;
  int status = 0;
  int first = 1;
  while (status == 0 && fgets(line, sizeof line, f) != NULL) {
    if (first) {  // the header line
      first = 0;
      continue;
    }
    const char* s = line;
    for (int c = 0; c < COLUMNS; ++c) next_field(&s, field[c], sizeof field[c]);
    char* end = NULL;
    const long point = strtol(field[3], &end, 10);
    if (*end != '\0' || end == field[3]) continue;  // a total's row
    const long L = strtol(field[0], NULL, 10);
    const long year = strtol(field[6], NULL, 10);
    const double v = strtod(field[7], &end);
    if (L < 1 || L > NFILES || point < 1 || point > npoint || year < FIRSTYEAR ||
        year >= FIRSTYEAR + NYEARS || *end != '\0') {
      status = fail("a row out of the case", table);
      break;
    }
    const double mine = volm[L - 1][year - FIRSTYEAR][point - 1];
    if (memcmp(&v, &mine, sizeof v) != 0) {
      fprintf(stderr, "floor: %s: case %ld, point %ld, year %ld: %s in the table, %.17g here\n",
              table, L, point, year, field[7], mine);
      status = 1;
    }
    ++compared;
  }
  fclose(f);
  if (status == 0 && compared != (long)NFILES * NYEARS * npoint) {
    fprintf(stderr, "floor: %s: %ld volumes, not %ld\n", table, compared,
            (long)NFILES * NYEARS * npoint);
    status = 1;
  }
  if (status != 0) return status;
  double total = 0.0;
  for (int L = 0; L < NFILES; ++L) {
    for (int y = 0; y < NYEARS; ++y) {
      for (int i = 0; i < npoint; ++i) total += volm[L][y][i];
    }
  }
  printf("%.17g\n", total);
  fprintf(stderr, "floor: %ld volumes, each equal bit for bit to %s's\n", compared, table);
  return fflush(stdout) == 0 ? 0 : 1;
}

static int usage(void) {
  fprintf(stderr, "usage: floor [--unframed] [--check TABLE.csv] DIR PASSED_YEARS REPORT_BYTES\n");
  return 2;
}

int main(int argc, char** argv) {
  int unframed = 0;
  const char* table = NULL;
  int a = 1;
  for (; a < argc && strncmp(argv[a], "--", 2) == 0; ++a) {
    if (strcmp(argv[a], "--unframed") == 0) {
      unframed = 1;
    } else if (strcmp(argv[a], "--check") == 0 && a + 1 < argc) {
      table = argv[++a];
    } else {
      return usage();
    }
  }
  if (argc - a != 3) return usage();
  const char* dir = argv[a];
  char* end = NULL;
  const long years = strtol(argv[a + 1], &end, 10);
  if (*end != '\0' || years < 1 || years > 100000) return usage();
  const long long bytes = strtoll(argv[a + 2], &end, 10);
  if (*end != '\0' || bytes < 0 || bytes > (1LL << 30)) return usage();
  const int64_t nskip = 1 + (int64_t)STEPS_PER_YEAR * years;

  int status = read_points(dir);
  for (int L = 0; L < NFILES && status == 0; ++L) status = read_case(dir, L, unframed, nskip);
  if (status == 0 && bytes > 0) status = put_report(dir, (size_t)bytes);
  if (status == 0 && table != NULL) status = check_table(table);
  return status;
}
