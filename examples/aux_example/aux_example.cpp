//===- examples/aux_example/aux_example.cpp - Yearly table and a spline ---===//
//
// Reads the columns of a yearly table for a range of years and evaluates a
// quadratic spline and the linear table search through the first column at
// every half year between the first and the last year.
//
//   aux_example TABLE FIRST_YEAR LAST_YEAR LABEL...
//
// The labels name the table's columns in order, in capitals. Each result is
// one free-format console line: the abscissa, the spline value and the
// linearly interpolated value. A fatal message of a reader ends the program
// with its exit status.
//
// The headers are included as a program built on the installed package
// includes them, also when the example is built with the project.
//
#include <quelbrook/auxlib/auxlib.h>
#include <quelbrook/records/console.h>
#include <quelbrook/records/free_format.h>
#include <quelbrook/records/run_context.h>

#include <charconv>
#include <span>
#include <string_view>
#include <vector>

namespace {

namespace aux = quelbrook::auxlib;
namespace records = quelbrook::records;

bool to_int(std::string_view s, int& v) {
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  return ec == std::errc() && end == s.data() + s.size();
}

// Longest range of years the example takes.
constexpr long long MAX_YEARS = 10000;

int run(records::run_context& ctx, std::span<char*> args) {
  int first = 0;
  int last = 0;
  if (args.size() < 5 || !to_int(args[2], first) || !to_int(args[3], last) || last <= first ||
      static_cast<long long>(last) - first >= MAX_YEARS) {
    records::console_line(ctx, "usage: aux_example TABLE FIRST_YEAR LAST_YEAR LABEL...");
    return static_cast<int>(records::exit_status::stopped);
  }
  std::vector<aux::year_label> labels;
  for (const char* a : args.subspan(4)) labels.emplace_back(a);
  const int ndata = static_cast<int>(labels.size());
  const int nyear = last - first + 1;

  // YDATA(year, column): the first column is the first nyear values.
  std::vector<double> ydata(static_cast<std::size_t>(nyear) * labels.size());
  aux::READYEARS(ctx, args[1], ydata, labels, ndata, first, last);

  std::vector<double> years;
  for (int y = first; y <= last; ++y) years.push_back(y);
  const std::span<const double> column = std::span<const double>(ydata).first(years.size());

  std::vector<double> xe;
  for (int k = 0; k <= 2 * (last - first); ++k) xe.push_back(first + 0.5 * k);
  std::vector<double> ye(xe.size());
  aux::SPLINE(ctx, years, column, nyear, xe, ye, static_cast<int>(xe.size()), 2);

  for (std::size_t k = 0; k < xe.size(); ++k) {
    records::ff_line line;
    line.text("year=").real(xe[k]).text("spline=").real(ye[k]).text("linear=").real(
        aux::BINFIND(ctx, xe[k], years, column, nyear));
    records::console_ff(ctx, line);
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  int status = 0;
  // The library's routines write, warn and end the run in a context the
  // program makes and hands them.
  records::run_context ctx;
  try {
    status = run(ctx, std::span<char*>(argv, static_cast<std::size_t>(argc)));
  } catch (const records::run_end& e) {
    status = e.code();
  }
  records::flush_console(ctx);
  return status;
}
