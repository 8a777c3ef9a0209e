// Target 6: any bytes as kelvora merge reads a part file. The merge of a study and of a
// coverage check must each end in their results or in one message, never read past the
// bytes or allocate what they do not hold; a study merged must write its tables.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "coverage/share.h"
#include "fuzz/harness.h"
#include "study/output.h"
#include "study/share.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace kelvora;
  kelvora::fuzz::QuietHost();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const study::StudyResult study = study::MergeStudy({{"part", bytes, ""}});
  if (study.ok) {
    std::ostringstream out;
    study::WriteJson(out, study);
  } else if (study.error.empty()) {
    std::fprintf(stderr, "=== finding: a study merge failed without a message\n");
    std::abort();
  }
  coverage::CoverageReport report;
  std::string error;
  if (!coverage::MergeCoverage({{"part", bytes, "", 0, 0}}, &report, &error) && error.empty()) {
    std::fprintf(stderr, "=== finding: a coverage merge failed without a message\n");
    std::abort();
  }
  return 0;
}
