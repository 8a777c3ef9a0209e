#pragma once

#include <cstdint>

namespace kelvora {

// Position (from 1) of the first of `count` words (const char*) that `input` names; 0 if
// none (or VekError listing the words when errorIfNone).
int16_t MatchString(const char* what, const char* input, bool caseSensitive,
                    bool allowAbbreviation, bool errorIfNone, int32_t count, ...);

}  // namespace kelvora
