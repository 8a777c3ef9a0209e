// kelvora_study_mex for GNU Octave and MATLAB: a whole study (the same runner as the
// command-line program, Python and R) on a struct of columns, its tables back as structs of
// columns. This file is the only one of the module compiled against the host's mex.h; the
// study runner, the job runner, the engine and the embedded host it runs on are compiled as
// they are everywhere else (their mexFunction renamed, every symbol but this file's entry
// point kept inside the module), so no engine code ever calls the host.
//
//   tables = kelvora_study_mex(columns, options)
//     columns  struct of columns (double, logical or cell arrays of texts), one row each
//     options  struct of texts: x, correct, trials, wrong, prefs, model; cell arrays of texts:
//              by, compare_within, conditions, compare
//     tables   struct: one struct of columns per table, seed, seed_given, summary,
//              n_intervals, psi_cuts, and groups (key, ok, error, prefs per group)
//
//   [psi, shape] = kelvora_study_mex('curve', prefs, params, x)
//     the fitted curve of the figures: psi at each x (a row) for params (alpha, beta, gamma,
//     lambda) and the shape of the preference text prefs, with the shape's name
#include <mex.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "study_run.h"

namespace {

using kelvora::study::Column;
using kelvora::study::Kind;
using kelvora::study::Table;

std::string Text(const mxArray* a) {
  if (a == nullptr || !mxIsChar(a)) return "";
  char* chars = mxArrayToString(a);
  std::string text = chars != nullptr ? chars : "";
  mxFree(chars);
  return text;
}

std::vector<std::string> Texts(const mxArray* a) {
  std::vector<std::string> out;
  if (a == nullptr) return out;
  if (mxIsChar(a)) return {Text(a)};
  if (mxIsCell(a))
    for (size_t i = 0; i < mxGetNumberOfElements(a); ++i) out.push_back(Text(mxGetCell(a, i)));
  return out;
}

// The columns of the struct; false with `error` for a field of another kind.
bool ReadTable(const mxArray* s, Table* table, std::string* error) {
  const int fields = mxGetNumberOfFields(s);
  for (int f = 0; f < fields; ++f) {
    const mxArray* a = mxGetFieldByNumber(s, 0, f);
    const std::string name = mxGetFieldNameByNumber(s, f);
    const size_t n = mxGetNumberOfElements(a);
    Column c;
    c.name = name;
    if (mxIsDouble(a) && !mxIsComplex(a)) {
      c.kind = Kind::kNumber;
      c.numbers.assign(mxGetPr(a), mxGetPr(a) + n);
    } else if (mxIsLogical(a)) {
      c.kind = Kind::kBoolean;
      const mxLogical* v = mxGetLogicals(a);
      for (size_t i = 0; i < n; ++i) c.booleans.push_back(v[i]);
    } else if (mxIsCell(a)) {
      c.kind = Kind::kText;
      for (size_t i = 0; i < n; ++i) {
        const mxArray* cell = mxGetCell(a, i);
        if (cell == nullptr || !mxIsChar(cell)) {
          *error = "column \"" + name + "\": a cell array of a table holds texts only";
          return false;
        }
        c.texts.push_back(Text(cell));
      }
    } else {
      *error = "column \"" + name + "\" is neither double, logical nor a cell array of texts";
      return false;
    }
    table->columns.push_back(std::move(c));
  }
  return true;
}

mxArray* ColumnArray(const Column& c) {
  const size_t n = c.size();
  switch (c.kind) {
    case Kind::kNumber: {
      mxArray* a = mxCreateDoubleMatrix(n, 1, mxREAL);
      if (n > 0) std::memcpy(mxGetPr(a), c.numbers.data(), n * sizeof(double));
      return a;
    }
    case Kind::kBoolean: {
      mxArray* a = mxCreateLogicalMatrix(n, 1);
      for (size_t i = 0; i < n; ++i) mxGetLogicals(a)[i] = c.booleans[i];
      return a;
    }
    case Kind::kText: {
      mxArray* a = mxCreateCellMatrix(n, 1);
      for (size_t i = 0; i < n; ++i) mxSetCell(a, i, mxCreateString(c.texts[i].c_str()));
      return a;
    }
  }
  return mxCreateDoubleMatrix(0, 0, mxREAL);
}

// A struct with one field per column; columns whose names are not valid field names keep
// their order under their own names, which Octave takes as they are.
mxArray* TableStruct(const Table& t) {
  mxArray* s = mxCreateStructMatrix(1, 1, 0, nullptr);
  for (const Column& c : t.columns) {
    const int f = mxAddField(s, c.name.c_str());
    if (f >= 0) mxSetFieldByNumber(s, 0, f, ColumnArray(c));
  }
  return s;
}

void SetField(mxArray* s, const char* name, mxArray* value) {
  const int f = mxAddField(s, name);
  mxSetFieldByNumber(s, 0, f, value);
}

// Runs the study; everything it makes is gone before the host is called again, so that an
// error raised by the host (it does not return) leaves nothing behind.
mxArray* Study(const mxArray* columns, const mxArray* options, std::string* error) {
  Table table;
  if (!ReadTable(columns, &table, error)) return nullptr;
  kelvora::study::HostStudyOptions o;
  auto field = [&](const char* name) { return mxGetField(options, 0, name); };
  o.x = Text(field("x"));
  o.correct = Text(field("correct"));
  o.trials = Text(field("trials"));
  o.wrong = Text(field("wrong"));
  o.prefs = Text(field("prefs"));
  o.model = Text(field("model"));
  o.by = Texts(field("by"));
  o.compareWithin = Texts(field("compare_within"));
  o.conditions = Texts(field("conditions"));
  o.compare = Texts(field("compare"));
  const kelvora::study::HostStudy result = kelvora::study::RunHostStudy(std::move(table), o);
  if (!result.ok) {
    *error = result.error;
    return nullptr;
  }
  mxArray* out = mxCreateStructMatrix(1, 1, 0, nullptr);
  for (const auto& [name, t] : result.tables) SetField(out, name.c_str(), TableStruct(t));
  SetField(out, "seed", mxCreateDoubleScalar(result.seed));
  SetField(out, "seed_given", mxCreateLogicalScalar(result.seedGiven));
  SetField(out, "summary", mxCreateString(result.summary.c_str()));
  SetField(out, "n_intervals", mxCreateDoubleScalar(result.nIntervals));
  mxArray* psiCuts = mxCreateDoubleMatrix(1, result.psiCuts.size(), mxREAL);
  if (!result.psiCuts.empty())
    std::memcpy(mxGetPr(psiCuts), result.psiCuts.data(), result.psiCuts.size() * sizeof(double));
  SetField(out, "psi_cuts", psiCuts);
  const char* groupFields[] = {"key", "ok", "error", "prefs"};
  mxArray* groups = mxCreateStructMatrix(result.groups.size(), 1, 4, groupFields);
  for (size_t g = 0; g < result.groups.size(); ++g) {
    const kelvora::study::HostGroup& group = result.groups[g];
    mxArray* key = mxCreateCellMatrix(1, group.key.size());
    for (size_t k = 0; k < group.key.size(); ++k)
      mxSetCell(key, k, mxCreateString(group.key[k].c_str()));
    mxSetField(groups, g, "key", key);
    mxSetField(groups, g, "ok", mxCreateLogicalScalar(group.ok));
    mxSetField(groups, g, "error", mxCreateString(group.error.c_str()));
    mxSetField(groups, g, "prefs", mxCreateString(group.prefs.c_str()));
  }
  SetField(out, "groups", groups);
  return out;
}

bool IsRealDoubles(const mxArray* a) { return mxIsDouble(a) && !mxIsComplex(a); }

// The curve form: psi (a row, one value per x) in plhs[0] and the shape's name in plhs[1].
void Curve(int nlhs, mxArray* plhs[], const mxArray* prefs, const mxArray* params,
           const mxArray* x, std::string* error) {
  if (!mxIsChar(prefs) || !IsRealDoubles(params) || mxGetNumberOfElements(params) != 4 ||
      !IsRealDoubles(x)) {
    *error = "kelvora_study_mex('curve', prefs, params, x) takes a text, four parameters and "
             "the levels";
    return;
  }
  const double* levels = mxGetPr(x);
  const std::vector<double> xs(levels, levels + mxGetNumberOfElements(x));
  std::vector<double> psi;
  std::string shape;
  if (!kelvora::study::HostCurve(Text(prefs), mxGetPr(params), xs, &psi, &shape, error)) return;
  plhs[0] = mxCreateDoubleMatrix(1, psi.size(), mxREAL);
  if (!psi.empty()) std::memcpy(mxGetPr(plhs[0]), psi.data(), psi.size() * sizeof(double));
  if (nlhs > 1) plhs[1] = mxCreateString(shape.c_str());
}

}  // namespace

extern "C" void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]) {
  static char message[4096];
  bool failed = false;
  {
    std::string error;
    if (nrhs == 4 && Text(prhs[0]) == "curve") {
      Curve(nlhs, plhs, prhs[1], prhs[2], prhs[3], &error);
    } else if (nrhs != 2 || !mxIsStruct(prhs[0]) || !mxIsStruct(prhs[1]) ||
               mxGetNumberOfElements(prhs[0]) != 1 || mxGetNumberOfElements(prhs[1]) != 1) {
      error = "kelvora_study_mex(columns, options) takes two scalar structs";
    } else {
      plhs[0] = Study(prhs[0], prhs[1], &error);
    }
    failed = !error.empty();
    std::snprintf(message, sizeof message, "%s", error.c_str());
  }
  if (failed) mexErrMsgTxt(message);
}
