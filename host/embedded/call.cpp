// One host call: runs engine code, unwinds it when mexErrMsgTxt raises an error, then
// reclaims what the call left behind and hands back its outputs.
#include <cstdio>
#include <stdexcept>

#include "host/embedded/detail.h"

namespace kelvora::embedded {

namespace {

// Thrown by mexErrMsgTxt; only the host catches it.
struct HostError {
  std::string message;
};

std::vector<CallResult*>& Calls() {
  thread_local std::vector<CallResult*> calls;
  return calls;
}

void DestroyOutputs(std::vector<mxArray*>& outputs) {
  for (mxArray*& a : outputs) {
    if (detail::IsLive(a) && a->holder == mxArray::Holder::None) detail::DestroyHeld(a);
    a = nullptr;
  }
}

// Takes the output slots of a finished call. An array the call did not make itself (an input
// passed through, a workspace value) is copied, so that the result owns what it holds.
bool TakeOutputs(mxArray** plhs, int nlhs, int depth, CallResult& r) {
  for (int i = 0; i < nlhs; ++i)
    if (!detail::IsLive(plhs[i])) {
      r.error = "One or more output arguments not assigned during call.";
      return false;
    }
  for (int i = 0; i < nlhs; ++i) {
    mxArray* a = plhs[i];
    if (a->holder != mxArray::Holder::None || a->depth < depth) a = detail::CopyArray(a);
    for (int j = 0; j < i; ++j)
      if (r.outputs[j] == a) a = detail::CopyArray(a);
    r.outputs[i] = a;
  }
  return true;
}

// Runs body as a call; the first nlhs of the output slots plhs (at least one) are kept.
void Run(CallResult& r, const std::function<void()>& body, mxArray** plhs, int nlhs) {
  Calls().push_back(&r);
  const int depth = static_cast<int>(Calls().size());
  auto finish = [&](bool failed) {
    detail::SettleArrays(depth, failed);
    for (mxArray* a : r.outputs)
      if (a != nullptr) a->depth = 0;
    Calls().pop_back();
    detail::ReclaimBlocks(depth);
  };
  try {
    body();
  } catch (const HostError& e) {
    r.failed = true;
    r.error = e.message;
  } catch (...) {
    // Not the host's own unwinding: still leave the host in order, then let it go on.
    finish(true);
    throw;
  }
  r.outputs.assign(static_cast<size_t>(nlhs), nullptr);
  // With no outputs requested, plhs[0] is the host's "ans", which nobody keeps here.
  if (plhs != nullptr && nlhs == 0 && detail::IsLive(plhs[0]) &&
      plhs[0]->holder == mxArray::Holder::None && plhs[0]->depth >= depth)
    detail::DestroyHeld(plhs[0]);
  if (!r.failed && !TakeOutputs(plhs, nlhs, depth, r)) {
    r.failed = true;
    r.outputs.assign(static_cast<size_t>(nlhs), nullptr);
  }
  finish(r.failed);
  if (r.failed) detail::SetLastError(r.error);
}

}  // namespace

namespace detail {

int CallDepth() { return static_cast<int>(Calls().size()); }

CallResult* CurrentCall() { return Calls().empty() ? nullptr : Calls().back(); }

}  // namespace detail

CallResult::CallResult(CallResult&& o) noexcept
    : outputs(std::move(o.outputs)),
      console(std::move(o.console)),
      warnings(std::move(o.warnings)),
      failed(o.failed),
      error(std::move(o.error)),
      quiet(o.quiet) {
  o.outputs.clear();
}

CallResult& CallResult::operator=(CallResult&& o) noexcept {
  if (this != &o) {
    DestroyOutputs(outputs);
    outputs = std::move(o.outputs);
    o.outputs.clear();
    console = std::move(o.console);
    warnings = std::move(o.warnings);
    failed = o.failed;
    error = std::move(o.error);
    quiet = o.quiet;
  }
  return *this;
}

CallResult::~CallResult() { DestroyOutputs(outputs); }

CallResult call(MexEntry entry, const std::vector<const mxArray*>& inputs, int nlhs) {
  CallResult r;
  if (nlhs < 0) nlhs = 0;
  // The host always passes at least one slot: a function called without outputs may still
  // set plhs[0] (the host's "ans").
  std::vector<mxArray*> plhs(static_cast<size_t>(nlhs > 0 ? nlhs : 1), nullptr);
  std::vector<const mxArray*> prhs = inputs;
  Run(
      r,
      [&] {
        entry(nlhs, plhs.data(), static_cast<int>(prhs.size()),
              prhs.empty() ? nullptr : prhs.data());
      },
      plhs.data(), nlhs);
  return r;
}

CallResult run(const std::function<void()>& body) {
  CallResult r;
  Run(r, body, nullptr, 0);
  return r;
}

CallResult runQuietly(const std::function<void()>& body) {
  CallResult r;
  r.quiet = true;
  Run(r, body, nullptr, 0);
  return r;
}

}  // namespace kelvora::embedded

[[noreturn]] void mexErrMsgTxt(const char* msg) {
  const std::string text = msg == nullptr ? "" : msg;
  if (kelvora::embedded::detail::CallDepth() == 0) {
    // No host call to unwind: this is a fault of the host program itself, which gets it as
    // an exception of its own (a library does not end its host's process).
    throw std::logic_error("kelvora: error outside a host call: " + text);
  }
  throw kelvora::embedded::HostError{text};
}
