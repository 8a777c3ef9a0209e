/*
 * Parses a copy of the preference text into an engine batch within an embedded host run and looks
 * the key up there. Text that yields no batch counts as not having the key.
 */
#include "jobs/prefs_keys.h"

#include <cstring>

#include "host/embedded/embedded.h"
#include "prefs/batch.h"
#include "runtime/registry.h"

namespace kelvora::jobs {

bool PrefsHaveKey(const std::string& prefs, const std::string& key) {
  bool found = false;
  embedded::run([&] {
    TabulaRasa();
    char* copy = New<char>(static_cast<uint32_t>(prefs.size() + 1));
    std::memcpy(copy, prefs.data(), prefs.size());
    Batch* batch = BatchString(copy, static_cast<uint32_t>(prefs.size()), true);
    found = batch != nullptr && IdentifierAppearsInBatch(batch, key.c_str());
    DisposeBatch(batch);
  });
  return found;
}

}  // namespace kelvora::jobs
