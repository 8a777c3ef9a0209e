// Memory that runs out is a user's error with a message, not a crash: every step of the
// program says what it is doing, and main reports "kelvora: error: out of memory while
// DOING" with exit status 1.
#pragma once

#include <new>

namespace kelvora::cli {

struct OutOfMemory {
  const char* doing;  // "reading the table", ...
};

// Runs `step`; an allocation that fails in it becomes an OutOfMemory naming `doing`.
template <typename Step>
auto While(const char* doing, Step&& step) -> decltype(step()) {
  try {
    return step();
  } catch (const std::bad_alloc&) {
    throw OutOfMemory{doing};
  }
}

}  // namespace kelvora::cli
