// The study runner as kelvora_study_mex calls it: plain values only, so that the gateway,
// compiled against the host's mex.h, never sees the embedded host's interface.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "study/table.h"

namespace kelvora::study {

struct HostStudyOptions {
  std::string x, correct, trials, wrong, prefs, model;
  std::vector<std::string> by, compareWithin, conditions, compare;
};

struct HostGroup {
  std::vector<std::string> key;
  bool ok = false;
  std::string error;
  std::string prefs;  // the preference text the group's job ran with
};

struct HostStudy {
  bool ok = false;
  std::string error;
  std::vector<std::pair<std::string, Table>> tables;  // in the order the CLI writes them
  int32_t seed = 0;
  bool seedGiven = false;
  std::string summary;
  int nIntervals = 2;            // the job's #n_intervals: 1 for a yes/no task
  std::vector<double> psiCuts;  // its levels of psi
  std::vector<HostGroup> groups;
};

HostStudy RunHostStudy(Table table, const HostStudyOptions& options);

// psi at each x for the parameters (alpha, beta, gamma, lambda) and the shape of `prefs`, by
// the engine's shape functions, as the figures draw it. False with `error` set for an
// unknown shape.
bool HostCurve(const std::string& prefs, const double params[4], const std::vector<double>& x,
               std::vector<double>* psi, std::string* shape, std::string* error);

}  // namespace kelvora::study
