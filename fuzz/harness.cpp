#include "fuzz/harness.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/entry.h"
#include "prefs/batch.h"
#include "prefs/batch_chars.h"
#include "runtime/errors.h"
#include "runtime/registry.h"

namespace {

std::vector<std::string>& Evaluated() {
  static std::vector<std::string> commands;
  return commands;
}

}  // namespace

namespace kelvora::fuzz {

namespace {

namespace embedded = kelvora::embedded;

[[noreturn]] void Finding(const std::string& what, const std::string& detail,
                          const embedded::CallResult* r) {
  std::fprintf(stderr, "\n=== finding (%s): %s\n", what.c_str(), detail.c_str());
  if (r != nullptr) {
    std::fprintf(stderr, "failed: %d\nerror: %s\n", r->failed ? 1 : 0, r->error.c_str());
    for (const std::string& w : r->warnings) std::fprintf(stderr, "warning: %s\n", w.c_str());
    std::fprintf(stderr, "console:\n%s\n", r->console.c_str());
  }
  std::abort();
}

bool Letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool Digit(char c) { return c >= '0' && c <= '9'; }

// A variable name or a dotted path of names: nothing in it can start another statement.
bool PlainTarget(const std::string& t) {
  if (t.empty() || t.size() > 63) return false;
  size_t i = 0;
  for (;;) {
    if (i >= t.size() || !Letter(t[i])) return false;
    while (i < t.size() && (Letter(t[i]) || Digit(t[i]) || t[i] == '_')) ++i;
    if (i == t.size()) return true;
    if (t[i] != '.') return false;
    ++i;
  }
}

bool StartsWith(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && s.compare(0, p.size(), p) == 0;
}

bool EndsWith(const std::string& s, const std::string& p) {
  return s.size() >= p.size() && s.compare(s.size() - p.size(), p.size(), p) == 0;
}

// The value the engine would read for `key` from the entry whose name ends at `position`;
// false when the engine could not read it as one number.
bool ReadEntry(const std::string& prefs, size_t position, const char* key, double* value) {
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    const uint32_t n = static_cast<uint32_t>(prefs.size());
    char* copy = New<char>(n + 1);
    std::memcpy(copy, prefs.data(), n);
    Batch* batch = BatchString(copy, n, true);
    if (batch == nullptr) VekError("blank");
    int64_t at = static_cast<int64_t>(position);
    uint32_t length = 0;
    const char* text = GetVariableSpace(batch, &at, &length);
    *value = ReadScalar(text, length, key);
    DisposeBatch(batch);
  });
  return !r.failed;
}

}  // namespace

bool WithinWorkLimits(const std::string& prefs) {
  for (size_t i = 0; i < prefs.size(); ++i) {
    if (prefs[i] != '#') continue;
    // As the key walk reads a name: at most 29 characters up to white space, compared as a
    // C string (so a zero byte ends it), the value starting right after what was copied.
    size_t end = i + 1;
    while (end < prefs.size() && !IsBlank(prefs[end]) && end - (i + 1) < 29) ++end;
    std::string name;
    for (size_t j = i + 1; j < end && prefs[j] != '\0'; ++j) name += Upper(prefs[j]);
    for (const WorkLimit& limit : kWorkLimits) {
      if (name != limit.key) continue;
      double value = 0;
      if (ReadEntry(prefs, end, limit.key, &value) && value > limit.most && value - value == 0)
        return false;
    }
  }
  return true;
}

void QuietHost() {
  static bool quiet = false;
  if (quiet) return;
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  quiet = true;
}

std::vector<std::string> TakeEvaluatedCommands() {
  // Every command the engine hands to this thread's host is recorded from now on.
  kelvora::embedded::setCommandSink(
      [](std::string_view command) { Evaluated().emplace_back(command); });
  std::vector<std::string> taken;
  taken.swap(Evaluated());
  return taken;
}

namespace {

// The target of a write-back command ("T = MEX__TEMP; ..." or "T = [[T];MEX__TEMP]; ..."),
// or empty.
std::string WriteTarget(const std::string& c) {
  static const char kTail[] = "; builtin('clear', 'MEX__TEMP')";
  if (!EndsWith(c, kTail)) return "";
  const std::string head = c.substr(0, c.size() - std::strlen(kTail));
  const size_t eq = head.find(" = ");
  if (eq == std::string::npos) return "";
  const std::string target = head.substr(0, eq);
  const std::string source = head.substr(eq + 3);
  if (!PlainTarget(target)) return "";
  return source == "MEX__TEMP" || source == "[[" + target + "];MEX__TEMP]" ? target : "";
}

}  // namespace

bool IsEngineCommand(const std::string& c) {
  return c == "disp('')" || c == "lasterr('')" || c == "builtin('clear', 'MEX__TEMP')" ||
         c == "MEX__TEMP = builtin('struct', 'a', 1); builtin('clear', 'MEX__TEMP')" ||
         !WriteTarget(c).empty();
}

void CallAndCheck(const std::vector<const mxArray*>& inputs, const std::string& what) {
  QuietHost();
  embedded::clearWorkspace();
  TakeEvaluatedCommands();
  const size_t blocks = embedded::liveHostBlocks();
  const size_t arrays = embedded::liveArrays();

  // Variables that a failed call must leave exactly as they were.
  mxArray* sentinel = embedded::makeMatrix(1, 4, {9, 8, 7, 6});
  embedded::putVariable("fit", sentinel);
  embedded::putVariable("th", sentinel);
  mxDestroyArray(sentinel);

  embedded::CallResult r = embedded::call(mexFunction, inputs, 5);
  const std::vector<std::string> commands = TakeEvaluatedCommands();
  // For looking at single inputs: the outcome of each call on standard error.
  static const bool show = std::getenv("KELVORA_FUZZ_SHOW") != nullptr;
  if (show) {
    std::fprintf(stderr, "%s: %s\n", what.c_str(), r.failed ? r.error.c_str() : "ok");
    for (const std::string& w : r.warnings) std::fprintf(stderr, "  warning: %s\n", w.c_str());
  }

  std::string prefs;
  for (const mxArray* in : inputs)
    if (mxIsChar(in)) prefs = embedded::text(in);
  for (const std::string& c : commands) {
    if (!IsEngineCommand(c)) Finding(what, "host command not made by the engine: " + c, &r);
    // Every variable written is one the user named (its part before any field).
    const std::string target = WriteTarget(c);
    if (!target.empty() && prefs.find(target.substr(0, target.find('.'))) == std::string::npos)
      Finding(what, "wrote a variable the user did not name: " + c, &r);
  }
  if (r.console.find("internal bug") != std::string::npos)
    Finding(what, "internal fault reached from input", &r);
  if (r.console.find("Memory leak @") != std::string::npos)
    Finding(what, "leak report", &r);
  for (const std::string& w : r.warnings)
    if (StartsWith(w, "embedded host:")) Finding(what, "host interface misused: " + w, &r);
  if (r.failed) {
    if (r.error.empty()) Finding(what, "failure without a message", &r);
    for (const mxArray* out : r.outputs)
      if (out != nullptr) Finding(what, "failed call delivered an output", &r);
    const std::vector<std::string> names = embedded::variableNames();
    if (names != std::vector<std::string>{"fit", "th"})
      Finding(what, "failed call changed the set of workspace variables", &r);
    for (const char* name : {"fit", "th"}) {
      const mxArray* v = embedded::variable(name);
      if (embedded::dims(v) != std::vector<size_t>{1, 4} ||
          embedded::values(v) != std::vector<double>{9, 8, 7, 6})
        Finding(what, std::string("failed call changed the variable ") + name, &r);
    }
  } else {
    for (const mxArray* out : r.outputs)
      if (out == nullptr) Finding(what, "successful call left an output empty", &r);
  }

  { embedded::CallResult discard = std::move(r); }
  embedded::clearWorkspace();
  if (embedded::liveHostBlocks() != blocks)
    Finding(what, "host blocks left behind: " + std::to_string(embedded::liveHostBlocks()) +
                      " instead of " + std::to_string(blocks), nullptr);
  if (embedded::liveArrays() != arrays)
    Finding(what, "host arrays left behind: " + std::to_string(embedded::liveArrays()) +
                      " instead of " + std::to_string(arrays), nullptr);
}

}  // namespace kelvora::fuzz
