// Engine code that looks at a job without running it: the job's preference text as a batch,
// inside one quiet host call (its console text and warnings reach no sink).
#pragma once

#include <functional>
#include <string>

#include "prefs/batch.h"

namespace kelvora::jobs {

// A registered copy of `text` as a batch that owns it; null for an empty text.
Batch* CopyToBatch(const std::string& text);

// Runs body with a fresh runtime in one quiet host call; false with `error` set when it
// raised an error. `console`, when given, receives what the body printed.
bool InQuietCall(const std::function<void()>& body, std::string* error,
                 std::string* console = nullptr);

}  // namespace kelvora::jobs
