#include "stats/progress.h"

namespace kelvora {

ProgressHook gProgressHook = nullptr;

}  // namespace kelvora
