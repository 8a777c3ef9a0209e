// Converting entry values into booleans, numbers, lists of numbers and strings.
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "prefs/batch.h"
#include "prefs/batch_chars.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {

// Copies an entry's value, given as a pointer and a length because the batch text need not be
// terminated, into a terminated buffer and converts it from there. Lists are parsed twice, once to
// count and check the entries and once to store them, so nothing is written before the count is
// known to fit. A scalar is a list of exactly one number. A null value gives false, a null list or
// a null string, but for a scalar it counts as empty text and fails the count.
bool ReadBoolean(const char* value, uint32_t length, const char* option) {
  if (value == nullptr) return false;
  char word[6];
  const uint32_t n = std::min<uint32_t>(length, 5);
  for (uint32_t i = 0; i < n; i++) word[i] = Upper(value[i]);
  word[n] = '\0';
  if (std::strcmp(word, "TRUE") == 0 || std::strcmp(word, "1") == 0) return true;
  if (std::strcmp(word, "FALSE") == 0 || std::strcmp(word, "0") == 0) return false;
  VekError(
      "Batch file error:\n%s must be \"TRUE\" (or 1) or \"FALSE\" (or 0) - found illegal entry "
      "\"%s\"",
      option, word);
}

namespace {

// Parses the numbers of a terminated text; stores them when `out` is given. Returns the
// number of parse attempts and sets `bad` when the last one met a character that cannot
// follow a number.
uint32_t ParseNumbers(const char* text, const char* end, double* out, uint32_t limit,
                      bool* bad) {
  *bad = false;
  // Counts attempts, not successes: if the third entry fails, the result is 3 and ReadDoubles can
  // name entry #3 in its message.
  uint32_t count = 0;
  const char* p = text;
  while (count < limit) {
    // Blanks before the closing bracket of "[1 2 ]" are not an entry.
    while (p < end && IsBlank(*p)) p++;
    if (p >= end) break;
    char* next = nullptr;
    const double v = improved_strtod(p, &next);
    count++;
    // An attempt that does not move past p would repeat forever, so it ends the loop as bad, as
    // does a number out of range.
    if (errno == ERANGE || next == nullptr || next <= p) {
      *bad = true;
      break;
    }
    // The counting pass gives no buffer and only needs the return value.
    if (out != nullptr) out[count - 1] = v;
    p = next;
  }
  return count;
}

bool IsOpening(char c) { return c == '(' || c == '[' || c == '{'; }
bool IsClosing(char c) { return c == ')' || c == ']' || c == '}'; }

}  // namespace

double* ReadDoubles(const char* value, uint32_t length, double* destination, uint32_t* count,
                    uint32_t minCount, uint32_t maxCount, const char* option) {
  if (count != nullptr) *count = 0;
  if (value == nullptr) return nullptr;

  uint32_t from = 0;
  uint32_t to = length;
  // Each end is tested on its own against the remaining range, so a lone "[" leaves an empty list.
  // "[1 2 3]" has length 7 and becomes from 1, to 6, n 5.
  if (to > from && IsOpening(value[from])) from++;
  if (to > from && IsClosing(value[to - 1])) to--;
  // The value lies inside the batch text, which need not be terminated.
  const uint32_t n = to - from;
  char* text = New<char>(n + 1);
  std::memcpy(text, value + from, n);
  text[n] = '\0';

  bool bad = false;
  const uint32_t found = ParseNumbers(text, text + n, nullptr, UINT32_MAX, &bad);
  if (bad) {
    Destroy(text);
    VekError("Bad numeric format in entry #%d of %s", static_cast<int>(found), option);
  }
  // A maxCount of 0 switches off both bounds, minCount included.
  if (maxCount != 0 && maxCount < minCount) Bug("ReadDoublesFromBatch(): minNVals > maxNVals");
  if (maxCount != 0 && (found < minCount || found > maxCount)) {
    Destroy(text);
    if (minCount == maxCount)
      VekError("%s should contain %d numeric value%s", option, static_cast<int>(minCount),
               minCount == 1 ? "" : "s");
    VekError("%s should contain between %u and %u values", option, minCount, maxCount);
  }
  if (destination == nullptr) {
    // An empty list without a buffer gives null, with *count still 0 from the top.
    if (found == 0) {
      Destroy(text);
      return nullptr;
    }
    destination = New<double>(found);
  } else if (maxCount == 0) {
    // A caller's buffer has no other statement of its size than maxCount.
    Bug("ReadDoublesFromBatch(): if buffer is pre-allocated, size must be given in maxNVals");
  }
  // The limit is the number already counted, so the second pass cannot run past the destination.
  ParseNumbers(text, text + n, destination, found, &bad);
  Destroy(text);
  if (count != nullptr) *count = found;
  return destination;
}

double ReadScalar(const char* value, uint32_t length, const char* option) {
  double v = 0.0;
  // Empty text makes the count check report the missing number, where a null passed on would
  // return early and leave 0.0 as the answer.
  if (value == nullptr) {
    value = "";
    length = 0;
  }
  ReadDoubles(value, length, &v, nullptr, 1, 1, option);
  return v;
}

// On entry *capacity is the buffer size, with 0 or null meaning as much as the text needs; on
// return it is the full text length, even when the copy was cut. With length 40 and capacity 30,
// 29 characters and the terminator are written and *capacity becomes 40.
char* ReadString(const char* source, uint32_t length, char* destination, uint32_t* capacity) {
  if (source == nullptr) return nullptr;
  uint32_t room = capacity != nullptr ? *capacity : 0;
  if (room == 0 || room >= length + 1u) room = length + 1;
  if (destination == nullptr) destination = New<char>(room);
  if (capacity != nullptr) *capacity = length;
  const uint32_t n = std::min(length, room - 1);
  std::memcpy(destination, source, n);
  destination[n] = '\0';
  return destination;
}

}  // namespace kelvora
