// The Batch record: creation over a text, disposal, joining, and moving the read position.
#include <cctype>
#include <cstring>
#include <initializer_list>

#include "prefs/batch.h"
#include "prefs/batch_chars.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora {

// Creates, joins and frees batches. A text that is null or all blank yields no batch, and if
// ownsText is set it is freed at once, so the caller must not touch it after a null result.
// Joining copies both texts into a new owned block and passes that through the same creation step,
// which starts reading at 0.
Batch* BatchString(char* text, uint32_t length, bool ownsText) {
  Batch* batch = New<Batch>();
  batch->text = text;
  batch->length = length;
  batch->position = 0;
  batch->ownsText = ownsText;
  if (text != nullptr) {
    for (uint32_t i = 0; i < length; i++)
      if (!IsBlank(text[i])) return batch;
  }
  DisposeBatch(batch);
  return nullptr;
}

int DisposeBatch(Batch* batch) {
  if (batch == nullptr) return -1;
  const bool hadText = batch->text != nullptr;
  if (hadText && batch->ownsText) Destroy(batch->text);
  Destroy(batch);
  // The record is freed in both cases; -1 only reports that it had no text.
  return hadText ? 0 : -1;
}

Batch* ConcatenateBatchStrings(Batch* first, Batch* second, bool disposeFirst,
                               bool disposeSecond) {
  uint64_t total = 0;
  if (first != nullptr && first->text != nullptr) total += first->length;
  if (second != nullptr && second->text != nullptr) total += second->length;
  if (total == 0) return nullptr;
  if (total >= UINT32_MAX) VekError("input stream is too big");

  char* text = New<char>(static_cast<uint32_t>(total));
  uint32_t filled = 0;
  for (const Batch* part : {first, second}) {
    if (part == nullptr || part->text == nullptr) continue;
    // Nothing is put between the parts, so the first must end in a line break if the second's
    // leading '#' is to start a line.
    std::memcpy(text + filled, part->text, part->length);
    filled += part->length;
  }
  if (disposeFirst) DisposeBatch(first);
  if (disposeSecond) DisposeBatch(second);
  return BatchString(text, filled, true);
}

// Relies on a terminating zero, unlike the text of a Batch.
bool IsBatchFormat(const char* text) {
  if (text == nullptr) return false;
  while (*text != '\0' && IsBlank(*text)) text++;
  return *text == '#';
}

}  // namespace kelvora
