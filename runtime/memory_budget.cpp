/*
 * Estimates how many more bytes the process can allocate by taking the smallest of several bounds.
 * On Linux these are the room left under two resource limits, measured against the process's own
 * sizes, and the memory the system reports as available. A source that cannot be read drops out of
 * the minimum instead of counting as zero. Other platforms report infinity.
 */
#include "runtime/memory_budget.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#if defined(__linux__)
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace kelvora {

#if defined(__linux__)

namespace {

// A field of /proc/meminfo in bytes, or -1.
double MemInfoBytes(const char* field) {
  FILE* file = std::fopen("/proc/meminfo", "r");
  if (file == nullptr) return -1;
  char line[256];
  double bytes = -1;
  const size_t length = std::strlen(field);
  while (std::fgets(line, sizeof line, file) != nullptr) {
    // The colon test rejects a longer field name that merely begins with the one wanted.
    if (std::strncmp(line, field, length) != 0 || line[length] != ':') continue;
    double kilobytes = 0;
    // The file counts in units of 1024 bytes, so 2048 becomes 2097152. A value that does not parse
    // leaves -1.
    if (std::sscanf(line + length + 1, "%lf", &kilobytes) == 1) bytes = kilobytes * 1024.0;
    break;
  }
  std::fclose(file);
  return bytes;
}

// The process's virtual size and data segment in bytes (from /proc/self/statm), or -1.
void OwnSizes(double* virtualBytes, double* dataBytes) {
  *virtualBytes = *dataBytes = -1;
  FILE* file = std::fopen("/proc/self/statm", "r");
  if (file == nullptr) return;
  double pages[7] = {0};
  if (std::fscanf(file, "%lf %lf %lf %lf %lf %lf %lf", &pages[0], &pages[1], &pages[2],
                  &pages[3], &pages[4], &pages[5], &pages[6]) == 7) {
    // The counts are in pages, so they need the page size of the running system.
    const double page = static_cast<double>(sysconf(_SC_PAGESIZE));
    *virtualBytes = pages[0] * page;
    *dataBytes = pages[5] * page;
  }
  std::fclose(file);
}

// Infinity stands for no bound, so it never wins the minimum in the caller. Usage already above
// the limit gives 0, not a negative room.
double RoomUnder(int resource, double used) {
  struct rlimit limit {};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || used < 0)
    return INFINITY;
  return std::max(0.0, static_cast<double>(limit.rlim_cur) - used);
}

}  // namespace

double AvailableMemoryBytes() {
  double virtualBytes, dataBytes;
  OwnSizes(&virtualBytes, &dataBytes);
  double room = std::min(RoomUnder(RLIMIT_AS, virtualBytes), RoomUnder(RLIMIT_DATA, dataBytes));
  const double available = MemInfoBytes("MemAvailable");
  const double swap = MemInfoBytes("SwapFree");
  // Unreadable swap arrives as -1 and counts as none.
  if (available >= 0) room = std::min(room, available + std::max(0.0, swap));
  return room;
}

#else

double AvailableMemoryBytes() { return INFINITY; }

#endif

}  // namespace kelvora
