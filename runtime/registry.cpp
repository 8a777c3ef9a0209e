// The memory block registry: a fixed table of every live engine allocation.
#include "runtime/registry.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

#include "host/mex_api.h"
#include "runtime/errors.h"
#include "runtime/worker.h"

namespace kelvora {

// Room for a job that writes every member of every bundle (five bundles of fourteen members
// with calibration and bootstrap-t, each a matrix, its data and its name) beside its records.
const uint32_t gMaxBlocks = 512;
thread_local bool gBlocksInited = false;
thread_local void** gBlock = nullptr;
thread_local uint32_t* gNumberOfElements = nullptr;
thread_local uint32_t* gElementSize = nullptr;

namespace {

// A helper thread of a parallel section takes its memory from the C++ heap, never from the
// host; every block is freed on the thread that made it.
void* Allocate(size_t count, size_t size) {
  if (!OnWorkerThread()) return mxCalloc(count, size);
  return std::calloc(count == 0 ? 1 : count, size == 0 ? 1 : size);
}

void* Reallocate(void* block, size_t bytes) {
  return OnWorkerThread() ? std::realloc(block, bytes == 0 ? 1 : bytes) : mxRealloc(block, bytes);
}

void Release(void* block) {
  if (OnWorkerThread())
    std::free(block);
  else
    mxFree(block);
}

// The tables come from the host unregistered; mxCalloc leaves every address null.
void InitBlocks() {
  gBlock = static_cast<void**>(Allocate(gMaxBlocks, sizeof(void*)));
  gNumberOfElements = static_cast<uint32_t*>(Allocate(gMaxBlocks, sizeof(uint32_t)));
  gElementSize = static_cast<uint32_t*>(Allocate(gMaxBlocks, sizeof(uint32_t)));
  if (gBlock == nullptr || gNumberOfElements == nullptr || gElementSize == nullptr)
    VekError("Memory error: failed to allocate the block registry");
  for (uint32_t i = 0; i < gMaxBlocks; i++) gBlock[i] = nullptr;
  gBlocksInited = true;
}

// Slot of a registered block, or gMaxBlocks when the block is not listed.
uint32_t FindSlot(const void* block) {
  if (!gBlocksInited || block == nullptr) return gMaxBlocks;
  for (uint32_t i = 0; i < gMaxBlocks; i++)
    if (gBlock[i] == block) return i;
  return gMaxBlocks;
}

uintptr_t Address(const void* block) { return reinterpret_cast<uintptr_t>(block); }

}  // namespace

void* NewBlock(uint32_t count, uint32_t elementSize) {
  if (!gBlocksInited) InitBlocks();
  uint32_t slot = 0;
  while (slot < gMaxBlocks && gBlock[slot] != nullptr) slot++;
  if (slot == gMaxBlocks) VekError("run out of table space to allocate new pointers");
  void* block = Allocate(count, elementSize);
  if (block == nullptr)
    VekError("Memory error: failed to allocate block of %u x %u bytes", count, elementSize);
  gBlock[slot] = block;
  gNumberOfElements[slot] = count;
  gElementSize[slot] = elementSize;
  return block;
}

void* ResizeBlock(void* block, uint32_t newCount) {
  uint32_t slot = FindSlot(block);
  if (slot == gMaxBlocks) VekError("Illegal operation: attempt to resize an unallocated block");
  uint32_t oldCount = gNumberOfElements[slot];
  uint32_t size = gElementSize[slot];
  void* resized = Reallocate(block, static_cast<size_t>(newCount) * size);
  if (resized == nullptr)
    VekError("Failed to resize memory block from %u to %u elements (element size %u)",
             oldCount, newCount, size);
  gBlock[slot] = resized;
  gNumberOfElements[slot] = newCount;
  return resized;
}

void ProtectBlock(void* block) {
  uint32_t slot = FindSlot(block);
  if (slot == gMaxBlocks)
    VekError("Cannot protect block %" PRIXPTR
             ": may be already protected, or not created with New()",
             Address(block));
  if (OnWorkerThread()) Bug("ProtectBlock(): result blocks belong to the calling thread");
  gBlock[slot] = nullptr;
  mexMakeMemoryPersistent(block);
}

void Destroy(void* block) {
  if (!gBlocksInited || block == nullptr) return;
  uint32_t slot = FindSlot(block);
  if (slot == gMaxBlocks) VekError("attempt to free unlisted block 0x%08" PRIxPTR, Address(block));
  gBlock[slot] = nullptr;
  Release(block);
}

void DestroyAllBlocks() {
  if (!gBlocksInited) return;
  for (uint32_t i = 0; i < gMaxBlocks; i++) {
    if (gBlock[i] != nullptr) Release(gBlock[i]);
    gBlock[i] = nullptr;
  }
  Release(gBlock);
  Release(gNumberOfElements);
  Release(gElementSize);
  gBlock = nullptr;
  gNumberOfElements = nullptr;
  gElementSize = nullptr;
  gBlocksInited = false;
}

bool ReportBlocks() {
  if (!gBlocksInited) return false;
  bool any = false;
  for (uint32_t i = 0; i < gMaxBlocks; i++) {
    if (gBlock[i] == nullptr) continue;
    any = true;
    uint32_t count = gNumberOfElements[i];
    uint32_t size = gElementSize[i];
    mexPrintf("Memory leak @ 0x%08" PRIXPTR ":  %6u x %u bytes\n", Address(gBlock[i]), count,
              size);
    if (size == 8) {
      const double* values = static_cast<const double*>(gBlock[i]);
      for (uint32_t j = 0; j < count && j < 10; j++) mexPrintf("%lg, ", values[j]);
      // Two backspaces take back the last ", ".
      mexPrintf("%c%c%s\n", 8, 8, count > 10 ? "..." : "");
    } else if (size == 1) {
      const char* text = static_cast<const char*>(gBlock[i]);
      for (uint32_t j = 0; j < count; j++) mexPrintf("%c", text[j]);
      mexPrintf("\n");
    }
  }
  return any;
}

void* CopyVals(void* destination, const void* source, uint32_t count, uint32_t elementSize) {
  if (destination == nullptr) destination = NewBlock(count, elementSize);
  if (source != nullptr && source != destination)
    std::memcpy(destination, source, static_cast<size_t>(count) * elementSize);
  return destination;
}

}  // namespace kelvora
