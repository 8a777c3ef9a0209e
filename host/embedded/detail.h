// What the parts of the embedded host share among themselves: the array record, the call
// scope that memory and arrays are reclaimed by, and misuse reports. Not for engine code.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/embedded/embedded.h"
#include "host/embedded/host_api.h"

struct mxArray_tag {
  enum class Kind { Double, Char, Struct };
  // Who destroys the array: its creator (None), the struct it is a field of, or the workspace.
  enum class Holder { None, Field, Workspace };

  Kind kind = Kind::Double;
  bool complex = false;             // flag only: the engine never reads imaginary parts
  std::vector<mwSize> dims{0, 0};   // always at least 2 entries, no trailing 1s beyond 2
  double* pr = nullptr;             // Double: a host block owned by this array, or null
  std::string chars;                // Char: one row
  std::vector<std::pair<std::string, mxArray*>> fields;  // Struct (1 x 1), creation order
  Holder holder = Holder::None;
  mxArray* parent = nullptr;        // the struct holding it, when holder is Field
  int depth = 0;                    // call depth at creation; 0 when outside any call
};

namespace kelvora::embedded::detail {

// Call scope (call.cpp). Depth 0 means no call is running; CurrentCall() is the innermost
// running call's result, collecting console text and warnings, or null.
int CallDepth();
CallResult* CurrentCall();

// Memory (memory.cpp). Array data are host blocks like any other, owned by their array.
double* NewArrayData(mxArray* owner, size_t count);  // zero-filled; null when count is 0
void ReleaseArrayData(mxArray* a);
bool AdoptBlock(mxArray* a, void* block);            // false (and reported) when refused
size_t BlockCapacity(const void* block);             // bytes; 0 for an unknown block
// At the end of a call of depth `depth`: frees every block of that call that is neither
// persistent nor owned by an array.
void ReclaimBlocks(int depth);

// Arrays (arrays.cpp).
mxArray* NewArray(mxArray::Kind kind, std::vector<mwSize> dims);
mxArray* CopyArray(const mxArray* a);  // deep, top-level, belongs to the current call
bool IsLive(const mxArray* a);
void DestroyHeld(mxArray* a);          // destroys an array regardless of its holder
size_t NumberOfElements(const std::vector<mwSize>& dims);
std::string DimsText(const std::vector<mwSize>& dims);  // "2x3"
// At the end of a call of depth `depth`: arrays made in it and held by nobody are destroyed
// when it failed, and handed to the enclosing level when it succeeded.
void SettleArrays(int depth, bool failed);

// Console (console.cpp): misuse of the host interface, reported as a warning.
void Report(const std::string& message);

// Workspace (workspace.cpp). A path is a variable name or a dotted path of field names.
bool IsName(const std::string& name);  // a letter, then letters, digits, '_'; under 64 chars
bool SplitPath(const std::string& path, std::vector<std::string>* parts);
// The value at `path`, or null with the host's error text.
const mxArray* ReadPath(const std::string& path, std::string* error);
// Stores `value` (top-level, adopted on success) at `path`, creating structs as needed, or
// changes nothing and gives the host's error text.
bool AssignPath(const std::string& path, mxArray* value, std::string* error);
bool RemoveVariable(const std::string& name);

// Commands (commands.cpp).
void SetLastError(const std::string& message);

}  // namespace kelvora::embedded::detail
