// The memory block registry: every engine allocation, swept on error, reported when leaked.
#pragma once

#include <cstdint>

namespace kelvora {

extern const uint32_t gMaxBlocks;  // 512
extern thread_local constinit bool gBlocksInited;
extern thread_local constinit void** gBlock;
extern thread_local constinit uint32_t* gNumberOfElements;
extern thread_local constinit uint32_t* gElementSize;

void* NewBlock(uint32_t count, uint32_t elementSize);
void* ResizeBlock(void* block, uint32_t newCount);
void ProtectBlock(void* block);
void Destroy(void* block);
void DestroyAllBlocks();
bool ReportBlocks();
void TabulaRasa();
void* CopyVals(void* destination, const void* source, uint32_t count, uint32_t elementSize);

// Typed helper over NewBlock: a zero-filled registered block of `count` T.
template <class T>
T* New(uint32_t count = 1) {
  return static_cast<T*>(NewBlock(count, static_cast<uint32_t>(sizeof(T))));
}

}  // namespace kelvora
