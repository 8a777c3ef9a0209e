// Shared by the runtime tests: quiet host sinks and short-hands for engine runs.
#pragma once

#include <limits>
#include <string>

#include "host/embedded/embedded.h"

namespace kelvora::testing {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

inline std::string Stars() { return std::string(62, '*'); }

}  // namespace kelvora::testing
