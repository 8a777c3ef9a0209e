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
};

struct HostStudy {
  bool ok = false;
  std::string error;
  std::vector<std::pair<std::string, Table>> tables;  // in the order the CLI writes them
  int32_t seed = 0;
  bool seedGiven = false;
  std::string summary;
  std::vector<HostGroup> groups;
};

HostStudy RunHostStudy(Table table, const HostStudyOptions& options);

}  // namespace kelvora::study
