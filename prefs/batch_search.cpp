// Finding identifiers ("#NAME" at the start of a line) and cutting out their values.
#include <cstring>

#include "prefs/batch.h"
#include "prefs/batch_chars.h"
#include "runtime/errors.h"

namespace kelvora {

// Searches a batch for names and cuts out the values that follow them. A name search yields the
// position just behind the name, 5 for "#data 7", or -1, and GetVariableSpace turns that position
// into a pointer and length. One route looks up a given name; the other walks the entries from the
// batch's stored position and uses the same search to apply the occurrence mode. A name matches
// without regard to ASCII case and must be followed by white space or the end of the text.
// Searches treat their start as a line start and fail if it is at or beyond the end.
int64_t FindIdentifierInBatch(const Batch* batch, uint32_t start, const char* name) {
  if (batch == nullptr || batch->text == nullptr) return -1;
  if (start >= batch->length) VekError("FindIdentifierInBatch(): start-point exceeds end of file");
  const size_t nameLength = std::strlen(name);
  constexpr int64_t kIdle = -1;
  int64_t matched = kIdle;
  bool lineStart = true;
  for (uint32_t i = start; i < batch->length; i++) {
    const char c = batch->text[i];
    if (matched == kIdle) {
      if (c == '#' && lineStart) matched = 0;
    } else if (static_cast<size_t>(matched) < nameLength) {
      matched = Upper(c) == Upper(name[matched]) ? matched + 1 : kIdle;
    } else {
      // The full name has matched, but a further non-blank character makes it a longer name:
      // "#database" is no match for "data".
      if (IsBlank(c)) return i;
      matched = kIdle;
    }
    if (!IsBlank(c)) lineStart = false;
    if (IsLineBreak(c)) lineStart = true;
  }
  if (matched != kIdle && static_cast<size_t>(matched) == nameLength) return batch->length;
  return -1;
}

bool IdentifierAppearsInBatch(const Batch* batch, const char* name) {
  if (batch == nullptr || batch->text == nullptr) return false;
  return FindIdentifierInBatch(batch, 0, name) != -1;
}

// Moves position to the first character of the value. For "#a 1 2\n#b 3" and position 2 it becomes
// 3, with length 3 for "1 2". An entry without a value keeps its position and gives length 0 with
// a non-null pointer, which tells it apart from a missing name.
char* GetVariableSpace(const Batch* batch, int64_t* position, uint32_t* length) {
  *length = 0;
  if (*position == -1 || batch == nullptr || batch->text == nullptr) return nullptr;
  const int64_t p = *position;
  // The name ends the text, so this pointer is one past the last character and must not be read.
  if (p >= batch->length) return batch->text + p;

  // The value ends before a '#' that has only white space between it and a line break.
  bool blankSinceBreak = false;
  // Starting with no line break seen keeps a '#' on the name's own line as part of the value.
  int64_t first = -1;
  int64_t stop = p;
  for (; stop < batch->length; stop++) {
    const char c = batch->text[stop];
    if (c == '#' && blankSinceBreak) break;
    if (IsLineBreak(c)) {
      blankSinceBreak = true;
    } else if (!IsBlank(c)) {
      blankSinceBreak = false;
      if (first < 0) first = stop;
    }
  }
  if (first < 0) return batch->text + p;
  while (stop > first && IsBlank(batch->text[stop - 1])) stop--;
  *position = first;
  *length = static_cast<uint32_t>(stop - first);
  return batch->text + first;
}

// On failure the batch is disposed of before the error is raised, so the caller must not dispose
// of it again.
char* FindVariableInBatch(Batch* batch, const char* name, uint32_t* length, int mode) {
  int64_t found = FindIdentifierInBatch(batch, 0, name);
  if (found == -1) {
    DisposeBatch(batch);
    VekError("could not find #%s in batch file", name);
  }
  if (mode == kUnique) {
    // A name that ends the text cannot be followed by another, and searching from there would
    // raise the start-point error.
    if (found < batch->length && FindIdentifierInBatch(batch, static_cast<uint32_t>(found), name) != -1) {
      DisposeBatch(batch);
      VekError("multiple occurences of #%s in batch file", name);
    }
  } else if (mode == kLast) {
    while (found < batch->length) {
      // The search restarts on the blank behind the last match, so it cannot find the same entry
      // twice.
      const int64_t next = FindIdentifierInBatch(batch, static_cast<uint32_t>(found), name);
      if (next == -1) break;
      found = next;
    }
  }
  return GetVariableSpace(batch, &found, length);
}

namespace {

// True when another occurrence of the name follows the given position (the end of a name).
bool AppearsAgain(const Batch* batch, uint32_t position, const char* name) {
  return position < batch->length && FindIdentifierInBatch(batch, position, name) != -1;
}

// Looks back over blanks because a walk can resume in mid-line, right behind a name.
bool AtLineStart(const Batch* batch, uint32_t position) {
  for (uint32_t i = position; i > 0; i--) {
    const char c = batch->text[i - 1];
    if (IsLineBreak(c)) return true;
    if (!IsBlank(c)) return false;
  }
  return true;
}

}  // namespace

char* NextIdentifier(Batch* batch, uint32_t* length, char* name, uint32_t bufferSize, int mode) {
  if (length != nullptr) *length = 0;
  if (batch == nullptr || batch->text == nullptr) return nullptr;
  if (name == nullptr || bufferSize < 2)
    VekError("NextIdentifier(): buffer cannot be NULL, and buffer size must be at least 2");

  // Entries skipped by the occurrence mode are passed over in this loop rather than by
  // recursion, so that a text with many repeated entries cannot exhaust the stack.
  for (;;) {
    name[0] = '\0';
    if (batch->position >= batch->length) return nullptr;
    const char* text = batch->text;
    bool lineStart = AtLineStart(batch, batch->position);
    bool found = false;
    // Stops one short of the end because a '#' needs a character after it; the check above rules
    // out a length of 0, which would wrap.
    while (batch->position < batch->length - 1) {
      const char c = text[batch->position];
      if (c == '#' && lineStart && !IsBlank(text[batch->position + 1])) {
        found = true;
        break;
      }
      if (IsLineBreak(c))
        lineStart = true;
      else if (!IsBlank(c))
        lineStart = false;
      batch->position++;
    }
    if (!found) return nullptr;

    batch->position++;
    uint32_t copied = 0;
    while (batch->position < batch->length && !IsBlank(text[batch->position]) &&
           copied < bufferSize - 1) {
      name[copied++] = Upper(text[batch->position]);
      batch->position++;
    }
    name[copied] = '\0';

    int64_t valuePosition = batch->position;
    uint32_t valueLength = 0;
    char* value = GetVariableSpace(batch, &valuePosition, &valueLength);
    if (length != nullptr) *length = valueLength;

    switch (mode) {
      case kFirst:
        // Both positions lie just behind a name, so they are equal only for the first occurrence.
        // In "#a 1\n#a 2" the second entry ends its name at 7 while the search gives 2, so it is
        // skipped.
        if (FindIdentifierInBatch(batch, 0, name) == batch->position) return value;
        break;
      case kLast:
        if (!AppearsAgain(batch, batch->position, name)) return value;
        break;
      case kUnique:
        if (FindIdentifierInBatch(batch, 0, name) != batch->position ||
            AppearsAgain(batch, batch->position, name)) {
          DisposeBatch(batch);
          VekError("found multiple occurrences of \"%s\" in batch file", name);
        }
        return value;
      default:
        return value;
    }
    // Clears the skipped entry's length, since the next pass may find nothing and return null.
    if (length != nullptr) *length = 0;
  }
}

}  // namespace kelvora
