// Output names of result matrices from the WRITE_ keys: switches, titles, whole bundles
// written as the fields of one structure.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/bridge.h"
#include "prefs/batch_chars.h"
#include "prefs/keys.h"
#include "prefs/prefs.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace kelvora {

namespace {

// Decides which WRITE_ keys exist and gives each result matrix the name, write mode and number
// format it is written with. The tables of names feed both the list of keys and the test for one,
// so the two agree. AssignOutput builds a key from a prefix and suffix, looks it up in the batch,
// strips its switches and stores the name; without a key for the member it falls back to the
// bundle's key and writes a field of a struct. ReadOutputKey and then FinishOutputKey settle the
// format text in the settings.
const char* const kSimpleOutputs[] = {"RANDOM_SEED", "ADAPTIVE_OUTPUT", "ADAPTIVE_TARGET",
                                      "DATA",        "IN_REGION",       "SENS_PARAMS",
                                      "LDOT",        "FISHER",          "Y_SIM",
                                      "R_SIM",       "COV",             "FAILED_REFITS",
                                      "UNCONVERGED_REFITS", "CONVERGED",   "AT_BOUND",
                                      "POST_GRID",   "POST_MARGINALS",  "POST_BAND",
                                      "POST_EVALUATIONS", "POST_DISPERSION",
                                      "POST_DISPERSION_TEST", "RESIDUALS"};
// Joined to "WRITE_ST"; the same three members carry the stats flag in prefs/option_table.cpp.
const char* const kStatsSuffixes[] = {"_EST", "_SIM", "_CPE"};
// The bundles with every member: parameters, thresholds and slopes at the cuts on F, and at
// the levels of psi.
const char* const kBundles[] = {"PA", "TH", "SL", "PSI_TH", "PSI_SL"};
// The leading underscore is part of each entry: key names are made by plain joining, and
// BundleMemberNames skips it.
const char* const kBundleSuffixes[] = {"_EST", "_SIM", "_CPE",   "_DERIV", "_LFF", "_BC",
                                       "_ACC", "_LIMS", "_QUANT", "_T1",    "_T2",   "_TLIMS",
                                       "_CLIMS", "_CLEVELS", "_CCENSORED", "_POST",
                                       "_PLIMS"};

// N is deduced from the array, so a table can grow without a count to update. The comparison is
// case-sensitive, and the tables are in upper case.
template <size_t N>
bool OneOf(const char* text, const char* const (&words)[N]) {
  for (const char* word : words)
    if (std::strcmp(text, word) == 0) return true;
  return false;
}

// Null b or c counts as empty, but a must be given. Text beyond size - 1 characters is cut off.
void UpperCopy(char* out, size_t size, const char* a, const char* b, const char* c) {
  std::snprintf(out, size, "%s%s%s", a, b != nullptr ? b : "", c != nullptr ? c : "");
  for (char* p = out; *p != '\0'; p++) *p = Upper(*p);
}

struct Switches {
  bool append = false;
  bool title = false;
};

// Leading "-a", "-t", "-n" switches, each followed by white space; the rest is the name.
const char* ReadSwitches(const char* value, uint32_t* length, Switches* out) {
  // More than 3 characters must remain, so a switch is taken only if something follows it: "-a
  // fit" (6) sets append and leaves "fit" (3), while "-a " stays as it is. An unknown letter ends
  // the loop and remains part of the name.
  while (*length > 3 && value[0] == '-' && IsBlank(value[2])) {
    const char letter = Upper(value[1]);
    if (letter == 'A')
      out->append = true;
    else if (letter == 'T')
      out->title = true;
    else if (letter == 'N')
      out->title = false;
    else
      break;
    value += 3;
    *length -= 3;
    while (*length > 0 && IsBlank(*value)) {
      value++;
      (*length)--;
    }
  }
  return value;
}

}  // namespace

// Gives 22 simple keys, 4 for ST and 5 x 18 for the full bundles, 116 in all.
std::vector<std::string> OutputKeyNames() {
  std::vector<std::string> keys;
  for (const char* rest : kSimpleOutputs) keys.push_back(std::string("WRITE_") + rest);
  keys.push_back("WRITE_ST");
  for (const char* suffix : kStatsSuffixes) keys.push_back(std::string("WRITE_ST") + suffix);
  for (const char* bundle : kBundles) {
    keys.push_back(std::string("WRITE_") + bundle);
    for (const char* suffix : kBundleSuffixes)
      keys.push_back(std::string("WRITE_") + bundle + suffix);
  }
  return keys;
}

std::vector<std::string> BundleMemberNames() {
  std::vector<std::string> names;
  for (const char* suffix : kBundleSuffixes) {
    std::string name(suffix + 1);
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    names.push_back(name);
  }
  return names;
}

// Expects upper case. WRITE_FORMAT is not among these keys: it names no result and is handled by
// ReadOutputKey.
bool IsOutputKey(const char* name) {
  static const char kWrite[] = "WRITE_";
  if (std::strncmp(name, kWrite, sizeof kWrite - 1) != 0) return false;
  const char* rest = name + sizeof kWrite - 1;
  if (OneOf(rest, kSimpleOutputs)) return true;
  // Can answer at once, because no full bundle starts with "ST".
  if (std::strncmp(rest, "ST", 2) == 0)
    return rest[2] == '\0' || OneOf(rest + 2, kStatsSuffixes);
  for (const char* bundle : kBundles) {
    const size_t length = std::strlen(bundle);
    if (std::strncmp(rest, bundle, length) != 0) continue;
    const char* suffix = rest + length;
    if (*suffix == '\0' || OneOf(suffix, kBundleSuffixes)) return true;
  }
  return false;
}

// Returns null when the key is absent. Otherwise the caller owns the string; switches are stripped
// and dropped.
char* OutputNameOf(Batch* batch, const char* key) {
  if (!IdentifierAppearsInBatch(batch, key)) return nullptr;
  uint32_t length = 0;
  Switches switches;
  const char* value = FindVariableInBatch(batch, key, &length, kUnique);
  value = ReadSwitches(value, &length, &switches);
  return ReadString(value, length, nullptr, nullptr);
}

// The member's own key wins over its bundle's. Mode, format and name are reset first, so a matrix
// with neither key ends with no output name.
void AssignOutput(matrix* m, Batch* batch, const char* prefix, const char* suffix,
                  const char* format) {
  if (m == nullptr) return;
  std::strcpy(m->writeMode, "w");
  std::snprintf(m->format, sizeof m->format, "%s", format != nullptr ? format : "%lg");
  Destroy(m->outputName);
  m->outputName = nullptr;

  char key[64];
  UpperCopy(key, sizeof key, "WRITE_", prefix, suffix);
  uint32_t length = 0;
  Switches switches;
  if (IdentifierAppearsInBatch(batch, key)) {
    const char* value = FindVariableInBatch(batch, key, &length, kUnique);
    value = ReadSwitches(value, &length, &switches);
    if (switches.append) std::strcpy(m->writeMode, "a");
    m->outputName = ReadString(value, length, nullptr, nullptr);
    if (switches.title) {
      Destroy(m->title);
      char title[64];
      UpperCopy(title, sizeof title, prefix, suffix, nullptr);
      m->title = ReadString(title, static_cast<uint32_t>(std::strlen(title)), nullptr, nullptr);
    }
    return;
  }
  // A bundle can only supply a field, which needs at least one character after the underscore.
  if (suffix == nullptr || std::strlen(suffix) < 2) return;

  char bundleKey[64];
  UpperCopy(bundleKey, sizeof bundleKey, "WRITE_", prefix, nullptr);
  if (!IdentifierAppearsInBatch(batch, bundleKey)) return;
  const char* value = FindVariableInBatch(batch, bundleKey, &length, kUnique);
  value = ReadSwitches(value, &length, &switches);
  char* name = ReadString(value, length, nullptr, nullptr);
  // A bundle sent nowhere stays nowhere: no field is appended to a name that writes nothing.
  if (IsNoOutputName(name)) {
    m->outputName = name;
    return;
  }
  const char* temporary = WorkspaceTemporary(nullptr);
  if (temporary == nullptr ||
      mexEvalf("%s = builtin('struct', 'a', 1); builtin('clear', '%s')", temporary, temporary) != 0) {
    Destroy(name);
    VekError("structs cannot be used in MATLAB v.4 : cannot implement  #%s", bundleKey);
  }
  // Only a warning: the write mode stays "w".
  if (switches.append)
    VekWarning("in MATLAB the -a switch has no effect when using #%s to write a whole struct",
               bundleKey);
  // The member becomes a field: "fit" with suffix "_est" writes fit.est.
  const size_t nameLength = std::strlen(name);
  const size_t fieldLength = std::strlen(suffix) - 1;
  // For "fit" and "_est" this is 3 + 1 + 3 + 1 = 8 bytes: name, dot, field and the end mark.
  char* field = New<char>(static_cast<uint32_t>(nameLength + 1 + fieldLength + 1));
  std::memcpy(field, name, nameLength);
  field[nameLength] = '.';
  std::memcpy(field + nameLength + 1, suffix + 1, fieldLength + 1);
  Destroy(name);
  m->outputName = field;
}

void ReadOutputKey(PrefsState& s, int key, const char* value, uint32_t length) {
  if (key != kWriteFormat) Bug("ReadOutputKey(): key %d is not an output key", key);
  uint32_t capacity = sizeof s.settings->writeFormat;
  ReadString(value, length, s.settings->writeFormat, &capacity);
  const int limit = static_cast<int>(sizeof s.settings->writeFormat) - 1;
  if (capacity > static_cast<uint32_t>(limit))
    VekError("%s cannot be more than %d characters", KeyName(key), limit);
}

// Meant to run after the keys are read, since it fills in "%lg" only when the key did not appear.
void FinishOutputKey(PrefsState& s, int key) {
  if (key != kWriteFormat) Bug("FinishOutputKey(): key %d is not an output key", key);
  if (!s.read[key]) std::strcpy(s.settings->writeFormat, "%lg");
}

}  // namespace kelvora
