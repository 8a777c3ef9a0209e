#include "runtime/parts.h"

#include <pthread.h>

#include <exception>
#include <vector>

namespace kelvora {

namespace {

// The parts run on small stacks: their address space counts against a process's limit, and
// a part (formatting numbers, comparing runs) needs little.
constexpr size_t kPartStack = 512 * 1024;

struct PartCall {
  const std::function<void(unsigned)>* part;
  unsigned index;
  std::exception_ptr failure;  // what the part threw, to be thrown again on the calling thread
};

void Call(PartCall& call) {
  try {
    (*call.part)(call.index);
  } catch (...) {
    call.failure = std::current_exception();
  }
}

void* RunPart(void* call) {
  Call(*static_cast<PartCall*>(call));
  return nullptr;
}

}  // namespace

void RunParts(unsigned count, const std::function<void(unsigned)>& part) {
  std::vector<PartCall> calls(count);
  std::vector<pthread_t> started;
  std::vector<unsigned> left;  // parts whose thread could not be started
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, kPartStack);
  for (unsigned p = 0; p < count; ++p) {
    calls[p] = PartCall{&part, p, nullptr};
    pthread_t thread;
    if (p == 0) continue;
    if (pthread_create(&thread, &attributes, RunPart, &calls[p]) == 0)
      started.push_back(thread);
    else
      left.push_back(p);
  }
  pthread_attr_destroy(&attributes);
  if (count > 0) Call(calls[0]);
  for (unsigned p : left) Call(calls[p]);
  for (pthread_t thread : started) pthread_join(thread, nullptr);
  for (const PartCall& call : calls)
    if (call.failure) std::rethrow_exception(call.failure);
}

}  // namespace kelvora
