// One-way error reporting: the abort sequence, warnings and the clean-up trap.
#include "runtime/errors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "host/mex_api.h"
#include "runtime/registry.h"
#include "runtime/worker.h"

namespace kelvora {

thread_local TrapProc VEKERROR_TRAP_PROC = nullptr;
thread_local int32_t gBugRef = 0;

namespace {

constexpr const char* kStars =
    "**************************************************************";

// vsnprintf cuts an over-long message at the buffer's end and always terminates it.
void FormatInto(char (&buffer)[kMessageBufferSize], const char* format, va_list args) {
  buffer[0] = '\0';
  if (format != nullptr && format[0] != '\0') vsnprintf(buffer, sizeof buffer, format, args);
}

void PrintBanner() {
  mexPrintf("\n");
  mexPrintf("%s\n", kStars);
  mexPrintf("The following error is an internal bug in program.\n");
  mexPrintf("Please report it to %s giving details of\n", SupportAddress());
  mexPrintf("the error message and the input conditions that gave rise to it.\n");
  if (gBugRef != 0) mexPrintf("Quote the number %d when reporting this error.\n", gBugRef);
  mexPrintf("%s\n", kStars);
}

}  // namespace

const char* SupportAddress() { return KELVORA_SUPPORT_ADDRESS; }

void RaiseError(const char* message, bool internalFault) {
  if (message == nullptr || message[0] == '\0') message = "<<unspecified error>>";
  // A helper thread hands its error to the calling thread, which raises it with the banner.
  if (OnWorkerThread()) {
    WorkerFault fault{message, internalFault};
    DestroyAllBlocks();
    throw fault;
  }
  // The banner comes first so that the user sees it even if the clean-up below fails.
  if (internalFault) PrintBanner();
  // Cleared before the call: an error raised inside the trap must not run it again.
  if (VEKERROR_TRAP_PROC != nullptr) {
    TrapProc trap = VEKERROR_TRAP_PROC;
    VEKERROR_TRAP_PROC = nullptr;
    trap();
  }
  // The message may live in a registered block, so it is copied out before the sweep.
  char copy[1024];
  snprintf(copy, sizeof copy, "%s", message);
  DestroyAllBlocks();
  mexErrMsgTxt(copy);
  std::abort();  // the host's error call never returns
}

void VekError(const char* format, ...) {
  char buffer[kMessageBufferSize];
  va_list args;
  va_start(args, format);
  FormatInto(buffer, format, args);
  va_end(args);
  RaiseError(buffer, false);
}

void Bug(const char* format, ...) {
  char buffer[kMessageBufferSize];
  va_list args;
  va_start(args, format);
  FormatInto(buffer, format, args);
  va_end(args);
  RaiseError(buffer, true);
}

void RaiseWarning(const char* message) {
  if (message == nullptr || message[0] == '\0') message = "<<unspecified warning>>";
  if (OnWorkerThread())
    KeepWorkerWarning(message);
  else
    mexWarnMsgTxt(message);
}

void VekWarning(const char* format, ...) {
  char buffer[kMessageBufferSize];
  va_list args;
  va_start(args, format);
  FormatInto(buffer, format, args);
  va_end(args);
  RaiseWarning(buffer);
}

void SetErrorTrap(TrapProc proc) {
  if (proc != nullptr && VEKERROR_TRAP_PROC != nullptr)
    Bug("SetErrorTrap(): trap already set.\n"
        "Must be deliberately wiped with SetErrorTrap(NULL) before being replaced.");
  VEKERROR_TRAP_PROC = proc;
}

}  // namespace kelvora
