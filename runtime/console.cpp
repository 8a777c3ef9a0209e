// Printing through the host console, flushing it, and the debugging pause.
#include "runtime/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "host/mex_api.h"

namespace kelvora {

namespace {

// Printed whole, however long (a user's format may ask for a wide field).
int ConsoleVprintf(const char* format, va_list args) {
  char buffer[256];
  va_list again;
  va_copy(again, args);
  const int length = vsnprintf(buffer, sizeof buffer, format, args);
  int written;
  if (length >= static_cast<int>(sizeof buffer)) {
    std::string whole(static_cast<size_t>(length) + 1, '\0');
    vsnprintf(whole.data(), whole.size(), format, again);
    written = mexPrintf("%s", whole.c_str());
  } else {
    written = length < 0 ? length : mexPrintf("%s", buffer);
  }
  va_end(again);
  return written;
}

}  // namespace

int ConsolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = ConsoleVprintf(format, args);
  va_end(args);
  return written;
}

int mex_fprintf(FILE* stream, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int written;
  // The process's standard output or error, whichever FILE stands for it: the engine has no
  // console of its own, both go to the host's window.
  const int descriptor = fileno(stream);
  if (descriptor == 1 || descriptor == 2)
    written = ConsoleVprintf(format, args);
  else
    written = vfprintf(stream, format, args);
  va_end(args);
  return written;
}

void FlushPrintBuffer(bool erase) {
  int n = mexPrintf("\n");
  mexEvalString("disp('')");
  if (erase)
    for (int i = 0; i < n; i++) mexPrintf("%c", 8);
}

}  // namespace kelvora
