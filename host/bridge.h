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

// Writes `array` to the workspace target (a variable or dotted path) through MEX__TEMP,
// replacing (append false) or appending rows (append true; a target that does not exist yet
// is created as by replacing). Refuses an unassignable target with a warning before any
// evaluation. Warns on failure; returns 0 on success.
int mexWriteToWorkspace(mxArray* array, const char* target, bool append);

}  // namespace kelvora
