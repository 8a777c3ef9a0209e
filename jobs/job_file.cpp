#include "jobs/job_file.h"

#include <cstdio>
#include <cstring>

#include "prefs/batch.h"
#include "prefs/batch_chars.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora::jobs {

namespace {

bool ReadWholeFile(const std::string& path, std::string* text, std::string* error) {
  FILE* file = std::fopen(path.c_str(), "rb");
  const bool standardInput = file == nullptr && (path == "-" || path == "stdin");
  if (standardInput) file = stdin;
  if (file == nullptr) {
    *error = "failed to open \"" + path + "\"";
    return false;
  }
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) text->append(buffer, got);
  // A path that opens but cannot be read (a folder, say) is as good as missing.
  const bool failed = std::ferror(file) != 0;
  if (standardInput)
    std::clearerr(stdin);
  else
    std::fclose(file);
  if (failed) *error = "failed to open \"" + path + "\"";
  return !failed;
}

bool NamesData(const std::string& text) {
  if (text.empty()) return false;
  std::string copy = text;
  const Batch batch{copy.data(), static_cast<uint32_t>(copy.size()), 0, false};
  return IdentifierAppearsInBatch(&batch, "DATA");
}

// Moves the single #DATA block of `text` into `input` as rows x 3, column-major. Leaves
// everything as it is when there is none, more than one, or one that is not whole rows.
void MoveDataBlock(std::string* text, JobInput* input) {
  if (text->empty()) return;
  const Batch batch{text->data(), static_cast<uint32_t>(text->size()), 0, false};
  const int64_t end = FindIdentifierInBatch(&batch, 0, "DATA");  // just after the name
  if (end < 0) return;
  if (end < batch.length && FindIdentifierInBatch(&batch, static_cast<uint32_t>(end), "DATA") != -1)
    return;
  int64_t position = end;
  uint32_t length = 0;
  const char* value = GetVariableSpace(&batch, &position, &length);
  uint32_t count = 0;
  double* numbers = ReadDoubles(value, length, nullptr, &count, 0, 0, "data matrix");
  if (count > 0 && count % 3 == 0) {
    input->rows = count / 3;
    input->data.resize(count);
    for (size_t i = 0; i < input->rows; ++i)
      for (size_t j = 0; j < 3; ++j) input->data[i + j * input->rows] = numbers[3 * i + j];
    const size_t start = static_cast<size_t>(end) - std::strlen("#DATA");
    const size_t stop = static_cast<size_t>(value - batch.text) + length;
    text->erase(start, stop - start);
  }
  Destroy(numbers);
}

}  // namespace

bool LoadJobFile(const std::string& path, const std::string& extraPrefs, JobInput* input,
                 std::string* error) {
  std::string text;
  if (!ReadWholeFile(path, &text, error)) return false;
  size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  if (first == text.size()) text.clear();  // blank: the engine says what is missing
  else if (text[first] != '#') text.insert(0, "#data\n");  // bare numbers are the data

  embedded::CallResult moved = embedded::run([&] {
    TabulaRasa();
    if (text.find('\0') == std::string::npos && !NamesData(extraPrefs))
      MoveDataBlock(&text, input);
  });
  if (moved.failed) {
    *error = moved.error;
    return false;
  }
  if (text.size() > kMaxBatchFileLength) {
    *error = "job file \"" + path + "\" is too big: more than " +
             std::to_string(kMaxBatchFileLength) + " characters besides its #DATA block";
    return false;
  }
  input->prefs = text + extraPrefs;
  return true;
}

}  // namespace kelvora::jobs
