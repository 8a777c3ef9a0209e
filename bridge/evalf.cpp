// Evaluation of formatted host commands and the host's last error message.
#include <cstdarg>
#include <cstdio>

#include "bridge/bridge.h"
#include "runtime/errors.h"

namespace kelvora {

thread_local char gLastErrBuffer[64] = "";

int mexEvalf(const char* format, ...) {
  char command[256];
  va_list args;
  va_start(args, format);
  int length = vsnprintf(command, sizeof command, format, args);
  va_end(args);
  // A cut command is a different command: it is never evaluated.
  if (length < 0 || static_cast<size_t>(length) >= sizeof command) return 1;
  int result = mexEvalString(command);
#if defined(HAVE_OCTAVE)
  // GNU Octave's mexEvalString does not record its error in lasterr, so an empty lasterr
  // says nothing about an interrupt there: a failure is reported as a failed command.
#else
  // A failure that left no error message behind was the user interrupting the host.
  if (result != 0 && mexLastErr(false) == nullptr) VekError("aborted by user");
#endif
  return result;
}

const char* mexLastErr(bool clear) {
  mxArray* text = nullptr;
  if (mexCallMATLAB(1, &text, 0, nullptr, "lasterr") != 0 || text == nullptr)
    Bug("mexLastErr() failed (mexCallMATLAB)");
  // A message longer than the buffer is kept cut: callers only need to know that there is
  // one, and a long host message must not turn a refused write into an internal fault.
  bool fetched = mxIsChar(text);
  if (fetched) {
    mxGetString(text, gLastErrBuffer, sizeof gLastErrBuffer);
  } else {
    gLastErrBuffer[0] = '\0';
  }
  mxDestroyArray(text);
  if (!fetched) Bug("mexLastErr() failed (mxGetString)");
  if (clear) mexEvalString("lasterr('')");
  return gLastErrBuffer[0] != '\0' ? gLastErrBuffer : nullptr;
}

}  // namespace kelvora
