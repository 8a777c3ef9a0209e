// Names that may be written in the caller workspace, and the copy of an array into it.
#include <cctype>
#include <cstring>

#include "bridge/bridge.h"
#include "runtime/errors.h"

namespace kelvora {

namespace {

constexpr size_t kMaxNameLength = 63;  // the host's limit for a variable name

bool AsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool AsciiDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

int mexAssignArray(mxArray* array, const char* name) {
  if (name == nullptr || name[0] == '\0')
    Bug("failed to assign an array in the caller workspace, because no name was supplied");
  if (std::strlen(name) > kMaxNameLength) {
    VekWarning("could not assign array '%s': name too long", name);
    return -1;
  }
  bool legal = std::isalpha(static_cast<unsigned char>(name[0])) != 0;
  for (const char* p = name + 1; legal && *p != '\0'; p++)
    legal = std::isalnum(static_cast<unsigned char>(*p)) != 0 || *p == '_';
  if (!legal) {
    VekWarning("could not assign array '%s': illegal name string", name);
    return -1;
  }
  if (array == nullptr) {
    VekWarning("no new content was available for the requested assignment to '%s'", name);
    return -1;
  }
  return mexPutVariable("caller", name, array);
}

// The target ends up inside a host command, so only plain ASCII names joined by dots pass:
// nothing in it can open a string, call a function or start another statement.
bool IsAssignableTarget(const char* target) {
  if (target == nullptr || target[0] == '\0') return false;
  if (std::strlen(target) > kMaxNameLength) return false;
  const char* p = target;
  while (true) {
    if (!AsciiLetter(*p)) return false;
    const char* start = p;
    p++;
    while (AsciiLetter(*p) || AsciiDigit(*p) || *p == '_') p++;
    if (static_cast<size_t>(p - start) > kMaxNameLength) return false;
    if (*p == '\0') return true;
    if (*p != '.') return false;
    p++;
  }
}

}  // namespace kelvora
