// Writing a result to a workspace target (a variable or a dotted path of struct fields)
// through the temporary variable MEX__TEMP and a host command.
#include <cstring>

#include "host/bridge.h"
#include "runtime/errors.h"

namespace kelvora {

namespace {

// Looks the target up through the host interface, never by evaluating text. The target has
// passed IsAssignableTarget, so every part is shorter than the buffer.
bool TargetExists(const char* target) {
  char part[64];
  const char* p = target;
  const mxArray* current = nullptr;
  bool first = true;
  while (true) {
    const char* dot = std::strchr(p, '.');
    size_t length = dot != nullptr ? static_cast<size_t>(dot - p) : std::strlen(p);
    if (length >= sizeof part) return false;
    std::memcpy(part, p, length);
    part[length] = '\0';
    if (first) {
      current = mexGetVariablePtr("caller", part);
      first = false;
    } else {
      current = mxIsStruct(current) ? mxGetField(current, 0, part) : nullptr;
    }
    if (current == nullptr) return false;
    if (dot == nullptr) return true;
    p = dot + 1;
  }
}

}  // namespace

int mexWriteToWorkspace(mxArray* array, const char* target, bool append) {
  if (!IsAssignableTarget(target)) {
    VekWarning("could not assign array '%s': illegal name string", target != nullptr ? target : "");
    return -1;
  }
  int result = mexAssignArray(array, "MEX__TEMP");
  if (result != 0) return result;
  // The first append of a series has nothing to append to: it creates the target.
  if (append && !TargetExists(target)) append = false;
  if (append)
    result = mexEvalf("%s = [[%s];MEX__TEMP]; clear MEX__TEMP", target, target);
  else
    result = mexEvalf("%s = MEX__TEMP; clear MEX__TEMP", target);
  if (result != 0) {
    if (append)
      VekWarning("could not append data to %s, because the vertcat operation produced an error "
                 "in MATLAB",
                 target);
    else
      VekWarning("could not assign data to %s, because the assignment produced an error in "
                 "MATLAB",
                 target);
    mexEvalString("clear MEX__TEMP");
  }
  return result;
}

}  // namespace kelvora
