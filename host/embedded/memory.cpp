// Host memory: mxCalloc blocks belong to the call that made them and are reclaimed when it
// ends, unless made persistent or adopted as the data of an array.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unordered_map>

#include "host/embedded/detail.h"
#include "host/embedded/embedded.h"

namespace kelvora::embedded::detail {

namespace {

struct Block {
  size_t bytes = 0;
  int depth = 0;
  bool persistent = false;
  mxArray* owner = nullptr;
};

std::unordered_map<void*, Block>& Blocks() {
  thread_local std::unordered_map<void*, Block> blocks;
  return blocks;
}

size_t& Callocs() {
  thread_local size_t count = 0;
  return count;
}

// Every block has at least one byte, so that a request for nothing still yields a distinct,
// freeable address.
void* Allocate(size_t n, size_t size, mxArray* owner) {
  if (size != 0 && n > SIZE_MAX / size) return nullptr;
  const size_t bytes = n * size;
  void* p = std::calloc(bytes == 0 ? 1 : bytes, 1);
  if (p != nullptr) Blocks()[p] = Block{bytes, CallDepth(), false, owner};
  return p;
}

}  // namespace

double* NewArrayData(mxArray* owner, size_t count) {
  if (count == 0) return nullptr;
  return static_cast<double*>(Allocate(count, sizeof(double), owner));
}

void ReleaseArrayData(mxArray* a) {
  if (a->pr == nullptr) return;
  auto it = Blocks().find(a->pr);
  if (it != Blocks().end() && it->second.owner == a) {
    std::free(it->first);
    Blocks().erase(it);
  }
  a->pr = nullptr;
}

bool AdoptBlock(mxArray* a, void* block) {
  auto it = Blocks().find(block);
  if (it == Blocks().end()) {
    Report("mxSetPr: the block was not allocated with mxCalloc (ignored)");
    return false;
  }
  if (it->second.owner != nullptr && it->second.owner != a) {
    Report("mxSetPr: the block already belongs to another array (ignored)");
    return false;
  }
  if (a->pr != block) ReleaseArrayData(a);
  it->second.owner = a;
  a->pr = static_cast<double*>(block);
  return true;
}

size_t BlockCapacity(const void* block) {
  auto it = Blocks().find(const_cast<void*>(block));
  return it == Blocks().end() ? 0 : it->second.bytes;
}

void ReclaimBlocks(int depth) {
  auto& blocks = Blocks();
  for (auto it = blocks.begin(); it != blocks.end();) {
    const Block& b = it->second;
    if (b.depth >= depth && !b.persistent && b.owner == nullptr) {
      std::free(it->first);
      it = blocks.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace kelvora::embedded::detail

namespace kelvora::embedded {

size_t liveHostBlocks() {
  size_t n = 0;
  for (const auto& [p, b] : detail::Blocks()) n += b.owner == nullptr ? 1 : 0;
  return n;
}

size_t hostAllocations() { return detail::Callocs(); }

}  // namespace kelvora::embedded

using kelvora::embedded::detail::Blocks;
using kelvora::embedded::detail::Report;

void* mxCalloc(size_t n, size_t size) {
  kelvora::embedded::detail::Callocs()++;
  return kelvora::embedded::detail::Allocate(n, size, nullptr);
}

void* mxRealloc(void* ptr, size_t size) {
  if (ptr == nullptr) return mxCalloc(size, 1);
  auto it = Blocks().find(ptr);
  if (it == Blocks().end() || it->second.owner != nullptr) {
    Report(it == Blocks().end() ? "mxRealloc: the block was not allocated with mxCalloc"
                                : "mxRealloc: the block is the data of an array");
    return nullptr;
  }
  kelvora::embedded::detail::Block block = it->second;
  // The entry goes first: after a successful realloc the old address must not be touched.
  Blocks().erase(it);
  void* p = std::realloc(ptr, size == 0 ? 1 : size);
  if (p == nullptr) {
    Blocks()[ptr] = block;  // the old block stays valid
    return nullptr;
  }
  // Growing clears the new bytes, so that nothing the engine reads is indeterminate.
  if (size > block.bytes) std::memset(static_cast<char*>(p) + block.bytes, 0, size - block.bytes);
  block.bytes = size;
  Blocks()[p] = block;
  return p;
}

void mxFree(void* ptr) {
  if (ptr == nullptr) return;
  auto it = Blocks().find(ptr);
  if (it == Blocks().end()) {
    Report("mxFree: the block was not allocated with mxCalloc, or was already freed (ignored)");
    return;
  }
  // Freeing an array's own data leaves the array without data until mxSetPr gives it more.
  if (it->second.owner != nullptr) it->second.owner->pr = nullptr;
  std::free(ptr);
  Blocks().erase(it);
}

void mexMakeMemoryPersistent(void* ptr) {
  auto it = Blocks().find(ptr);
  if (it == Blocks().end()) {
    Report("mexMakeMemoryPersistent: the block was not allocated with mxCalloc (ignored)");
    return;
  }
  it->second.persistent = true;
}
