// One-way error reporting: every failure ends the engine call through RaiseError.
#pragma once

#include <cstdint>

namespace kelvora {

using TrapProc = void (*)();

extern thread_local constinit TrapProc VEKERROR_TRAP_PROC;  // clean-up run once by the next error
extern thread_local constinit int32_t gBugRef;              // number quoted by the internal-fault banner; 0 for none

constexpr int kMessageBufferSize = 255;

// The contact address printed in the internal-fault banner (a build setting).
const char* SupportAddress();

[[noreturn]] void VekError(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void Bug(const char* format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void RaiseError(const char* message, bool internalFault);
void VekWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));
void RaiseWarning(const char* message);

void SetErrorTrap(TrapProc proc);

// Validates a numeric option value; raises VekError naming the option on the first violation.
double CheckValue(double value, const char* name, double minimum, double maximum,
                  bool mustBeWhole, bool mustBeFinite, bool mustNotBeNaN);

}  // namespace kelvora
