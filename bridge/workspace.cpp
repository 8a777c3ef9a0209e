// Writing a result to a workspace target (a variable or a dotted path of struct fields)
// through a temporary variable and a host command.
#include <cstdio>
#include <cstring>

#include "bridge/bridge.h"
#include "runtime/errors.h"

namespace kelvora {

namespace {

// Looks the target up through the host interface, never by evaluating text. The target has
// passed IsAssignableTarget, so every part is shorter than the buffer.
const mxArray* FindTarget(const char* target) {
  char part[64];
  const char* p = target;
  const mxArray* current = nullptr;
  bool first = true;
  while (true) {
    const char* dot = std::strchr(p, '.');
    size_t length = dot != nullptr ? static_cast<size_t>(dot - p) : std::strlen(p);
    if (length >= sizeof part) return nullptr;
    std::memcpy(part, p, length);
    part[length] = '\0';
    if (first) {
      current = mexGetVariablePtr("caller", part);
      first = false;
    } else {
      current = mxIsStruct(current) ? mxGetField(current, 0, part) : nullptr;
    }
    if (current == nullptr || dot == nullptr) return current;
    p = dot + 1;
  }
}

}  // namespace

const char* WorkspaceTemporary(const char* target) {
  thread_local char name[24];  // room for "MEX__TEMP_" and any int
  size_t rootLength = target != nullptr ? std::strcspn(target, ".") : 0;
  for (int k = 1; k < 100; k++) {
    if (k == 1)
      std::snprintf(name, sizeof name, "MEX__TEMP");
    else
      std::snprintf(name, sizeof name, "MEX__TEMP_%d", k);
    const bool isRoot = rootLength == std::strlen(name) && std::strncmp(target, name, rootLength) == 0;
    if (!isRoot && mexGetVariablePtr("caller", name) == nullptr) return name;
  }
  return nullptr;
}

int mexWriteToWorkspace(mxArray* array, const char* target, bool append) {
  if (!IsAssignableTarget(target)) {
    VekWarning("could not assign array '%s': illegal name string", target != nullptr ? target : "");
    return -1;
  }
  // The first append of a series has nothing to append to: it creates the target. Anything
  // but doubles would take the results into its own type (int8 rounds them): not touched.
  const mxArray* existing = append ? FindTarget(target) : nullptr;
  if (existing != nullptr && !mxIsDouble(existing)) {
    VekWarning("could not append data to %s, because it does not hold double values: it is "
               "left as it was",
               target);
    return -1;
  }
  append = existing != nullptr;
  const char* temporary = WorkspaceTemporary(target);
  if (temporary == nullptr) {
    VekWarning("could not assign data to %s: every temporary name from MEX__TEMP to "
               "MEX__TEMP_99 is taken",
               target);
    return -1;
  }
  int result = mexAssignArray(array, temporary);
  if (result != 0) return result;
  if (append)
    result = mexEvalf("%s = [[%s];%s]; builtin('clear', '%s')", target, target, temporary,
                      temporary);
  else
    result = mexEvalf("%s = %s; builtin('clear', '%s')", target, temporary, temporary);
  if (result != 0) {
    if (append)
      VekWarning("could not append data to %s, because the vertcat operation produced an error "
                 "in MATLAB",
                 target);
    else
      VekWarning("could not assign data to %s, because the assignment produced an error in "
                 "MATLAB",
                 target);
    mexEvalf("builtin('clear', '%s')", temporary);
  }
  return result;
}

}  // namespace kelvora
