// Console output through the host, flushing, debugging printers and the processor stopwatch.
#pragma once

#include <cstdint>
#include <cstdio>

namespace kelvora {

extern thread_local constinit int64_t TIC_TOC;  // clock() ticks at the last reset of the stopwatch

// Text for the user, through the host's console (mexPrintf): the engine never writes to the
// process's standard streams itself, since its host (Octave, an R or Python session) may
// have a console of its own.
int ConsolePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// To a file; standard output and error are taken as the host's console.
int mex_fprintf(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
void FlushPrintBuffer(bool erase);
void ReportCharValue(const char* label, int32_t c);
void ReportCStringValue(const char* label, const char* text);
int ReportListOfDoublesValue(const char* label, const double* values, int32_t n);
double ReadClock();
// True for a printf format that prints exactly one double.
bool IsValueFormat(const char* format);
double ResetClock();

#define ReportChar(c) ::kelvora::ReportCharValue(#c, (c))
#define ReportCString(s) ::kelvora::ReportCStringValue(#s, (s))
#define ReportListOfDoubles(x, n) ::kelvora::ReportListOfDoublesValue(#x, (x), (n))

}  // namespace kelvora
