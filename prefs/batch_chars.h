// Character classes of the batch format.
#pragma once

#include <cctype>

namespace kelvora {

// Bytes outside the 7-bit range are never white space, whatever the locale says, so that a
// name or a value written in another encoding stays in one piece.
inline bool IsBlank(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x80 && std::isspace(u) != 0;
}

inline bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }

inline char Upper(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  return u < 0x80 ? static_cast<char>(std::toupper(u)) : c;
}

}  // namespace kelvora
