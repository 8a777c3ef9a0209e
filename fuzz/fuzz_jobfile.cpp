// Target 3: any job file, loaded as the command-line program loads one (LoadPrefs on the
// file: the batch loader, its size limit, bare numbers turned into a #DATA entry), then run
// as the preference text of a call without a data argument.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include "fuzz/harness.h"
#include "prefs/batch.h"
#include "runtime/registry.h"

namespace {

namespace embedded = kelvora::embedded;

// One name for the temporary job file per process; the file itself exists only while an
// input is being loaded, so that nothing stays behind when the fuzzer stops.
const std::string& JobPath() {
  static const std::string path = [] {
    char name[] = "/tmp/kelvora-fuzz-job-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0) {
      std::perror("mkstemp");
      std::abort();
    }
    close(fd);
    std::remove(name);
    return std::string(name);
  }();
  return path;
}

void WriteJob(const std::string& path, const uint8_t* bytes, size_t size) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  if (fd < 0 || write(fd, bytes, size) != static_cast<ssize_t>(size) || close(fd) != 0) {
    std::perror(path.c_str());
    std::abort();
  }
}

[[noreturn]] void LoaderFinding(const char* what) {
  std::fprintf(stderr, "\n=== finding (jobfile): %s\n", what);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  kelvora::fuzz::QuietHost();
  const std::string& path = JobPath();
  WriteJob(path, bytes, size);

  const size_t blocks = embedded::liveHostBlocks();
  const size_t arrays = embedded::liveArrays();
  std::string prefs;
  bool failed = false;
  {
    embedded::CallResult loaded = embedded::run([&] {
      kelvora::TabulaRasa();
      kelvora::Batch* batch = kelvora::LoadPrefs(path.c_str(), nullptr, 0, false);
      if (batch != nullptr) prefs.assign(batch->text, batch->length);
      kelvora::DisposeBatch(batch);
    });
    std::remove(path.c_str());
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
