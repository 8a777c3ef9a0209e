// Target 3: any job file, loaded as the command-line program loads one (LoadPrefs on the
// file: the batch loader, its size limit, bare numbers turned into a #DATA entry), then run
// as the preference text of a call without a data argument.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "fuzz/harness.h"
#include "prefs/batch.h"
#include "runtime/registry.h"

namespace {

namespace embedded = kelvora::embedded;

// One temporary file per process, rewritten for every input.
struct JobFile {
  std::string path;
  JobFile() {
    char name[] = "/tmp/kelvora-fuzz-job-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
      std::perror("mkstemp");
      std::abort();
    }
    close(fd);
    path = name;
  }
  ~JobFile() { std::remove(path.c_str()); }
};

[[noreturn]] void LoaderFinding(const char* what) {
  std::fprintf(stderr, "\n=== finding (jobfile): %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  static JobFile job;
  kelvora::fuzz::QuietHost();
  std::FILE* f = std::fopen(job.path.c_str(), "wb");
  if (f == nullptr || std::fwrite(bytes, 1, size, f) != size || std::fclose(f) != 0) {
    std::perror(job.path.c_str());
    std::abort();
  }

  const size_t blocks = embedded::liveHostBlocks();
  const size_t arrays = embedded::liveArrays();
  std::string prefs;
  bool failed = false;
  {
    embedded::CallResult loaded = embedded::run([&] {
      kelvora::TabulaRasa();
      kelvora::Batch* batch = kelvora::LoadPrefs(job.path.c_str(), nullptr, 0, false);
      if (batch != nullptr) prefs.assign(batch->text, batch->length);
      kelvora::DisposeBatch(batch);
    });
    failed = loaded.failed;
    if (failed && loaded.error.empty()) LoaderFinding("the loader failed without a message");
  }
  if (embedded::liveHostBlocks() != blocks || embedded::liveArrays() != arrays)
    LoaderFinding("the loader left host memory behind");
  if (failed || !kelvora::fuzz::WithinWorkLimits(prefs)) return failed ? 0 : -1;

  // An empty job still reaches the engine, which says that there are no data.
  mxArray* text = embedded::makeString(prefs.empty() ? " " : prefs);
  kelvora::fuzz::CallAndCheck({text}, "jobfile");
  mxDestroyArray(text);
  return 0;
}
