#pragma once

namespace kelvora {

// Checks and reports the IEEE behaviour of infinities and NaNs; true if every check passed.
bool TestFloatingPointBehaviour();

}  // namespace kelvora
