// The batch text format: entries "#NAME value" and the readers of their values.
#pragma once

#include <cstdint>

namespace kelvora {

// Describes a text of named entries together with a read position, and declares the functions that
// build, search and dispose of it. A batch is created over a text, searched by name or walked
// entry by entry, and finally disposed of. Values are handed out as pointers into the text with a
// separate length, so they are not terminated and end with the text's lifetime.
struct Batch {
  char* text;  // not necessarily terminated
  uint32_t length;
  // NextIdentifier resumes here and leaves it just behind the name it read, before the value.
  uint32_t position;
  bool ownsText;
};

// Occurrence modes.
constexpr int kFirst = 0;
constexpr int kLast = 1;
// FindVariableInBatch treats this like kFirst; only NextIdentifier returns every occurrence.
constexpr int kEvery = 2;
constexpr int kUnique = 3;

constexpr uint32_t kMaxBatchFileLength = 8192;

Batch* BatchString(char* text, uint32_t length, bool ownsText);
int DisposeBatch(Batch* batch);
Batch* LoadBatchFromFile(const char* path, bool failIfMissing);
Batch* ConcatenateBatchStrings(Batch* first, Batch* second, bool disposeFirst,
                               bool disposeSecond);
Batch* LoadPrefs(const char* path, char* text, uint32_t length, bool ownsText);
bool IsBatchFormat(const char* text);
int64_t FindIdentifierInBatch(const Batch* batch, uint32_t start, const char* name);
bool IdentifierAppearsInBatch(const Batch* batch, const char* name);
char* GetVariableSpace(const Batch* batch, int64_t* position, uint32_t* length);
char* FindVariableInBatch(Batch* batch, const char* name, uint32_t* length, int mode);
char* NextIdentifier(Batch* batch, uint32_t* length, char* name, uint32_t bufferSize, int mode);
bool ReadBoolean(const char* value, uint32_t length, const char* option);
double* ReadDoubles(const char* value, uint32_t length, double* destination, uint32_t* count,
                    uint32_t minCount, uint32_t maxCount, const char* option);
double ReadScalar(const char* value, uint32_t length, const char* option);
char* ReadString(const char* source, uint32_t length, char* destination, uint32_t* capacity);

}  // namespace kelvora
