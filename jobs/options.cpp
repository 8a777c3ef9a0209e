/*
 * Answers questions about preference text without running a job. Key names come from the engine's
 * key table, while entries and levels are read by engine code inside InHostCall, which turns an
 * engine failure into false and a message. Each reading works on its own batch made by
 * CopyToBatch, copies the results into standard containers and then releases the engine's memory.
 */
#include "jobs/options.h"

#include "jobs/engine_text.h"

#include <cstring>
#include <functional>

#include "host/embedded/embedded.h"
#include "prefs/batch.h"
#include "prefs/batch_chars.h"
#include "prefs/keys.h"
#include "runtime/registry.h"

namespace kelvora::jobs {

namespace {

constexpr int kEvery = 2;

}  // namespace

std::vector<std::string> OptionKeys() {
  std::vector<std::string> keys;
  for (int key = 0; key < kKeyCount; key++) keys.emplace_back(KeyName(key));
  return keys;
}

bool IsOptionKey(const std::string& name) {
  std::string upper;
  for (char c : name) upper += Upper(c);
  for (int key = 0; key < kKeyCount; key++)
    if (upper == KeyName(key)) return true;
  // Output keys are not in the numbered key table, so they are tried last, with the name already
  // in upper case.
  return IsOutputKey(upper.c_str());
}

// Entries are appended as they are read, so after a failure the list may hold those that came
// before it.
bool Entries(const std::string& prefs, std::vector<std::pair<std::string, std::string>>* entries,
             std::string* error) {
  entries->clear();
  if (prefs.empty()) return true;
  return InHostCall(
      [&] {
        Batch* batch = CopyToBatch(prefs);
        char name[kWordSize];
        uint32_t length = 0;
        const char* value;
        while (batch != nullptr &&
               (value = NextIdentifier(batch, &length, name, sizeof name, kEvery)) != nullptr)
          entries->emplace_back(name, std::string(value, length));
        DisposeBatch(batch);
      },
      error);
}

bool JobLevels(const std::string& prefs, std::vector<double>* cuts, std::vector<double>* conf,
               std::string* error, std::vector<double>* psiCuts) {
  return InHostCall(
      [&] {
        Batch* batch = prefs.empty() ? nullptr : CopyToBatch(prefs);
        RunSettings settings{};
        bool read[kKeyCount] = {};
        PrefsState s{};
        s.batch = batch;
        s.settings = &settings;
        s.read = read;
        // psiCuts is read even when the caller passes none, so a bad value there fails the call
        // too.
        for (int key : {kCuts, kPsiCuts, kConf}) {
          if (batch != nullptr && IdentifierAppearsInBatch(batch, KeyName(key))) {
            uint32_t length = 0;
            const char* value = FindVariableInBatch(batch, KeyName(key), &length, kLast);
            read[key] = true;
            ReadSimulationKey(s, key, value, length);
          }
          // Called whether or not the text has the key, since a missing one still needs its
          // default.
          FinishSimulationKey(s, key);
        }
        // The levels must be copied out before the arrays are destroyed below.
        cuts->assign(settings.cuts, settings.cuts + settings.nCuts);
        conf->assign(settings.conf, settings.conf + settings.nConf);
        if (psiCuts != nullptr)
          psiCuts->assign(settings.psiCuts, settings.psiCuts + settings.nPsiCuts);
        Destroy(settings.cuts);
        Destroy(settings.psiCuts);
        Destroy(settings.conf);
        DisposeBatch(batch);
      },
      error);
}

}  // namespace kelvora::jobs
