/*
 * Lets Python run the coverage check of a job's design, either in one call or as numbered parts
 * whose shares come back as bytes and are merged later. Arguments are first copied into plain C++
 * records, then the engine works with the GIL released, and the report becomes Python objects once
 * the GIL is held again. Engine failures are returned as (False, error, None), whereas bad
 * arguments and interruptions raise. The whole check and the merge build their report through the
 * same function, so both give Python the same layout.
 */
#include "coverage_binding.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "coverage/coverage.h"
#include "coverage/share.h"
#include "engine_call.h"
#include "jobs/parts.h"
#include "signals.h"

namespace py = pybind11;

namespace kelvora::python {

namespace {

// Copies into memory that numpy owns, so the vector may go out of scope afterwards. An empty
// vector may have a null data pointer, hence the test before memcpy.
py::array_t<double> Numbers(const std::vector<double>& v) {
  py::array_t<double> out(v.size());
  if (!v.empty()) std::memcpy(out.mutable_data(), v.data(), v.size() * sizeof(double));
  return out;
}

// The interval rows as (name, kind, values) columns, "n" numbers and "t" texts.
py::list IntervalColumns(const coverage::CoverageReport& r) {
  std::vector<std::string> quantity, kind;
  std::vector<double> cut, lower, upper, experiments, share, below, above, nan, se;
  // Every row adds one value to each vector, so the columns have equal length and index k means
  // the same interval in all of them. A new column needs its push here and its tuple below.
  for (const coverage::IntervalRow& i : r.intervals) {
    quantity.push_back(i.quantity);
    cut.push_back(i.cut);
    kind.push_back(coverage::KindName(i.kind));
    lower.push_back(i.lowerLevel);
    upper.push_back(i.upperLevel);
    experiments.push_back(i.experiments);
    share.push_back(i.coverage);
    below.push_back(i.below);
    above.push_back(i.above);
    nan.push_back(i.nan);
    se.push_back(i.coverageSe);
  }
  py::list columns;
  // Text columns reach Python as lists of str through the conversions of pybind11/stl.h, number
  // columns as float64 arrays. The "t" or "n" must match which of the two is passed.
  columns.append(py::make_tuple("quantity", "t", quantity));
  columns.append(py::make_tuple("cut", "n", Numbers(cut)));
  columns.append(py::make_tuple("kind", "t", kind));
  columns.append(py::make_tuple("lower_level", "n", Numbers(lower)));
  columns.append(py::make_tuple("upper_level", "n", Numbers(upper)));
  columns.append(py::make_tuple("experiments", "n", Numbers(experiments)));
  columns.append(py::make_tuple("coverage", "n", Numbers(share)));
  columns.append(py::make_tuple("below", "n", Numbers(below)));
  columns.append(py::make_tuple("above", "n", Numbers(above)));
  columns.append(py::make_tuple("nan", "n", Numbers(nan)));
  columns.append(py::make_tuple("coverage_se", "n", Numbers(se)));
  return columns;
}

// Uses the same (name, kind, values) layout as IntervalColumns, one entry per estimate row.
py::list EstimateColumns(const coverage::CoverageReport& r) {
  std::vector<std::string> quantity;
  std::vector<double> cut, truth, mean, bias, rmse;
  for (const coverage::EstimateRow& e : r.estimates) {
    quantity.push_back(e.quantity);
    cut.push_back(e.cut);
    truth.push_back(e.truth);
    mean.push_back(e.mean);
    bias.push_back(e.bias);
    rmse.push_back(e.rmse);
  }
  py::list columns;
  columns.append(py::make_tuple("quantity", "t", quantity));
  columns.append(py::make_tuple("cut", "n", Numbers(cut)));
  columns.append(py::make_tuple("truth", "n", Numbers(truth)));
  columns.append(py::make_tuple("mean", "n", Numbers(mean)));
  columns.append(py::make_tuple("bias", "n", Numbers(bias)));
  columns.append(py::make_tuple("rmse", "n", Numbers(rmse)));
  return columns;
}

// Creates Python objects throughout, so it must be called with the GIL held, after WithoutGil has
// returned.
py::dict ReportDict(const coverage::CoverageReport& report) {
  py::dict out;
  out["experiments"] = report.experiments;
  out["failed"] = report.failed;
  out["seed"] = report.seed;
  // The pair of pointers copies exactly four values, since a bare array would not convert to a
  // list.
  out["truth"] = std::vector<double>(report.truth, report.truth + 4);
  py::list failures;
  for (const coverage::Failure& f : report.failures)
    failures.append(py::make_tuple(f.message, f.count));
  out["failures"] = failures;
  out["coverage"] = IntervalColumns(report);
  out["estimates"] = EstimateColumns(report);
  return out;
}

// The job of a check: its options and, when not None, an R x 3 array (checked in Python).
jobs::JobInput CheckJob(const std::string& prefs, const py::object& data) {
  jobs::JobInput job;
  job.prefs = prefs;
  if (!data.is_none()) {
    // forcecast lets integer or float32 input through by converting it to double.
    const auto array = py::array_t<double, py::array::forcecast>::ensure(data);
    const py::buffer_info info = array.request();
    // The number of dimensions is tested first, because shape[1] exists only from two dimensions
    // on.
    if (info.ndim != 2 || info.shape[1] != 3)
      throw py::value_error("data must be a two-dimensional array with three columns");
    job.rows = static_cast<size_t>(info.shape[0]);
    auto view = array.unchecked<2>();
    // The engine wants column after column, whatever the array's own layout. With 5 rows, row 2 of
    // column 1 lands at 2 + 1 * 5 = 7. The copy also means that no Python memory is read once the
    // GIL is released.
    job.data.resize(job.rows * 3);
    for (size_t j = 0; j < 3; ++j)
      for (size_t i = 0; i < job.rows; ++i) job.data[i + j * job.rows] = view(i, j);
  }
  return job;
}

coverage::CoverageOptions CheckOptions(uint32_t experiments, unsigned threads) {
  coverage::CoverageOptions options;
  options.experiments = experiments;
  // 0 threads asks for one per hardware thread. hardware_concurrency may itself return 0 when it
  // can't tell, so the result is raised to at least 1.
  options.threads = threads > 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
  return options;
}

// (ok, error, report) of the check.
py::tuple Coverage(const std::string& prefs, const py::object& data, uint32_t experiments,
                   unsigned threads) {
  const jobs::JobInput job = CheckJob(prefs, data);
  coverage::CoverageOptions options = CheckOptions(experiments, threads);
  bool interrupted = false;
  // The callback holds a reference to a local flag, which is sound because the options and the run
  // both end within this function.
  options.keepGoing = [&interrupted] { return NoSignal(&interrupted); };
  coverage::CoverageReport report;
  std::string error;
  const bool ok = WithoutGil([&] { return coverage::RunCoverage(job, options, &report, &error); });
  // This comes before the look at ok: NoSignal has left a Python exception pending, and
  // error_already_set takes it over and raises it. Returning a tuple with an exception still
  // pending would be an error in Python.
  if (interrupted) throw py::error_already_set();
  if (!ok) return py::make_tuple(false, error, py::none());
  return py::make_tuple(true, "", ReportDict(report));
}

// (ok, error, share bytes) of part `part` of `parts` of the check.
py::tuple CoverageShare(const std::string& prefs, const py::object& data, uint32_t experiments,
                        uint32_t part, uint32_t parts, unsigned threads) {
  // Parts count from 1, so for 4 parts the valid values are 1 to 4. The test comes before the data
  // is copied.
  if (parts < 1 || part < 1 || part > parts)
    throw py::value_error("part must be from 1 to parts");
  const jobs::JobInput job = CheckJob(prefs, data);
  coverage::CoverageOptions options = CheckOptions(experiments, threads);
  bool interrupted = false;
  options.keepGoing = [&interrupted] { return NoSignal(&interrupted); };
  std::string share, error;
  const bool ok = WithoutGil(
      [&] { return coverage::RunCoverageShare(job, options, part, parts, &share, &error); });
  if (interrupted) throw py::error_already_set();
  if (!ok) return py::make_tuple(false, error, py::none());
  // Passed as bytes, because a str would have to be valid UTF-8.
  return py::make_tuple(true, "", py::bytes(share));
}

// pieces: [(source, share bytes, failure, part, parts)]; a failed part has failure set.
py::tuple CoverageMerge(const py::list& pieces) {
  // The pieces are copied out of their Python tuples here, while the GIL is held, as the merge
  // runs without it.
  std::vector<coverage::CoveragePiece> all;
  for (const py::handle& p : pieces) {
    const auto t = p.cast<py::tuple>();
    all.push_back({t[0].cast<std::string>(), t[1].cast<py::bytes>(), t[2].cast<std::string>(),
                   t[3].cast<uint32_t>(), t[4].cast<uint32_t>()});
  }
  coverage::CoverageReport report;
  std::string error;
  // No keepGoing is passed, so a Ctrl-C during the merge takes effect only after it returns.
  const bool ok = WithoutGil([&] { return coverage::MergeCoverage(all, &report, &error); });
  if (!ok) return py::make_tuple(false, error, py::none());
  return py::make_tuple(true, "", ReportDict(report));
}

}  // namespace

// Called while the module is being set up. The first three functions release the GIL for their
// work; chunks_of is bound directly and keeps it.
void DefineCoverage(py::module_& m) {
  m.def("coverage", &Coverage, py::arg("prefs"), py::arg("data"), py::arg("experiments"),
        py::arg("threads"),
        "(ok, error, report): the coverage check of a job's design; the report's tables as "
        "[(name, kind, values)] columns.");
  m.def("coverage_share", &CoverageShare, py::arg("prefs"), py::arg("data"),
        py::arg("experiments"), py::arg("part"), py::arg("parts"), py::arg("threads"),
        "(ok, error, share bytes): part `part` of `parts` of the check's experiments.");
  m.def("coverage_merge", &CoverageMerge, py::arg("pieces"),
        "(ok, error, report) from the pieces [(source, share, failure, part, parts)] of a "
        "check, as coverage gives it.");
  m.def("chunks_of", &jobs::ChunksOf, py::arg("items"), py::arg("chunk_size"),
        "The chunks of at most chunk_size items (0: the default size) that hold `items`.");
}

}  // namespace kelvora::python
