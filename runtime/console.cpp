// Printing through the host console, flushing it, and the debugging pause.
#include "runtime/console.h"

#include <cstdarg>
#include <cstdio>

#include "host/bridge.h"
#include "host/mex_api.h"

namespace kelvora {

int mex_fprintf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written;
  // The process's standard output or error, whichever FILE stands for it.
  const int descriptor = fileno(stream);
  if (descriptor == 1 || descriptor == 2) {
    // The engine has no console of its own: both standard streams go to the host's window.
    char buffer[256];
    vsnprintf(buffer, sizeof buffer, format, args);
    written = mexPrintf("%s", buffer);
  } else {
    written = vfprintf(stream, format, args);
  }
  va_end(args);
  return written;
}

void FlushPrintBuffer(bool erase) {
  int n = mexPrintf("\n");
  mexEvalString("disp('')");
  if (erase)
    for (int i = 0; i < n; i++) mexPrintf("%c", 8);
}

int db(const char* prompt) {
  if (prompt == nullptr || prompt[0] == '\0') prompt = "press return";
  mexEvalf("input('%s... ', 's');", prompt);
  return 1;
}

}  // namespace kelvora
