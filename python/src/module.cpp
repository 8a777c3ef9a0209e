// kelvora._core: the Python binding of the job runner. It converts arguments and results and
// nothing else; every number comes from jobs::RunJob, as in the command-line program.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/entry.h"
#include "host/embedded/embedded.h"
#include "jobs/curve.h"
#include "jobs/options.h"
#include "jobs/results.h"
#include "jobs/run_job.h"
#include "jobs/summary.h"
#include "study/study.h"
#include "coverage_binding.h"
#include "engine_call.h"
#include "signals.h"
#include "study_binding.h"
#include "tables.h"

namespace py = pybind11;
using namespace kelvora;

namespace kelvora::python {

// The engine's callbacks use this to ask whether to go on. It runs pending Python signal handlers,
// and one that raises sets the flag and leaves its exception pending for the caller to throw.
bool NoSignal(bool* interrupted) {
  // Once interrupted, the answer stays false without entering Python again, so no further handler
  // runs on top of the pending exception.
  if (*interrupted) return false;
  // The engine calls this from inside WithoutGil, and PyErr_CheckSignals needs the GIL.
  py::gil_scoped_acquire locked;
  *interrupted = PyErr_CheckSignals() != 0;
  return !*interrupted;
}

}  // namespace kelvora::python

namespace {

using python::Checked;
using python::NoSignal;
using python::WithoutGil;

// An R x 3 float64 array, copied column-major; the shape was checked in Python.
std::vector<double> ColumnMajor(const py::array_t<double, py::array::forcecast>& data,
                                size_t* rows) {
  // Taking the array by reference keeps its buffer alive for the whole copy.
  const py::buffer_info info = data.request();
  if (info.ndim != 2 || info.shape[1] != 3)
    throw py::value_error("data must be a two-dimensional array with three columns");
  *rows = static_cast<size_t>(info.shape[0]);
  auto view = data.unchecked<2>();
  // Column j starts at j * rows: with 100 rows, the third column begins at index 200.
  std::vector<double> out(*rows * 3);
  for (size_t j = 0; j < 3; ++j)
    for (size_t i = 0; i < *rows; ++i) out[i + j * *rows] = view(i, j);
  return out;
}

// Expects a.data to hold rows * cols values, since the copy takes its length from the data and the
// array its size from the shape.
py::array_t<double> ToArray(const jobs::NamedArray& a) {
  // Column-major storage, handed to numpy as a Fortran-ordered copy.
  py::array_t<double, py::array::f_style> out({a.rows, a.cols});
  // The Fortran layout matches the storage order, so one block copy is enough and no index needs
  // swapping.
  if (!a.data.empty())
    std::memcpy(out.mutable_data(), a.data.data(), a.data.size() * sizeof(double));
  return out;
}

// With `summary`, the job also writes what the readable summary needs (where it does not
// already), and the summary's text comes back; the results it alone asked for are dropped.
py::dict RunJob(const std::string& prefs, const py::object& data, bool summary) {
  // A job that fails is reported through ok and error in the dict; exceptions are left for bad
  // arguments and interruptions.
  jobs::JobInput input;
  input.prefs = prefs;
  if (!data.is_none()) {
    input.data = ColumnMajor(data.cast<py::array_t<double, py::array::forcecast>>(), &input.rows);
  }
  // Ctrl-C (or any signal handler that raises) ends the job between simulations.
  bool interrupted = false;
  // The two progress counts are ignored; the callback serves just as a regular point at which to
  // look for signals.
  input.progress = [&interrupted](uint32_t, uint32_t) { return NoSignal(&interrupted); };
  jobs::JobOutcome outcome;
  std::string summaryText;
  // The order is fixed: the summary's keys must be in the preference text before the job runs, and
  // its text must be made before the results it asked for are dropped. Nothing in this block may
  // touch a Python object.
  WithoutGil([&] {
    jobs::SummaryRequest request;
    if (summary) request = jobs::AddSummaryKeys(&input);
    outcome = jobs::RunJob(input);
    if (summary && outcome.ok) {
      summaryText = jobs::SummaryText(outcome, request);
      jobs::DropSummaryResults(&outcome, request);
    }
  });
  // Thrown before any Python object is built, since creating objects with an exception pending is
  // not allowed.
  if (interrupted) throw py::error_already_set();
  py::list results;
  for (const jobs::NamedArray& a : outcome.results)
    results.append(py::make_tuple(a.name, ToArray(a)));
  py::dict out;
  out["ok"] = outcome.ok;
  out["error"] = outcome.error;
  out["results"] = results;
  out["format"] = outcome.format;
  // Handed over as bytes, so that console text which is not valid UTF-8 does not raise here.
  out["console"] = py::bytes(outcome.console);
  out["warnings"] = outcome.warnings;
  // Read from input and not from the argument, because AddSummaryKeys may have changed it.
  out["prefs"] = input.prefs;
  out["summary"] = summaryText;
  return out;
}

py::tuple Curve(const std::string& prefs, const std::vector<double>& params,
                const std::vector<double>& x) {
  // The engine gets a bare pointer without a length, so the count has to be checked here.
  if (params.size() != 4) throw py::value_error("params must hold alpha, beta, gamma, lambda");
  jobs::Curve curve;
  std::string error;
  const bool ok =
      WithoutGil([&] { return jobs::EvaluateCurve(prefs, params.data(), x, &curve, &error); });
  if (!ok) return py::make_tuple(false, error, py::none());
  // The second place holds the shape name on success and the error text on failure, so Python must
  // look at the first place before reading it.
  return py::make_tuple(true, curve.shape, py::array_t<double>(curve.psi.size(), curve.psi.data()));
}

// The console text comes back whether or not the test passed, so a failure can be shown with its
// output.
py::tuple SelfTest() {
  std::string console;
  const bool ok = WithoutGil([&] { return jobs::RunSelfTest(&console); });
  return py::make_tuple(ok, py::bytes(console));
}

// A single string slot serves both outcomes, chosen by ok.
py::tuple LoadJob(const std::string& path) {
  std::string text, error;
  const bool ok = WithoutGil([&] { return jobs::LoadJobText(path, &text, &error); });
  return py::make_tuple(ok, ok ? text : error);
}

py::tuple DevianceResiduals(const std::vector<double>& correct, const std::vector<double>& trials,
                            const std::vector<double>& psi) {
  std::vector<double> residuals;
  // Checked turns a failure without a message into "failed", so an empty string is proof of
  // success and no separate flag is needed. The other users of Checked rely on this too.
  const std::string error = Checked(
      [&](std::string* e) { return jobs::DevianceResiduals(correct, trials, psi, &residuals, e); });
  if (!error.empty()) return py::make_tuple(false, error);
  return py::make_tuple(true, py::array_t<double>(residuals.size(), residuals.data()));
}

py::list Entries(const std::string& prefs) {
  std::vector<std::pair<std::string, std::string>> entries;
  const std::string error =
      Checked([&](std::string* e) { return jobs::Entries(prefs, &entries, e); });
  // Unlike its neighbours, this one raises ValueError on failure, so its return value is a plain
  // list.
  if (!error.empty()) throw py::value_error(error);
  py::list out;
  for (const auto& [name, value] : entries) out.append(py::make_tuple(name, value));
  return out;
}

py::tuple JobLevels(const std::string& prefs) {
  std::vector<double> cuts, conf, psiCuts;
  const std::string error = Checked(
      [&](std::string* e) { return jobs::JobLevels(prefs, &cuts, &conf, e, &psiCuts); });
  // The failure tuple has four places like the success one, so Python can unpack both the same
  // way.
  if (!error.empty()) return py::make_tuple(false, error, py::none(), py::none());
  return py::make_tuple(true, cuts, conf, psiCuts);
}

// The keys match the argument names of the summary given in tidy_job's docstring, and the GIL must
// be held.
py::dict TablesOf(const study::JobTables& t) {
  py::dict out;
  out["params"] = python::ColumnsFromTable(t.params);
  out["thresholds"] = python::ColumnsFromTable(t.thresholds);
  out["slopes"] = python::ColumnsFromTable(t.slopes);
  out["psi_thresholds"] = python::ColumnsFromTable(t.psiThresholds);
  out["psi_slopes"] = python::ColumnsFromTable(t.psiSlopes);
  return out;
}

// The tidy tables of one job that has run, from its preference text, data and results.
py::object TidyJob(const std::string& prefs, const py::object& data, const py::list& results) {
  jobs::JobInput job;
  job.prefs = prefs;
  if (!data.is_none())
    job.data = ColumnMajor(data.cast<py::array_t<double, py::array::forcecast>>(), &job.rows);
  jobs::JobOutcome outcome;
  // The outcome is rebuilt from results that Python kept from an earlier run. It is marked as
  // successful by hand, since no job runs here; beyond that, just the results are filled in.
  outcome.ok = true;
  for (const py::handle item : results) {
    const auto entry = item.cast<py::tuple>();
    const auto values = entry[1].cast<py::array_t<double, py::array::forcecast>>();
    const py::buffer_info info = values.request();
    jobs::NamedArray a;
    a.name = entry[0].cast<std::string>();
    // A one-dimensional array of n values becomes n rows of one column.
    a.rows = info.ndim > 0 ? static_cast<size_t>(info.shape[0]) : 1;
    a.cols = info.ndim > 1 ? static_cast<size_t>(info.shape[1]) : 1;
    a.data.resize(a.rows * a.cols);  // column-major, whatever the array's own order
    // Elements are read by index, so C-ordered and Fortran-ordered input give the same result. In
    // a 3 x 2 array, row 1 of column 1 goes to 1 + 1 * 3 = 4.
    for (size_t j = 0; j < a.cols; ++j)
      for (size_t i = 0; i < a.rows; ++i)
        a.data[i + j * a.rows] = info.ndim > 1 ? *values.data(i, j) : *values.data(i);
    outcome.results.push_back(std::move(a));
  }
  study::JobTables tables;
  // By now everything is in C++ records, so the tables can be worked out without the GIL; TablesOf
  // runs after it is held again.
  const std::string error =
      Checked([&](std::string* e) { return study::TidyJob(job, outcome, &tables, e); });
  if (!error.empty()) return py::make_tuple(false, error);
  return py::make_tuple(true, TablesOf(tables));
}

}  // namespace

// Runs once, when Python first imports the module. A C++ exception thrown in here makes the import
// fail.
PYBIND11_MODULE(_core, m) {
  m.doc() = "The kelvora engine's job runner (use the kelvora package, not this module).";
  m.attr("__version__") = py::str(kEngineVersion);
  // pybind11 looks numpy's C API up on first use, running Python code (an import, a version
  // check). Done here, no call runs Python code before its work starts: a pending Ctrl-C
  // taken there by a finalizer (which ignores it) would be lost, and the work endless.
  py::array_t<double>(0);
  m.def("run_job", &RunJob, py::arg("prefs"), py::arg("data") = py::none(),
        py::arg("summary") = false,
        "Runs one job: preference text and an optional R x 3 array. Returns a dict with ok, "
        "error, results [(name, array)], format, console (bytes), warnings, prefs (the text "
        "run) and summary (its text when asked for).");
  // This and the next three are bound straight to the jobs functions, so they run with the GIL
  // held and have their results converted by pybind11/stl.h.
  m.def("option_keys", &jobs::OptionKeys, "Every option key, upper case.");
  m.def("is_option_key", &jobs::IsOptionKey, py::arg("name"),
        "True for an option or output key, in any case.");
  m.def("output_names", &jobs::OutputNames, "The names of the five outputs, in position order.");
  m.def("member_names", &jobs::MemberNames,
        "The members of a result bundle (est, sim, ...), in the engine's order.");
  m.def("curve", &Curve, py::arg("prefs"), py::arg("params"), py::arg("x"),
        "(ok, shape name or error, psi at x) for the shape the preference text chooses.");
  m.def("deviance_residuals", &DevianceResiduals, py::arg("correct"), py::arg("trials"),
        py::arg("psi"), "(ok, residuals or error): each block's deviance residual against psi.");
  m.def("entries", &Entries, py::arg("prefs"),
        "[(NAME, value)] of every entry of a preference text, in order.");
  m.def("job_levels", &JobLevels, py::arg("prefs"),
        "(ok, cuts or error, conf, psi_cuts): the levels the engine uses for this preference "
        "text.");
  // data has no default here, unlike in run_job, so a job without data must pass None.
  m.def("tidy_job", &TidyJob, py::arg("prefs"), py::arg("data"), py::arg("results"),
        "(ok, {params, thresholds, slopes, psi_thresholds, psi_slopes} columns or error) of "
        "one job's results.");
  m.def("selftest", &SelfTest, "(passed, console bytes) of the engine's self test.");
  m.def("load_job", &LoadJob, py::arg("path"),
        "(ok, text or error): a job file's preference text, read as the engine reads it.");
  // Both add their functions to this same module object, so their names must not clash with those
  // above.
  python::DefineStudy(m);
  python::DefineCoverage(m);
}
