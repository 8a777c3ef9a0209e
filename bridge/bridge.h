// The output list and workspace assignment over the host interface.
#pragma once

#include <cstdint>

#include "host/mex_api.h"

namespace kelvora {

extern thread_local constinit mxArray** gArgoutList;
extern thread_local constinit int gMaxNargOut;
extern thread_local constinit int* gArgoutCounterPtr;
extern thread_local constinit char gLastErrBuffer[64];

void mexInitOutputList(int n, int* counter, mxArray** slots);
// Forgets the previous call's slots (they belonged to that call); part of the per-call reset.
void mexResetOutputList();
int mexAddArrayToOutputList(mxArray* array, uint16_t position);
uint16_t mexGetNextOutputPosition();

// Copies `array` into the caller workspace as `name` (a plain variable name); 0 on success,
// -1 when refused (with a warning).
int mexAssignArray(mxArray* array, const char* name);

// Formats and evaluates a host command in the caller workspace; 0 on success.
int mexEvalf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The host's last error message, or null when it is empty.
const char* mexLastErr(bool clear);

// True for a variable name or a dotted path of names that may be written in the caller
// workspace: each part a letter followed by letters, digits or underscores, under 64
// characters.
bool IsAssignableTarget(const char* target);

// A name for a temporary variable that no variable of the caller's workspace holds and that
// is not the first part of `target` (may be null): MEX__TEMP, else MEX__TEMP_2 ... _99. Null
// when every one is taken.
const char* WorkspaceTemporary(const char* target);

// Writes `array` to the workspace target (a variable or dotted path) through a temporary
// variable (WorkspaceTemporary), replacing (append false) or appending rows (append true; a
// target that does not exist yet is created as by replacing; one that holds anything but
// doubles is left alone). Refuses an unassignable target with a warning before any
// evaluation. The temporary is cleared with builtin('clear', ...), which a variable named
// clear cannot hide. Warns on failure; returns 0 on success.
int mexWriteToWorkspace(mxArray* array, const char* target, bool append);

}  // namespace kelvora
