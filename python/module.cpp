//===- python/module.cpp - The Python module's native part ----------------===//
//
// quelbrook._quelbrook: the hydrograph reader and writer, the observation
// reader and the run, each the library's own, for the package quelbrook
// (python/quelbrook/__init__.py), which checks the arguments, gives the
// results their Python shape and raises its exceptions from what this part
// hands back. Every file is read and every run made without the interpreter's
// lock; the lock is taken again only to build the Python objects.
//
// Paths come in as bytes (os.fsencode), labels as bytes of at most 20
// characters; texts go out as str, decoded from UTF-8 (file names and labels
// with surrogate escapes, so that they make the same bytes again).
//
#include "driver/driver.h"
#include "records/console.h"
#include "records/status.h"
#include "tools/hydfile/hydfile.h"
#include "tools/hydfile/obs.h"

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace py = pybind11;

namespace quelbrook::python {
namespace {

/// `bytes` as str: UTF-8, with surrogate escapes for the bytes of no UTF-8
/// sequence (file names, labels) or with U+FFFD in their place (messages).
py::str decoded(std::string_view bytes, bool escaped) {
  PyObject* s = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()),
                                     escaped ? "surrogateescape" : "replace");
  if (s == nullptr) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

/// A numpy array over the values of `v`, which it takes and keeps alive.
py::array_t<double> array_of(std::vector<double>&& v, std::vector<py::ssize_t> shape) {
  auto held = std::make_unique<std::vector<double>>(std::move(v));
  double* data = held->data();
  py::capsule owner(held.get(), [](void* p) { delete static_cast<std::vector<double>*>(p); });
  (void)held.release();
  return py::array_t<double>(std::move(shape), data, owner);
}

/// Raises quelbrook.FileError for the failure `f` of a read with `status`.
[[noreturn]] void raise_file_error(const hydfile::file_failure& f, int status) {
  const py::object cls = py::module_::import("quelbrook._errors").attr("FileError");
  const py::object e = cls(decoded(f.message, false), decoded(f.file, true),
                           decoded(f.record, false), decoded(f.reason, false), status);
  PyErr_SetObject(cls.ptr(), e.ptr());
  throw py::error_already_set();
}

/// The layout as the package takes it: (framed, value bytes, count negative).
py::tuple layout_tuple(const hydlayout::layout& l) {
  return py::make_tuple(l.frame == hydlayout::framing::framed, l.value_bytes, l.count_negative);
}

/// A hydrograph as the package takes it: (labels as str without their
/// trailing blanks, times, values as steps x series, itmuni, layout, lead).
py::tuple hydrograph_tuple(hydfile::hyd_data&& h) {
  py::list labels;
  for (const std::string& label : h.labels) {
    std::string_view text(label);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    labels.append(decoded(text, true));
  }
  const auto steps = static_cast<py::ssize_t>(h.steps());
  const auto series = static_cast<py::ssize_t>(h.series());
  const py::tuple layout = layout_tuple(h.layout);
  const std::int32_t itmuni = h.itmuni;
  const std::int32_t lead = h.lead;
  py::array_t<double> times = array_of(std::move(h.times), {steps});
  py::array_t<double> values = array_of(std::move(h.values), {steps, series});
  return py::make_tuple(labels, times, values, itmuni, layout, lead);
}

py::tuple read_hydrograph(const py::bytes& path) {
  const auto p = static_cast<std::string>(path);
  hydfile::hyd_data h;
  hydfile::file_failure failure;
  int st = 0;
  {
    const py::gil_scoped_release unlocked;
    st = hydfile::read_hydrograph(p, h, failure);
  }
  if (st != 0) raise_file_error(failure, st);
  return hydrograph_tuple(std::move(h));
}

/// Writes the hydrograph; the empty string, or why it was not written, as
/// (kind, message): "value" for a hydrograph that is not well formed,
/// "file" for a failed open, write or commit.
py::object write_hydrograph(const py::bytes& path, const std::vector<std::string>& labels,
                            const py::array_t<double, py::array::c_style>& times,
                            const py::array_t<double, py::array::c_style>& values,
                            std::int32_t itmuni, bool framed, int value_bytes, bool count_negative,
                            std::int32_t lead) {
  hydfile::hyd_data h;
  h.layout = {framed ? hydlayout::framing::framed : hydlayout::framing::unframed, value_bytes,
              count_negative};
  h.lead = lead;
  h.itmuni = itmuni;
  for (const std::string& label : labels) h.labels.push_back(hydfile::pad_label(label));
  h.times.assign(times.data(), times.data() + times.size());
  h.values.assign(values.data(), values.data() + values.size());
  const auto p = static_cast<std::string>(path);
  std::string error;
  int st = 0;
  {
    const py::gil_scoped_release unlocked;
    st = hydfile::write_hydrograph(p, h, error);
  }
  if (st == 0) return py::none();
  return py::make_tuple(st == records::IOSTAT_BAD_VALUE ? "value" : "file", decoded(error, false),
                        st);
}

py::tuple from_obs(const py::bytes& path,
                   const std::vector<std::pair<std::string, std::string>>& renames,
                   std::int32_t itmuni) {
  const auto p = static_cast<std::string>(path);
  hydfile::observations obs;
  hydfile::file_failure failure;
  hydfile::hyd_data h;
  std::string error;
  int st = 0;
  int made = 0;
  {
    const py::gil_scoped_release unlocked;
    st = hydfile::read_observations(p, obs, failure);
    if (st == 0) made = hydfile::observations_to_hydrograph(obs, renames, itmuni, h, error);
  }
  if (st != 0) raise_file_error(failure, st);
  if (made != 0) throw py::value_error(static_cast<std::string>(decoded(error, false)));
  return hydrograph_tuple(std::move(h));
}

/// Makes the run of the command line `args` (the program's name first) and
/// gives (status, console, standard error, results or None).
py::tuple run(const std::vector<std::string>& args) {
  std::vector<const char*> argv;
  argv.reserve(args.size() + 1);
  for (const std::string& a : args) argv.push_back(a.c_str());
  argv.push_back(nullptr);
  records::string_sink out;
  records::string_sink err;
  driver::run_results r;
  int status = 0;
  {
    const py::gil_scoped_release unlocked;
    status = driver::run(static_cast<int>(args.size()), argv.data(), out, err, r);
  }
  py::object results = py::none();
  if (r.completed) {
    py::list titles;
    for (const std::string& t : r.case_titles) titles.append(decoded(t, false));
    py::list points;
    for (const std::string& p : r.points) points.append(decoded(p, false));
    py::list mainstem;
    for (const char m : r.mainstem) mainstem.append(py::bool_(m != 0));
    py::list table;
    for (const driver::table_row& row : r.table) {
      table.append(py::make_tuple(
          row.case_number, decoded(row.case_title, false), row.direction, decoded(row.point, false),
          decoded(row.point_name, false),
          row.mainstem ? py::object(py::int_(*row.mainstem ? 1 : 0)) : py::object(py::none()),
          row.year, row.volume_af,
          row.impact_af ? py::object(py::float_(*row.impact_af)) : py::object(py::none())));
    }
    const auto cases = static_cast<py::ssize_t>(r.cases.size());
    const auto years = static_cast<py::ssize_t>(r.years.size());
    const auto npoints = static_cast<py::ssize_t>(r.points.size());
    py::dict d;
    d["cases"] = py::cast(r.cases);
    d["case_titles"] = titles;
    d["directions"] = py::cast(r.directions);
    d["points"] = points;
    d["mainstem"] = mainstem;
    d["years"] = py::cast(r.years);
    d["volumes"] = array_of(std::move(r.volumes), {cases, years, npoints});
    d["table"] = table;
    results = d;
  }
  return py::make_tuple(status, decoded(out.text(), false), decoded(err.text(), false), results);
}

}  // namespace
}  // namespace quelbrook::python

// NOLINTNEXTLINE(bugprone-reserved-identifier): the name Python looks the module up by
PYBIND11_MODULE(_quelbrook, m) {
  namespace qp = quelbrook::python;
  m.doc() = "The native part of the quelbrook package; use the package quelbrook itself.";
  m.def("read_hydrograph", &qp::read_hydrograph, py::arg("path"));
  m.def("write_hydrograph", &qp::write_hydrograph, py::arg("path"), py::arg("labels"),
        py::arg("times"), py::arg("values"), py::arg("itmuni"), py::arg("framed"),
        py::arg("value_bytes"), py::arg("count_negative"), py::arg("lead"));
  m.def("from_obs", &qp::from_obs, py::arg("path"), py::arg("renames"), py::arg("itmuni"));
  m.def("run", &qp::run, py::arg("args"));
}
