/*
 * Turns the engine's arrays into named matrices: first the positional outputs, then the workspace,
 * walked recursively through its structs. CollectResults reads the workspace as it stands, so it
 * has to run before the workspace is cleared.
 */
#include "jobs/results.h"

#include <iterator>

#include "prefs/prefs.h"

namespace kelvora::jobs {

const char* const kOutputNames[5] = {"est", "stats", "sim", "simstats", "ldot"};

std::vector<std::string> OutputNames() {
  return std::vector<std::string>(std::begin(kOutputNames), std::end(kOutputNames));
}

std::vector<std::string> MemberNames() { return BundleMemberNames(); }

namespace {

NamedArray FromArray(const std::string& name, const mxArray* a) {
  NamedArray out;
  out.name = name;
  const std::vector<size_t> dims = embedded::dims(a);
  out.rows = dims.empty() ? 0 : dims[0];
  // Dimensions after the first are folded into columns: 2 x 3 x 4 becomes 2 rows by 12 columns,
  // and no dimensions at all give 0 by 0.
  out.cols = dims.size() < 2 ? (dims.empty() ? 0 : 1) : 1;
  for (size_t d = 1; d < dims.size(); ++d) out.cols *= dims[d];
  out.data = embedded::values(a);
  return out;
}

// Depth-first over struct fields, so fit.est, fit.sim, ... come out in creation order.
void Collect(const std::string& name, const mxArray* a, std::vector<NamedArray>& out) {
  if (a == nullptr) return;
  if (mxIsStruct(a)) {
    // Only element 0 of a struct array is followed. Values that are neither struct nor double are
    // left out without a message.
    for (const std::string& field : embedded::fieldNames(a))
      Collect(name + "." + field, mxGetField(a, 0, field.c_str()), out);
  } else if (mxIsDouble(a)) {
    out.push_back(FromArray(name, a));
  }
}

}  // namespace

std::vector<NamedArray> CollectResults(const embedded::CallResult& call) {
  std::vector<NamedArray> out;
  // A null output is skipped but keeps its position, so the later ones still get their own names.
  for (size_t i = 0; i < call.outputs.size() && i < 5; ++i)
    if (call.outputs[i] != nullptr) out.push_back(FromArray(kOutputNames[i], call.outputs[i]));
  // A workspace variable that takes one of the output names is kept apart from the output.
  for (const std::string& name : embedded::variableNames()) {
    bool clash = false;
    for (const char* output : kOutputNames) clash = clash || name == output;
    Collect(clash ? "workspace." + name : name, embedded::variable(name), out);
  }
  return out;
}

}  // namespace kelvora::jobs
