// Loading a batch from a file or standard input, and preferences from a file or a text.
#include <cstdio>
#include <cstring>

#include "prefs/batch.h"
#include "prefs/batch_chars.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora {

namespace {

constexpr uint32_t kChunk = 1024;

bool IsStandardInput(const char* path) {
  return std::strcmp(path, "stdin") == 0 || std::strcmp(path, "-") == 0;
}

void Close(FILE* file) {
  if (file != stdin) std::fclose(file);
}

}  // namespace

Batch* LoadBatchFromFile(const char* path, bool failIfMissing) {
  if (path == nullptr) path = "";
  Batch* batch = New<Batch>();
  uint32_t capacity = kChunk;
  char* text = New<char>(capacity);

  FILE* file = std::fopen(path, "rb");
  if (file == nullptr && IsStandardInput(path)) file = stdin;
  if (file == nullptr) {
    Destroy(text);
    Destroy(batch);
    if (failIfMissing) VekError("failed to open \"%s\"", path);
    return nullptr;
  }

  uint32_t length = 0;
  for (;;) {
    if (length == capacity) {
      // One more character must fit: peek before growing, so that a text of exactly the
      // limit is accepted.
      const int c = std::fgetc(file);
      if (c == EOF) break;
      if (capacity + kChunk > kMaxBatchFileLength) {
        Close(file);
        Destroy(text);
        Destroy(batch);
        VekError("input stream \"%.150s\" is too big: more than %u characters", path,
                 kMaxBatchFileLength);
      }
      capacity += kChunk;
      text = static_cast<char*>(ResizeBlock(text, capacity));
      text[length++] = static_cast<char>(c);
      continue;
    }
    const size_t got = std::fread(text + length, 1, capacity - length, file);
    length += static_cast<uint32_t>(got);
    if (got == 0) break;
  }
  // A path that opens but cannot be read (a directory, say) is as good as missing.
  const bool failed = std::ferror(file) != 0;
  if (file == stdin) std::clearerr(stdin);
  Close(file);
  if (failed) {
    Destroy(text);
    Destroy(batch);
    if (failIfMissing) VekError("failed to open \"%s\"", path);
    return nullptr;
  }

  bool blank = true;
  for (uint32_t i = 0; i < length && blank; i++) blank = IsBlank(text[i]);
  if (blank) {
    Destroy(text);
    Destroy(batch);
    return nullptr;
  }
  text = static_cast<char*>(ResizeBlock(text, length));
  batch->text = text;
  batch->length = length;
  batch->position = 0;
  batch->ownsText = true;
  return batch;
}

Batch* LoadPrefs(const char* path, char* text, uint32_t length, bool ownsText) {
  if (path != nullptr && text != nullptr)
    Bug("LoadPrefs(): cannot specify read from file and memory simultaneously");
  Batch* batch = nullptr;
  if (path != nullptr)
    batch = LoadBatchFromFile(path, true);
  else if (text != nullptr)
    batch = BatchString(text, length, ownsText);
  if (batch == nullptr) return nullptr;

  // The batch holds a non-blank character, so this scan stays inside the text.
  uint32_t i = 0;
  while (IsBlank(batch->text[i])) i++;
  if (batch->text[i] == '#') return batch;

  // Bare numbers: the text is a data matrix.
  static const char kHeader[] = "#data\n";
  char* header = New<char>(sizeof kHeader - 1);
  std::memcpy(header, kHeader, sizeof kHeader - 1);
  Batch* prefix = BatchString(header, sizeof kHeader - 1, true);
  return ConcatenateBatchStrings(prefix, batch, true, true);
}

}  // namespace kelvora
