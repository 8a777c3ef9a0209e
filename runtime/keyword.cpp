// Choice of one word from a fixed list, with optional case folding and abbreviation.
#include "runtime/keyword.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora {

namespace {

// Compares up to the first difference or the end of either string; the input must then be used up.
// Input "me" against "mean" stops at i = 2 and matches only with allowAbbreviation, while "means"
// never matches "mean". An empty input abbreviates every word.
bool Matches(const char* word, const char* input, bool caseSensitive, bool allowAbbreviation) {
  size_t i = 0;
  while (input[i] != '\0' && word[i] != '\0') {
    // tolower is undefined for negative values other than EOF, which a plain char above 127 can
    // be.
    unsigned char a = static_cast<unsigned char>(input[i]);
    unsigned char b = static_cast<unsigned char>(word[i]);
    if (!caseSensitive) {
      a = static_cast<unsigned char>(std::tolower(a));
      b = static_cast<unsigned char>(std::tolower(b));
    }
    if (a != b) break;
    i++;
  }
  if (input[i] != '\0') return false;
  return allowAbbreviation || word[i] == '\0';
}

}  // namespace

int16_t MatchString(const char* what, const char* input, bool caseSensitive,
                    bool allowAbbreviation, bool errorIfNone, int32_t count, ...) {
  if (input == nullptr) input = "";
  if (what == nullptr) what = "";
  const char** words = count > 0 ? New<const char*>(static_cast<uint32_t>(count)) : nullptr;
  size_t totalLength = 0;
  va_list args;
  va_start(args, count);
  for (int32_t w = 0; w < count; w++) {
    const char* word = va_arg(args, const char*);
    words[w] = word != nullptr ? word : "";
    totalLength += std::strlen(words[w]);
  }
  va_end(args);

  int16_t position = 0;
  // The first match wins, so with abbreviations the order of the words decides between candidates.
  for (int32_t w = 0; w < count && position == 0; w++)
    if (Matches(words[w], input, caseSensitive, allowAbbreviation))
      position = static_cast<int16_t>(w + 1);

  if (position == 0 && errorIfNone) {
    // Each word takes a newline and a tab in front of it.
    size_t size = totalLength + 2 * static_cast<size_t>(count > 0 ? count : 0) + 1;
    // The final 1 is for the terminator: "mean" and "median" need 4 + 6 + 2 * 2 + 1 = 15
    // characters.
    char* list = New<char>(static_cast<uint32_t>(size));
    size_t used = 0;
    for (int32_t w = 0; w < count; w++)
      used += static_cast<size_t>(snprintf(list + used, size - used, "\n\t%s", words[w]));
    // VekError does not return, so the Destroy below is skipped and the sweep in RaiseError does
    // the clean-up. Its buffer holds kMessageBufferSize characters, so a long list is cut.
    VekError("Unrecognized %s \"%s\". Acceptable values are:%s", what, input, list);
  }
  Destroy(words);
  return position;
}

}  // namespace kelvora
