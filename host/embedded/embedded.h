// The embedded host's own interface, for host programs (the command-line program) and tests:
// run one engine call in-process and collect its outputs, workspace, console text, warnings
// and error message.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "host/embedded/host_api.h"

namespace kelvora::embedded {

// The engine's entry point, with the MEX signature.
using MexEntry = void (*)(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

// What one call produced. Owns the output arrays (destroyed with the result).
struct CallResult {
  std::vector<mxArray*> outputs;   // nlhs slots, each non-null unless the call failed
  std::string console;             // everything printed with mexPrintf during the call
  std::vector<std::string> warnings;
  bool failed = false;             // mexErrMsgTxt ended the call
  std::string error;               // its message
  bool quiet = false;              // text is only collected here, not passed to the sinks
  CallResult() = default;
  CallResult(CallResult&&) noexcept;
  CallResult& operator=(CallResult&&) noexcept;
  CallResult(const CallResult&) = delete;
  CallResult& operator=(const CallResult&) = delete;
  ~CallResult();
};

// Runs entry(nlhs, plhs, nrhs, prhs) as one host call: memory not made persistent is
// reclaimed afterwards, an error unwinds the call and discards its outputs. When the call
// fails, the arrays it made and nobody holds are destroyed, and its message becomes the last
// error ("lasterr"). Leaving a requested output slot empty fails the call.
CallResult call(MexEntry entry, const std::vector<const mxArray*>& inputs, int nlhs);

// Runs arbitrary engine code as one host call (same memory and error rules, no outputs).
CallResult run(const std::function<void()>& body);
// The same, with the console text and warnings collected in the result only, not passed to
// the sinks: for engine code run to look at a job rather than to run it.
CallResult runQuietly(const std::function<void()>& body);

// Where console text and warnings go as they are produced, in addition to being collected
// in CallResult. Default: nowhere (only collected). Pass null to silence again.
void setConsoleSink(std::function<void(std::string_view)> sink);
void setWarningSink(std::function<void(std::string_view)> sink);
// The terminal: console text to stdout, warnings to stderr ("Warning: ...").
void useTerminalSinks();
// Where every command the engine hands to this thread's host (mexEvalString) goes as it
// arrives, before it is evaluated: for tests that check what a call would run in a real
// host. Default: nowhere. Pass null to stop.
void setCommandSink(std::function<void(std::string_view)> sink);

// The caller workspace.
const mxArray* variable(const std::string& name);  // a name or a dotted path; null if absent
std::vector<std::string> variableNames();           // top-level names, sorted
void putVariable(const std::string& name, const mxArray* value);  // copies
void clearWorkspace();

// Convenience constructors (caller owns the result; free with mxDestroyArray).
mxArray* makeMatrix(size_t rows, size_t cols, const std::vector<double>& columnMajor = {});
mxArray* makeString(const std::string& text);
mxArray* makeStruct();                                   // a 1 x 1 struct without fields
void setField(mxArray* structArray, const std::string& field, mxArray* value);  // adopts value

// Inspection.
std::vector<double> values(const mxArray* a);           // real doubles, column-major
std::vector<size_t> dims(const mxArray* a);
std::string text(const mxArray* a);                      // contents of a char array
std::vector<std::string> fieldNames(const mxArray* a);   // of a struct, in creation order

// Host memory blocks currently allocated with mxCalloc/mxRealloc and not yet freed,
// persistent ones included (a leak check for tests). A block adopted by an array (mxSetPr)
// is the array's data from then on and is counted with it by liveArrays, not here.
size_t liveHostBlocks();
// Blocks allocated with mxCalloc on this thread since it started, freed or not (what a
// benchmark counts to show that a loop allocates nothing).
size_t hostAllocations();
// Arrays currently alive (created and not destroyed), workspace and results included; the
// fields of a struct count as arrays of their own.
size_t liveArrays();

}  // namespace kelvora::embedded
