// The command-line program run as a user runs it: a subprocess on real files in a
// temporary folder.
#pragma once

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "host/embedded/embedded.h"
#include "prefs/batch.h"
#include "runtime/registry.h"

namespace kelvora {


inline const std::string kCli = KELVORA_CLI;
inline const std::string kExamples = KELVORA_SOURCE_DIR "/examples/";

struct Proc {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/kelvora-cli-XXXXXX";
    dir_ = mkdtemp(pattern);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  void Write(const std::string& name, const std::string& text) const {
    std::ofstream(Path(name), std::ios::binary) << text;
  }

  // Runs a shell command line (the CLI is $K) with its output captured in files.
  Proc Shell(const std::string& command) const {
    const std::string line = "K='" + kCli + "'; cd '" + dir_ + "' && (" + command + ") >'" +
                             Path("stdout") + "' 2>'" + Path("stderr") + "'";
    Proc r;
    const int raw = std::system(line.c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = Slurp(Path("stdout"));
    r.err = Slurp(Path("stderr"));
    return r;
  }

  std::string dir_;
};

// Every entry of a results file, read back with the batch library. (Results can be longer
// than the loader's limit for job files, so the text is wrapped directly.)
inline std::map<std::string, std::vector<double>> ReadResults(const std::string& path) {
  std::map<std::string, std::vector<double>> out;
  std::string text = Slurp(path);
  embedded::CallResult r = embedded::run([&] {
    TabulaRasa();
    Batch* batch = BatchString(text.data(), static_cast<uint32_t>(text.size()), false);
    char name[64];
    uint32_t length = 0;
    char* value;
    while ((value = NextIdentifier(batch, &length, name, sizeof name, kEvery)) != nullptr) {
      uint32_t count = 0;
      double* numbers = ReadDoubles(value, length, nullptr, &count, 0, 0, name);
      out[name].assign(numbers, numbers + count);
      Destroy(numbers);
    }
    DisposeBatch(batch);
  });
  EXPECT_FALSE(r.failed) << r.error;
  return out;
}

}  // namespace kelvora
