// Routes the engine's progress reports to a job's callback while the job runs on this thread.
#pragma once

#include <cstdint>
#include <functional>

#include "stats/progress.h"

namespace kelvora::jobs {

// The progress callback of the job running on this thread.
inline thread_local const std::function<bool(uint32_t, uint32_t)>* gJobProgress = nullptr;

inline bool ForwardProgress(uint32_t done, uint32_t total) { return (*gJobProgress)(done, total); }

// Routes the engine's progress reports to the job's callback while the job runs.
class ProgressScope {
 public:
  explicit ProgressScope(const std::function<bool(uint32_t, uint32_t)>& progress) {
    if (!progress) return;
    savedHook_ = gProgressHook;
    savedProgress_ = gJobProgress;
    gJobProgress = &progress;
    gProgressHook = ForwardProgress;
    active_ = true;
  }
  ~ProgressScope() {
    if (!active_) return;
    gProgressHook = savedHook_;
    gJobProgress = savedProgress_;
  }
  ProgressScope(const ProgressScope&) = delete;
  ProgressScope& operator=(const ProgressScope&) = delete;

 private:
  bool active_ = false;
  ProgressHook savedHook_ = nullptr;
  const std::function<bool(uint32_t, uint32_t)>* savedProgress_ = nullptr;
};

}  // namespace kelvora::jobs
