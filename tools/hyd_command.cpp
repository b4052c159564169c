//===- tools/hyd_command.cpp - The quelbrook-hyd command ------------------===//
//
// Parses the command line, runs one command and turns its outcome into the
// exit status. Results go to standard output, failures to standard error as
// one line "quelbrook-hyd: ..." naming the file (and for a CSV table the line).
//
#include "tools/hyd_command.h"

#include "records/console.h"
#include "records/file_identity.h"
#include "records/run_context.h"
#include "records/status.h"
#include "tools/hydfile/hydfile.h"
#include "tools/hydfile/obs.h"
#include "util/capacities.h"

#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace quelbrook::tools {

namespace {

// hyd_main finds the first argument in COMMANDS, answers requests for help and passes the rest to
// one of the run_ functions. The info, labels and to-csv commands share open_file, which brings a
// hydlayout::reader past header and directory; info and to-csv then call next_step until it
// returns nonzero, where IOSTAT_END is the clean end. The commands that write a file parse their
// arguments, refuse an output that is the input, and only then let hydfile read and write. failure
// and usage_error print the message and return the status, so a caller can report and leave in one
// statement.
constexpr std::string_view PROGRAM = "quelbrook-hyd";
constexpr std::size_t OUT_CHUNK =
    std::size_t{64} * 1024;  ///< bytes of CSV collected before they are written

constexpr std::string_view MAIN_HELP =
    "Usage: quelbrook-hyd COMMAND [ARGUMENTS]\n"
    "\n"
    "Looks inside hydrograph files, the binary files of step records that\n"
    "quelbrook reads, and makes them from CSV tables.\n"
    "\n"
    "Commands:\n"
    "  info FILE                      what the file holds and whether it ends cleanly\n"
    "  labels FILE                    the series labels exactly as stored\n"
    "  to-csv FILE                    the step records as a CSV table\n"
    "  from-csv [--itmuni N] CSV OUT  a hydrograph file made from a CSV table\n"
    "  convert IN OUT [--layout framed|unframed] [--values 8|4]\n"
    "                                 the file IN written again in another layout\n"
    "  from-obs OBS OUT [--itmuni N] [--label NAME=LABEL]...\n"
    "                                 a hydrograph file made from observation output\n"
    "\n"
    "from-obs writes a step record at time 0 before the first observation, as the\n"
    "model's own hydrograph output begins, so nss counts for its file as for the\n"
    "model's: the steady-state step records before the first accounting year\n"
    "(nss 1 for a model whose first period is a steady state of 1 day).\n"
    "\n"
    "Run \"quelbrook-hyd COMMAND --help\" for the details of one command, and\n"
    "\"quelbrook-hyd --version\" for the version.\n"
    "\n"
    "Exit status:\n"
    "  0  the command did its work\n"
    "  1  a file is cut short, malformed or cannot be read or written,\n"
    "     or a CSV table is bad (the message names the file and line)\n"
    "  2  usage error: an unknown command or option, or wrong arguments\n";

constexpr std::string_view INFO_HELP =
    "Usage: quelbrook-hyd info FILE\n"
    "\n"
    "Reads the hydrograph file FILE to its end and shows its layout (framed or\n"
    "unframed, 8-byte or 4-byte values, and how the count is written), its\n"
    "series count, its time-unit code, the number of step records, the first\n"
    "and last time, the smallest and largest step (the time from one record to\n"
    "the next), how the records make accounting years (24 records a year, after\n"
    "a first record at time 0 that holds the initial values) and whether the\n"
    "file ends cleanly after its last record. A file that is cut\n"
    "short or malformed is described on standard error: which record (its\n"
    "number in the file, the header record being 1 and the directory record 2),\n"
    "its byte offset and what is wrong, for example\n"
    "  step record 17 cut off: 2056 data bytes announced, 1000 present\n"
    "and the exit status is 1. Notes follow the figures when the file holds\n"
    "more series than quelbrook reads, records with more data bytes than\n"
    "their fields, trailing lengths that differ from the leading ones, or a\n"
    "directory whose leading field is neither 0 nor \"TIME\".\n";

constexpr std::string_view LABELS_HELP =
    "Usage: quelbrook-hyd labels FILE\n"
    "\n"
    "Shows one line per series of the hydrograph file FILE: its number and its\n"
    "label of 20 characters exactly as stored, between brackets so that its\n"
    "trailing blanks can be seen:\n"
    "     3 [GAGE A              ]\n"
    "A gage id of the accounting-point file is \"+\" or \"-\" followed by the 20\n"
    "characters between the brackets.\n";

constexpr std::string_view TO_CSV_HELP =
    "Usage: quelbrook-hyd to-csv FILE\n"
    "\n"
    "Writes the hydrograph file FILE as a CSV table on standard output: a\n"
    "comment line \"# itmuni N\" with the time-unit code, the header line\n"
    "\"time,<label1>,<label2>,...\" (labels without their trailing blanks, in\n"
    "double quotes when they need them), then one line per step record, the\n"
    "time and one value per series. Every number is written in the shortest\n"
    "form that reads back to the same value, so from-csv of the table gives\n"
    "back the same file byte for byte (only the payload of a NaN and the\n"
    "oddities of framing that info notes are not kept). When the file is cut\n"
    "short, the records read so far are written, the failure is described and\n"
    "the exit status is 1.\n";

constexpr std::string_view FROM_CSV_HELP =
    "Usage: quelbrook-hyd from-csv [--itmuni N] CSV OUT\n"
    "\n"
    "Makes the hydrograph file OUT from the CSV table CSV. The table holds:\n"
    "  - comment lines starting with '#'; a comment \"# itmuni N\" gives the\n"
    "    time-unit code (4 when there is none; --itmuni N overrides it);\n"
    "  - the header line \"time,<label1>,<label2>,...\": each label at most 20\n"
    "    characters (a longer one is refused), padded with blanks to 20; an\n"
    "    unquoted label loses its leading and trailing blanks, a label in\n"
    "    double quotes keeps them and may hold commas (a quote inside is\n"
    "    doubled); \"time\" alone makes a file of no series;\n"
    "  - one line per step record: the time, then one number per label.\n"
    "Blank lines are ignored; lines may end in LF or CR LF. A bad table is\n"
    "reported with its file and line, the exit status is 1 and OUT is left as\n"
    "it was. OUT is written under a temporary name and renamed when complete.\n";

constexpr std::string_view CONVERT_HELP =
    "Usage: quelbrook-hyd convert IN OUT [--layout framed|unframed] [--values 8|4]\n"
    "\n"
    "Reads the hydrograph file IN, in whatever layout it has, and writes the same\n"
    "series and steps to OUT in the layout asked for:\n"
    "  --layout framed    every group of fields a record with its length before\n"
    "                     and after (the default)\n"
    "  --layout unframed  the fields back to back, as the model's stream files\n"
    "  --values 8         8-byte reals (the default)\n"
    "  --values 4         4-byte reals; a value that a 4-byte real cannot hold\n"
    "                     exactly is rounded to the nearest one\n"
    "An unframed file with 8-byte values has its count written as -N, the model's\n"
    "own mark of 8-byte values; every other file gets the count N. OUT is written\n"
    "under a temporary name and renamed when complete.\n";

// The default time unit and the label length are written out as numbers, so a change to
// ITMUNI_DEFAULT or to the label size has to be repeated in this text.
constexpr std::string_view FROM_OBS_HELP =
    "Usage: quelbrook-hyd from-obs OBS OUT [--itmuni N] [--label NAME=LABEL]...\n"
    "\n"
    "Makes the hydrograph file OUT (framed, 8-byte values) from the continuous\n"
    "observation output OBS of a groundwater model: a CSV file (a header\n"
    "\"time,NAME,...\", then one line per time) or the binary form (a 100-byte\n"
    "text header, the observation count, the names, then per time the time and\n"
    "the values, single or double precision). Each observation becomes one\n"
    "series, its name the series label:\n"
    "  --label NAME=LABEL  gives the observation NAME the label LABEL (at most 20\n"
    "                      characters); repeat it for more observations\n"
    "  --itmuni N          the time-unit code written in the header (default 4,\n"
    "                      days)\n"
    "Other names longer than 20 characters are cut to 20. Labels that come out\n"
    "equal are an error; the message names every observation concerned, with a\n"
    "--label line for each. At most 256 observations can be taken, the most\n"
    "series quelbrook reads.\n"
    "\n"
    "OUT begins, as the model's own hydrograph output does, with a step record\n"
    "at time 0 whose values are all 0, then holds one step record per time of\n"
    "OBS. nskip = 1 + nss + 24*(iyr0-bgnsim) in the parameter file therefore\n"
    "counts as for the model's own file: the 1 passes over the record at time 0,\n"
    "and nss is the number of steady-state step records before the first\n"
    "accounting year (1 for a model whose first period is a steady state of\n"
    "1 day; 0 when the first period, steady or not, is the first step of the\n"
    "first accounting year). When the first time of OBS is 0, its record is the\n"
    "one at time 0 and none is added; when it is below 0, none is added either,\n"
    "and a note on standard error says so.\n";

struct command {
  std::string_view name;
  std::string_view help;
};

// The table serves the lookup and the help texts, while hyd_main chooses the function by comparing
// names again. A new command therefore needs an entry here, a branch there and a line in
// MAIN_HELP. The order has no effect, as the names differ.
constexpr std::array<command, 6> COMMANDS{{
    {"info", INFO_HELP},
    {"labels", LABELS_HELP},
    {"to-csv", TO_CSV_HELP},
    {"from-csv", FROM_CSV_HELP},
    {"convert", CONVERT_HELP},
    {"from-obs", FROM_OBS_HELP},
}};

// The bare word "help" is left out on purpose of the check made on later arguments: it counts only
// as the first one, so a file may be called help.
bool is_help(std::string_view arg) noexcept { return arg == "--help" || arg == "-h"; }

// Names must match exactly, letter case included. The pointer leads into the constant table and
// stays valid for the whole run; it is null for an unknown name.
const command* find_command(std::string_view name) noexcept {
  for (const command& c : COMMANDS) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// Adds no newline, unlike the line functions used elsewhere here, so the text has to bring its
// own. That lets CSV and labels be written in large pieces.
void say(records::run_context& ctx, std::string_view text) {
  records::console_out(ctx).write(text);
}

// Returns bad_file for each failure that is not a usage error, an output that cannot be written
// included.
hyd_status failure(records::run_context& ctx, std::string_view what) {
  records::diagnostic_line(ctx, std::string(PROGRAM) + ": " + std::string(what));
  return hyd_status::bad_file;
}

/// The output could not be written (a reader that went away, a full disk):
/// the command ends at once, with nothing more read.
hyd_status output_failure(records::run_context& ctx) {
  return failure(ctx, "the output could not be written");
}

// Prints two lines, the error and where to find help. With the name "convert" the second says
// "quelbrook-hyd convert --help"; without a name it points to the main help.
hyd_status usage_error(records::run_context& ctx, std::string_view what,
                       std::string_view command_name = {}) {
  std::string more = "Run \"quelbrook-hyd";
  if (!command_name.empty()) {
    more += ' ';
    more += command_name;
  }
  more += " --help\" for the usage.";
  records::diagnostic_line(ctx, std::string(PROGRAM) + ": " + std::string(what));
  records::diagnostic_line(ctx, more);
  return hyd_status::usage;
}

// Looks at the four bytes of the number as characters, in the order they have in memory. The view
// is built with its length because the array has no terminating zero.
bool lead_is_time(std::int32_t lead) noexcept {
  std::array<char, sizeof lead> chars{};
  std::memcpy(chars.data(), &lead, sizeof lead);
  return std::string_view(chars.data(), chars.size()) == hydlayout::TIME_LEAD;
}

// Without a precision, to_chars gives the shortest text that reads back to the same double, so
// 2193.0 becomes "2193" and 15.5 stays "15.5". The longest such text has 24 characters, so the
// buffer cannot run out and the error code is not looked at.
std::string number(double v) {
  std::array<char, 32> buf{};
  const auto result = std::to_chars(buf.data(), buf.data() + buf.size(), v);
  return {buf.data(), result.ptr};
}

void field_line(records::run_context& ctx, std::string_view name, std::string_view value) {
  std::string line(name);
  line += ':';
  // Values start in column 17. resize would also cut a longer text, so a name may have at most 14
  // characters if a blank is to remain after the colon; "time-unit code" has exactly 14.
  line.resize(16, ' ');
  line += value;
  records::console_line(ctx, line);
}

/// Opens the file and reads its header and directory; false with the failure
/// reported when that fails.
bool open_file(hydlayout::reader& in, std::string_view path, std::string& labels) {
  // The three calls must run in this order, and each waits for the success of the one before.
  // Nothing is printed here: the callers hand in.error() to failure. On success, labels holds the
  // labels back to back with no separator, LABEL_BYTES for each.
  int st = in.open(path);
  if (st == 0) st = in.read_header();
  if (st == 0) st = in.read_directory(labels);
  return st == 0;
}

/// How the step records stand to accounting years: 24 records a year, after
/// a first record at time 0 that holds the initial values.
std::string year_text(std::int64_t steps, bool initial_record) {
  if (steps == 0) return "none";
  // The record of initial values belongs to no year, so it is taken off before dividing. With 146
  // records and a first one at time 0, 145 are left, giving "145 = 6 years of 24 and 1 more". With
  // that record alone the text ends in "0 = 0 years of 24".
  const std::int64_t rest = steps - (initial_record ? 1 : 0);
  std::string s = initial_record ? "a first record at time 0 (initial values), then " : "";
  s += std::to_string(rest) + " = " + std::to_string(rest / NSTEPYEAR) + " years of " +
       std::to_string(NSTEPYEAR);
  if (rest % NSTEPYEAR != 0) s += " and " + std::to_string(rest % NSTEPYEAR) + " more";
  return s;
}

// Prints the figures even when the step records break off, then reports the failure, so the user
// sees how far the file could be read. A header or directory that cannot be read ends the command
// before any figure.
hyd_status run_info(records::run_context& ctx, std::string_view path) {
  hydlayout::reader in(ctx);
  std::string labels;
  if (!open_file(in, path, labels)) return failure(ctx, in.error());
  field_line(ctx, "file", path);
  field_line(ctx, "layout", hydlayout::describe(in.file_layout(), in.count()));
  field_line(ctx, "series", std::to_string(in.series()));
  field_line(ctx, "time-unit code", std::to_string(in.itmuni()));

  double time = 0;
  double first = 0;
  double last = 0;
  double smallest = 0;
  double largest = 0;
  std::vector<double> row;
  int st = 0;
  // The loop ends at the end of the file as well as on an error; st keeps which of the two it was
  // for the lines after the loop.
  while ((st = in.next_step(time, row)) == 0) {
    // steps_read already counts the record just read, so 1 means the first one, which has no step
    // before it.
    if (in.steps_read() == 1) {
      first = time;
    } else {
      const double step = time - last;
      // The second record sets both extremes without comparing; otherwise the starting 0 would
      // remain the smallest step. Times 0, 1 and 16.5 give the steps 1 and 15.5, which become the
      // smallest and the largest.
      if (in.steps_read() == 2 || step < smallest) smallest = step;
      if (in.steps_read() == 2 || step > largest) largest = step;
    }
    last = time;
  }
  const std::int64_t steps = in.steps_read();
  field_line(ctx, "step records", std::to_string(steps));
  // One record is enough for the times but two are needed for a step; below that the line says
  // "none", so that the starting 0 is not taken for a figure.
  field_line(ctx, "first time", steps >= 1 ? number(first) : "none");
  field_line(ctx, "last time", steps >= 1 ? number(last) : "none");
  field_line(ctx, "smallest step", steps >= 2 ? number(smallest) : "none");
  field_line(ctx, "largest step", steps >= 2 ? number(largest) : "none");
  // first is still 0 when no record was read, so the number of records is tested along with it.
  field_line(ctx, "years", year_text(steps, steps >= 1 && first == 0.0));
  field_line(ctx, "ends cleanly", st == records::IOSTAT_END ? "yes" : "no");
  // This and the notes that follow leave the exit status as it is; they describe oddities that the
  // reader can get past.
  if (in.series() > MXHYD) {
    records::console_line(ctx,
                          "note: quelbrook reads at most " + std::to_string(MXHYD) + " series");
  }
  if (in.directory_lead() != 0 && !lead_is_time(in.directory_lead())) {
    records::console_line(ctx, "note: the directory's leading field is " +
                                   std::to_string(in.directory_lead()) + ", not 0 or \"TIME\"");
  }
  if (in.records_with_surplus() > 0) {
    records::console_line(ctx, "note: " + std::to_string(in.records_with_surplus()) +
                                   " records hold more data bytes than their fields; the surplus is"
                                   " passed over");
  }
  if (in.unequal_lengths() > 0) {
    records::console_line(ctx,
                          "note: " + std::to_string(in.unequal_lengths()) +
                              " records end in a length that differs from their leading length");
  }
  // Comes last so that the figures and notes are out before the error message.
  if (st != records::IOSTAT_END) return failure(ctx, in.error());
  return hyd_status::ok;
}

hyd_status run_labels(records::run_context& ctx, std::string_view path) {
  hydlayout::reader in(ctx);
  std::string labels;
  if (!open_file(in, path, labels)) return failure(ctx, in.error());
  // An int needs at most 11 characters and the zero after them, so 16 hold any number and the
  // width returned is what was really written.
  std::array<char, 16> number_field{};
  std::string out;
  int k = 0;
  // Steps through the labels, which lie back to back in one string. The brackets go around all 20
  // characters, trailing blanks included, since those are part of a label.
  for (std::size_t at = 0; at < labels.size(); at += hydlayout::LABEL_BYTES) {
    ++k;
    const int width = std::snprintf(number_field.data(), number_field.size(), "%4d", k);
    out.append(number_field.data(), static_cast<std::size_t>(width));
    out += " [";
    out.append(labels, at, hydlayout::LABEL_BYTES);
    out += "]\n";
    // Writing in pieces bounds the memory used, and the check after each piece stops the loop soon
    // after the output has failed.
    if (out.size() >= OUT_CHUNK) {
      say(ctx, out);
      out.clear();
      if (records::console_failed(ctx)) return output_failure(ctx);
    }
  }
  say(ctx, out);
  return hyd_status::ok;
}

hyd_status run_to_csv(records::run_context& ctx, std::string_view path) {
  hydlayout::reader in(ctx);
  std::string labels;
  if (!open_file(in, path, labels)) return failure(ctx, in.error());
  std::vector<std::string> list;
  for (std::size_t at = 0; at < labels.size(); at += hydlayout::LABEL_BYTES) {
    // The labels keep their padding here; csv_header gets them as stored.
    list.push_back(labels.substr(at, hydlayout::LABEL_BYTES));
  }
  const hydlayout::layout& l = in.file_layout();
  // The layout and the directory's leading field go into the head of the table along with the time
  // unit, which lets from-csv rebuild the same bytes without options.
  std::string out = hydfile::csv_header(in.itmuni(), list, l, in.directory_lead());
  double time = 0;
  std::vector<double> row;
  int st = 0;
  while ((st = in.next_step(time, row)) == 0) {
    // The value size matters for the digits: 0.1 stored in 4 bytes and widened to a double would
    // need 0.10000000149011612, while "0.1" already identifies the 4-byte value.
    hydfile::append_csv_row(out, time, row, l.value_bytes);
    if (out.size() >= OUT_CHUNK) {
      say(ctx, out);
      out.clear();
      if (records::console_failed(ctx)) return output_failure(ctx);
    }
  }
  // Runs before st is examined, so the records read ahead of a cut still reach the output.
  say(ctx, out);
  if (st != records::IOSTAT_END) return failure(ctx, in.error());
  return hyd_status::ok;
}

/// True, with the failure reported, when the output names the input file
/// itself: writing it would destroy what is being read.
bool output_is_input(records::run_context& ctx, std::string_view in, std::string_view out) {
  // Prints the reason itself, so a caller that gets true only has to return bad_file.
  if (!records::same_file(in, out)) return false;
  (void)failure(ctx, std::string(out) + ": the output is the input file itself; give another name");
  return true;
}

hyd_status run_from_csv(records::run_context& ctx, std::span<const std::string_view> args) {
  // Stays empty when the option is absent, which is different from any number: the time unit is
  // then left to the table's own comment or the default.
  std::optional<std::int32_t> itmuni;
  std::vector<std::string_view> paths;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view arg = args[i];
    std::string_view value;
    if (arg == "--itmuni") {
      if (i + 1 >= args.size()) return usage_error(ctx, "--itmuni needs a number", "from-csv");
      // The next argument is taken as the value whatever it looks like, so "--itmuni -1" is read
      // as the number -1 and not as an unknown option.
      value = args[++i];
    } else if (arg.starts_with("--itmuni=")) {
      value = arg.substr(std::string_view("--itmuni=").size());
    } else if (arg.size() > 1 && arg.front() == '-') {
      return usage_error(ctx, "unknown option \"" + std::string(arg) + "\"", "from-csv");
    } else {
      paths.push_back(arg);
      continue;
    }
    std::int32_t code = 0;
    const char* end = value.data() + value.size();
    const auto [ptr, ec] = std::from_chars(value.data(), end, code);
    // from_chars stops at the first character that does not fit, so the end has to be checked too:
    // "4x" gives 4 with ptr on the x and is refused. A blank or a plus sign in front and a number
    // beyond 32 bits are refused as well.
    if (value.empty() || ec != std::errc{} || ptr != end) {
      return usage_error(ctx, "--itmuni needs a whole number, not \"" + std::string(value) + "\"",
                         "from-csv");
    }
    itmuni = code;
  }
  if (paths.size() != 2) {
    return usage_error(ctx, "from-csv needs the CSV table and the output file", "from-csv");
  }
  // Has to come before the conversion, which would otherwise replace the table with the file made
  // from it.
  if (output_is_input(ctx, paths[0], paths[1])) return hyd_status::bad_file;
  std::string error;
  if (hydfile::csv_to_hydrograph(ctx, paths[0], paths[1], itmuni, error) != 0)
    return failure(ctx, error);
  return hyd_status::ok;
}

/// The value of option `name` at args[i], given as "NAME VALUE" or
/// "NAME=VALUE"; moves i past it. nullopt when args[i] is not that option.
/// `missing` is set when the option has no value.
std::optional<std::string_view> option_value(std::span<const std::string_view> args, std::size_t& i,
                                             std::string_view name, bool& missing) {
  const std::string_view arg = args[i];
  if (arg == name) {
    if (i + 1 >= args.size()) {
      missing = true;
      // Returns an empty view and not nullopt, so the caller still recognizes the option and does
      // not go on to call it unknown.
      return std::string_view{};
    }
    // Leaves i on the value; the caller's own ++i then moves to the next argument.
    return args[++i];
  }
  // The test for '=' keeps a longer option such as "--layouts" from passing as "--layout".
  // "--layout=" gives an empty value with missing left false.
  if (arg.size() > name.size() && arg.starts_with(name) && arg[name.size()] == '=') {
    return arg.substr(name.size() + 1);
  }
  return std::nullopt;
}

// The text must be a number from its first to its last character. code may already be changed when
// the answer is false, as with "4x", which stores 4; a caller must not use it then.
bool whole_number(std::string_view value, std::int32_t& code) {
  const char* end = value.data() + value.size();
  const auto [ptr, ec] = std::from_chars(value.data(), end, code);
  return !value.empty() && ec == std::errc{} && ptr == end;
}

hyd_status run_convert(records::run_context& ctx, std::span<const std::string_view> args) {
  hydlayout::layout target = hydlayout::DEFAULT_LAYOUT;
  std::vector<std::string_view> paths;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // missing is not examined in this function: an option without a value arrives as an empty
    // text, matches no allowed word and gets the message that quotes it as "".
    bool missing = false;
    if (const auto v = option_value(args, i, "--layout", missing)) {
      if (*v == "framed" || *v == "unframed") {
        target.frame = *v == "framed" ? hydlayout::framing::framed : hydlayout::framing::unframed;
        continue;
      }
      return usage_error(ctx, "--layout is framed or unframed, not \"" + std::string(*v) + "\"",
                         "convert");
    }
    if (const auto v = option_value(args, i, "--values", missing)) {
      if (*v == "8" || *v == "4") {
        target.value_bytes = *v == "8" ? 8 : 4;
        continue;
      }
      return usage_error(ctx, "--values is 8 or 4, not \"" + std::string(*v) + "\"", "convert");
    }
    if (args[i].size() > 1 && args[i].front() == '-') {
      return usage_error(ctx, "unknown option \"" + std::string(args[i]) + "\"", "convert");
    }
    paths.push_back(args[i]);
  }
  if (paths.size() != 2)
    return usage_error(ctx, "convert needs the input and the output file", "convert");
  // Has to follow the loop because it depends on both options, which may come in either order. For
  // 13 series, unframed with 8 bytes gives the count -13; framed, or with 4 bytes, gives 13.
  target.count_negative = target.frame == hydlayout::framing::unframed && target.value_bytes == 8;
  if (output_is_input(ctx, paths[0], paths[1])) return hyd_status::bad_file;
  hydfile::hyd_data h;
  std::string error;
  if (hydfile::read_hydrograph(paths[0], h, error) != 0) return failure(ctx, error);
  // The input has been read completely by now, so exchanging the layout changes how the data is
  // written and leaves labels, times and values alone. Rounding to 4-byte reals can therefore
  // happen only in the write.
  h.layout = target;
  if (hydfile::write_hydrograph(paths[1], h, error) != 0) return failure(ctx, error);
  return hyd_status::ok;
}

hyd_status run_from_obs(records::run_context& ctx, std::span<const std::string_view> args) {
  std::int32_t itmuni = hydfile::ITMUNI_DEFAULT;
  // Holds copies of names and labels in the order given. Whether a name occurs in the observation
  // file is not known yet at this point.
  std::vector<std::pair<std::string, std::string>> renames;
  std::vector<std::string_view> paths;
  for (std::size_t i = 0; i < args.size(); ++i) {
    bool missing = false;
    if (const auto v = option_value(args, i, "--itmuni", missing)) {
      if (missing) return usage_error(ctx, "--itmuni needs a number", "from-obs");
      // Writes straight into itmuni, which is harmless because a refused text ends the command in
      // the next statement. When the option is repeated, the last one counts.
      if (!whole_number(*v, itmuni)) {
        return usage_error(ctx, "--itmuni needs a whole number, not \"" + std::string(*v) + "\"",
                           "from-obs");
      }
      continue;
    }
    if (const auto v = option_value(args, i, "--label", missing)) {
      // Splits at the first '=', so a label may contain that character and a name may not: "A=B=C"
      // gives the label B=C to A. An empty name is refused here, but an empty label is passed on.
      const std::size_t eq = v->find('=');
      if (missing || eq == std::string_view::npos || eq == 0) {
        return usage_error(ctx, "--label needs NAME=LABEL", "from-obs");
      }
      renames.emplace_back(v->substr(0, eq), v->substr(eq + 1));
      continue;
    }
    if (args[i].size() > 1 && args[i].front() == '-') {
      return usage_error(ctx, "unknown option \"" + std::string(args[i]) + "\"", "from-obs");
    }
    paths.push_back(args[i]);
  }
  if (paths.size() != 2) {
    return usage_error(ctx, "from-obs needs the observation file and the output file", "from-obs");
  }
  if (output_is_input(ctx, paths[0], paths[1])) return hyd_status::bad_file;
  std::optional<double> first_time;
  std::string error;
  if (hydfile::convert_observations(ctx, paths[0], paths[1], renames, itmuni, first_time, error) !=
      0) {
    return failure(ctx, error);
  }
  // No record at time 0 is added when the first time is 0 or below, but the note is only for the
  // latter, where the first record does not stand at time 0. gets_initial_record has to answer
  // true for an empty first_time, since the value is read right after it. The file has been
  // written by then and the status stays ok.
  if (!hydfile::gets_initial_record(first_time) && *first_time < 0.0) {
    records::diagnostic_line(
        ctx, std::string(PROGRAM) + ": note: " + std::string(paths[0]) + ": the first time is " +
                 number(*first_time) +
                 ", before time 0, so no record at time 0 was written; the 1 in"
                 " nskip = 1 + nss + 24*(iyr0-bgnsim) passes over the file's first record instead");
  }
  return hyd_status::ok;
}

}  // namespace

// Expects the arguments without the program's name. The order of the checks matters: version and
// help come first, then the lookup of the command, then help for that command, and the arguments
// themselves are judged last.
hyd_status hyd_main(records::run_context& ctx, std::span<const std::string_view> args) {
  if (args.empty()) return usage_error(ctx, "no command given");
  const std::string_view first = args.front();
  if (first == "--version") {
    say(ctx, "quelbrook-hyd " QB_VERSION "\n");
    return hyd_status::ok;
  }
  if (is_help(first) || first == "help") {
    // "help convert" and "--help convert" both show the help of that command, the same text as
    // "convert --help"; anything after the second word is ignored.
    if (args.size() >= 2) {
      if (const command* c = find_command(args[1])) {
        say(ctx, c->help);
        return hyd_status::ok;
      }
      return usage_error(ctx, "unknown command \"" + std::string(args[1]) + "\"");
    }
    say(ctx, MAIN_HELP);
    return hyd_status::ok;
  }
  const command* c = find_command(first);
  if (c == nullptr) return usage_error(ctx, "unknown command \"" + std::string(first) + "\"");
  const std::span<const std::string_view> rest = args.subspan(1);
  // Looks through all remaining arguments before they are parsed, so help is shown even when the
  // others are wrong, as in "convert --layout --help". A file named -h can therefore not be given
  // in that bare form.
  for (const std::string_view arg : rest) {
    if (is_help(arg)) {
      say(ctx, c->help);
      return hyd_status::ok;
    }
  }
  // These three take options and parse them on their own; the rest take exactly one path and share
  // the checks below.
  if (c->name == "from-csv") return run_from_csv(ctx, rest);
  if (c->name == "convert") return run_convert(ctx, rest);
  if (c->name == "from-obs") return run_from_obs(ctx, rest);
  if (rest.size() != 1) {
    return usage_error(ctx, std::string(c->name) + " needs one hydrograph file", c->name);
  }
  // As in the other commands, a single "-" passes as a file name.
  if (rest.front().size() > 1 && rest.front().front() == '-') {
    return usage_error(ctx, "unknown option \"" + std::string(rest.front()) + "\"", c->name);
  }
  if (c->name == "info") return run_info(ctx, rest.front());
  if (c->name == "labels") return run_labels(ctx, rest.front());
  // to-csv is what remains once the other five names are ruled out; a name added to COMMANDS
  // without a branch above would end up here.
  return run_to_csv(ctx, rest.front());
}

}  // namespace quelbrook::tools
