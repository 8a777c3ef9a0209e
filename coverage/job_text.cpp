/*
 * Rewrites option text through the engine's own batch reader, one "#KEY value" line per entry
 * kept, inside embedded::run so that an engine error comes back as a message.
 */
#include "coverage/job_text.h"

#include <cstring>

#include "host/embedded/embedded.h"
#include "jobs/engine_text.h"
#include "prefs/batch.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora::coverage {

bool FilterEntries(const std::string& text, const std::function<bool(const std::string&)>& drop,
                   std::string* filtered, std::string* error) {
  filtered->clear();
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    Batch* batch = jobs::CopyToBatch(text);
    // Text that yields no batch counts as success with an empty result.
    if (batch == nullptr) return;
    // Long enough for any key: the engine's own keys are far shorter.
    char name[256];
    uint32_t length = 0;
    while (const char* value = NextIdentifier(batch, &length, name, sizeof name, kEvery)) {
      if (drop(name)) continue;
      *filtered += '#';
      *filtered += name;
      *filtered += ' ';
      // The value is taken by its length, not up to a terminator.
      filtered->append(value, length);
      *filtered += '\n';
    }
    DisposeBatch(batch);
  });
  if (r.failed) *error = r.error;
  return !r.failed;
}

bool IsOutputKey(const std::string& key) {
  return key.rfind("WRITE_", 0) == 0 && key != "WRITE_FORMAT";
}

}  // namespace kelvora::coverage
