// Work split into parts that run side by side on threads of their own.
#pragma once

#include <functional>

namespace kelvora {

// Calls part(0) .. part(count - 1) and returns when every one has ended: part 0 on the
// calling thread, each other on a thread of its own, or on the calling thread after part 0
// when no thread can be started for it (the process may be out of threads or of address
// space), so that the work is done either way. What a part throws is thrown again on the
// calling thread once every part has ended (the first part's first).
void RunParts(unsigned count, const std::function<void(unsigned)>& part);

}  // namespace kelvora
