#include "study_binding.h"

#include <pybind11/stl.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine_call.h"
#include "signals.h"
#include "study/comparisons.h"
#include "study/share.h"
#include "study/study.h"
#include "study/summary.h"
#include "tables.h"

namespace py = pybind11;

namespace kelvora::python {

namespace {

// A finished study, kept for the tables that are made when they are asked for.
struct StudyHandle {
  std::shared_ptr<const study::StudyResult> result;
  py::list Comparisons() const {
    study::Table table;
    WithoutGil([&] { table = study::AllComparisons(*result); });
    return ColumnsFromTable(table);
  }
};

// The result of a study as the package takes it, or (False, error, None).
py::tuple StudyTuple(std::shared_ptr<const study::StudyResult> result) {
  if (!result->ok) return py::make_tuple(false, result->error, py::none());
  py::dict out;
  out["params"] = ColumnsFromTable(result->params);
  out["thresholds"] = ColumnsFromTable(result->thresholds);
  out["slopes"] = ColumnsFromTable(result->slopes);
  out["psi_cuts"] = result->psiCuts;
  out["psi_thresholds"] = ColumnsFromTable(result->psiThresholds);
  out["psi_slopes"] = ColumnsFromTable(result->psiSlopes);
  out["fits"] = ColumnsFromTable(result->fits);
  out["blocks"] = ColumnsFromTable(result->blocks);
  out["has_comparisons"] = result->hasComparisons;
  out["joint"] = result->joint;
  out["models"] = ColumnsFromTable(result->models);
  out["model_comparisons"] = ColumnsFromTable(result->modelComparisons);
  out["coefficients"] = ColumnsFromTable(result->coefficients);
  out["seed"] = result->studySeed;
  out["seed_given"] = result->seedGiven;
  std::string summary;
  WithoutGil([&] { summary = study::StudySummary(*result); });
  out["summary"] = summary;
  py::list groups;
  for (const study::GroupResult& g : result->groups)
    groups.append(py::make_tuple(g.key, g.ok, g.error, g.job.prefs, g.outcome.warnings));
  out["groups"] = groups;
  out["handle"] = StudyHandle{result};
  return py::make_tuple(true, "", out);
}

// The study's table from a table file's path or from [(name, kind, values)] columns; false
// with `error` set when the file cannot be read.
bool ReadInput(const py::object& table, const std::string& source, study::StudyInput* input,
               std::string* error) {
  input->source = source;
  if (!py::isinstance<py::str>(table)) {
    input->table = TableFromColumns(table.cast<py::list>());
    return true;
  }
  const auto path = table.cast<std::string>();
  input->source = study::SourceName(path);
  *error = Checked([&](std::string* e) { return study::ReadTableFile(path, &input->table, e); });
  return error->empty();
}

py::tuple RunStudy(const py::object& table, const std::string& source,
                   const study::Options& settings) {
  study::StudyInput input;
  std::string error;
  if (!ReadInput(table, source, &input, &error)) return py::make_tuple(false, error, py::none());
  study::Options options = settings;
  bool interrupted = false;
  options.keepGoing = [&interrupted] { return NoSignal(&interrupted); };
  auto result = std::make_shared<study::StudyResult>();
  WithoutGil([&] { *result = study::RunStudy(input, options); });
  if (interrupted) throw py::error_already_set();
  return StudyTuple(result);
}

// (ok, error, {seed, seed_given, groups, chunks: [bytes]}): the study split into chunks of
// at most chunk_size groups (0: the default size).
py::tuple SplitStudy(const py::object& table, const std::string& source,
                     const study::Options& options, size_t chunkSize) {
  study::StudyInput input;
  std::string error;
  if (!ReadInput(table, source, &input, &error)) return py::make_tuple(false, error, py::none());
  study::StudySplit split;
  WithoutGil([&] { split = study::SplitStudy(input, options, 0, chunkSize); });
  if (!split.ok) return py::make_tuple(false, split.error, py::none());
  py::dict out;
  out["seed"] = split.studySeed;
  out["seed_given"] = split.seedGiven;
  out["groups"] = split.groups;
  py::list chunks;
  for (const std::string& c : split.chunks) chunks.append(py::bytes(c));
  out["chunks"] = chunks;
  return py::make_tuple(true, "", out);
}

// (ok, error, share bytes) of a chunk run on `parallel` threads: not ok for bytes that are no
// chunk, or a study refused (the same for every chunk). Only Python's main thread sees
// signals: elsewhere (the threads of a dask worker, where several chunks run at once) asking
// would only take the GIL for every run of every group.
py::tuple RunChunk(const py::bytes& chunk, unsigned parallel, bool interruptible) {
  const std::string bytes = chunk;
  std::string share, error;
  bool interrupted = false;
  std::function<bool()> keepGoing;
  if (interruptible) keepGoing = [&interrupted] { return NoSignal(&interrupted); };
  const bool ok = WithoutGil(
      [&] { return study::RunStudyChunk(bytes, parallel, keepGoing, &share, &error); });
  if (interrupted) throw py::error_already_set();
  if (!ok) return py::make_tuple(false, error, py::none());
  return py::make_tuple(true, "", py::bytes(share));
}

// pieces: [(source, bytes, failure)], a share with failure "" or a chunk that failed.
py::tuple MergeStudy(const py::list& pieces) {
  std::vector<study::StudyPiece> all;
  for (const py::handle& p : pieces) {
    const auto t = p.cast<py::tuple>();
    all.push_back({t[0].cast<std::string>(), t[1].cast<py::bytes>(), t[2].cast<std::string>()});
  }
  auto result = std::make_shared<study::StudyResult>();
  WithoutGil([&] { *result = study::MergeStudy(all); });
  return StudyTuple(result);
}

study::Options StudyOptions(const std::string& x, const std::string& correct,
                            const std::string& trials, const std::string& wrong,
                            const std::vector<std::string>& by,
                            const std::vector<std::string>& compareWithin,
                            const std::vector<std::vector<std::string>>& levels,
                            const std::string& prefs, unsigned parallel) {
  study::Options o;
  o.levels = levels;
  o.x = x;
  o.correct = correct;
  o.trials = trials;
  o.wrong = wrong;
  o.by = by;
  o.compareWithin = compareWithin;
  o.prefs = prefs;
  o.parallel = parallel;
  return o;
}

// The options with conditions fitted jointly under `model`, compared with `compare`.
study::Options JointOptions(study::Options o, const std::vector<std::string>& conditions,
                            const std::string& model, const std::vector<std::string>& compare) {
  o.conditions = conditions;
  o.model = model;
  o.compare = compare;
  return o;
}

}  // namespace

void DefineStudy(py::module_& m) {
  py::class_<study::Options>(m, "StudyOptions");
  py::class_<StudyHandle>(m, "StudyHandle")
      .def("comparisons", &StudyHandle::Comparisons,
           "The comparisons table's columns, made from the groups' runs now.");
  m.def("study_options", &StudyOptions);
  m.def("joint_options", &JointOptions, py::arg("options"), py::arg("conditions"),
        py::arg("model"), py::arg("compare"),
        "The options with conditions fitted jointly under a model, compared with others.");
  m.def("run_study", &RunStudy, py::arg("table"), py::arg("source"), py::arg("options"),
        "(ok, error, result): a study of a table ([(name, kind, values)]) or a table file.");
  m.def("study_split", &SplitStudy, py::arg("table"), py::arg("source"), py::arg("options"),
        py::arg("chunk_size"),
        "(ok, error, {seed, seed_given, groups, chunks}): the study's groups as chunks of at "
        "most chunk_size groups (0: the default), each bytes that a worker runs.");
  m.def("study_run_chunk", &RunChunk, py::arg("chunk"), py::arg("parallel"),
        py::arg("interruptible"),
        "(ok, error, share bytes) of one chunk of a study, its groups run on `parallel` "
        "threads; interruptible: Ctrl-C stops it (on Python's main thread only).");
  m.def("study_merge", &MergeStudy, py::arg("pieces"),
        "(ok, error, result) of a study from its pieces [(source, share or chunk, failure)], "
        "as run_study gives it.");
}

}  // namespace kelvora::python
