// The table of preference keys against the parser: every key the key walk and the output
// naming accept is described, every described key is accepted, each example runs as written,
// the stated defaults are the parser's, and the documents shown to users are the table's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/embedded/embedded.h"
#include "jobs/option_help.h"
#include "jobs/run_job.h"
#include "prefs/option_table.h"
#include "prefs/prefs.h"

namespace kelvora::jobs {
namespace {

const std::string kSource = KELVORA_SOURCE_DIR;
// The self test's 2AFC data (x, correct, wrong), column-major.
const std::vector<double> kData = {1.0, 1.6, 1.8, 2.5, 3.0, 3.5, 4.0, 6.0,
                                   20,  23,  35,  40,  49,  52,  40,  40,
                                   20,  17,  25,  20,  11,  8,   0,   0};

std::vector<OptionHelp> Table() {
  size_t n = 0;
  const OptionHelp* t = OptionTable(&n);
  return {t, t + n};
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

JobOutcome RunWith(const std::string& prefs, bool withData = true) {
  JobInput input;
  input.prefs = prefs;
  if (withData) {
    input.data = kData;
    input.rows = 8;
  }
  return RunJob(input);
}

// The warnings of an example's own options, without those of estimates that the self test's
// 2AFC data put on a bound (a yes/no example fitted to them holds gamma on its bound).
std::vector<std::string> OwnWarnings(const JobOutcome& r) {
  std::vector<std::string> own;
  for (const std::string& w : r.warnings) {
    const bool onBound = w.find(" is on the ") != std::string::npos &&
                         (w.ends_with(" widens it") || w.ends_with(" bounds it"));
    if (!onBound) own.push_back(w);
  }
  return own;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool Updating() { return std::getenv("KELVORA_UPDATE_DOCS") != nullptr; }

class OptionTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    embedded::setConsoleSink(nullptr);
    embedded::setWarningSink(nullptr);
  }
  void TearDown() override { embedded::useTerminalSinks(); }
};

TEST_F(OptionTableTest, DescribesExactlyTheKeysTheParserAccepts) {
  std::set<std::string> parser;
  for (int k = 0; k < OptionKeyCount(); ++k) parser.insert(Lower(OptionKeyName(k)));
  for (const std::string& key : OutputKeyNames()) parser.insert(Lower(key));

  size_t nMembers = 0;
  const BundleMemberHelp* members = BundleMembers(&nMembers);
  std::set<std::string> described;
  for (const OptionHelp& o : Table()) {
    EXPECT_TRUE(described.insert(o.key).second) << "#" << o.key << " is described twice";
    const std::string key = o.key;
    const bool bundle = key == "write_pa" || key == "write_th" || key == "write_sl" ||
                        key == "write_psi_th" || key == "write_psi_sl";
    for (size_t m = 0; m < nMembers; ++m)
      if (bundle || (key == "write_st" && members[m].stats))
        described.insert(key + "_" + members[m].suffix);
  }
  for (const std::string& key : parser)
    EXPECT_TRUE(described.count(key)) << "the parser knows #" << key << ", the table does not";
  for (const std::string& key : described) {
    EXPECT_TRUE(parser.count(key)) << "the table describes #" << key << ", the parser does not";
    std::string upper = key;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(IsKnownKey(upper.c_str())) << key;
    EXPECT_NE(FindOptionHelp(("#" + key).c_str()), nullptr) << key;
  }
}

TEST_F(OptionTableTest, EveryExampleRunsAndNamesItsKey) {
  for (const OptionHelp& o : Table()) {
    SCOPED_TRACE(o.key);
    const std::string base = "#verbose false\n#random_seed 1\n";
    if (*o.example == '\0') {
      // Keys without an example are those the engine refuses whatever their value.
      const JobOutcome r = RunWith(base + "#" + o.key + " 1 2");
      EXPECT_FALSE(r.ok);
      EXPECT_EQ(r.error, "Adaptive procedures not implemented in this release");
      continue;
    }
    const std::string example = o.example;
    const std::string shown = "\n" + Lower(example) + "\n";
    const std::string key = "\n#" + std::string(o.key);
    EXPECT_TRUE(shown.find(key + " ") != std::string::npos ||
                shown.find(key + "\n") != std::string::npos)
        << "the example does not show the key: " << example;
    const bool ownData = Lower(example).find("#data") != std::string::npos;
    const JobOutcome r = RunWith(base + example, !ownData);
    ASSERT_TRUE(r.ok) << example << "\n" << r.error;
    const std::vector<std::string> warnings = OwnWarnings(r);
    EXPECT_TRUE(warnings.empty()) << example << "\n" << warnings[0];
    // A write key's example brings back a result under the name it gives.
    std::istringstream lines(example);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("#write_", 0) != 0 || line.rfind("#write_format", 0) == 0) continue;
      const std::string name = line.substr(line.find_last_of(' ') + 1);
      bool found = false;
      for (const NamedArray& a : r.results)
        found = found || a.name == name || a.name.rfind(name + ".", 0) == 0;
      EXPECT_TRUE(found) << line;
    }
  }
}

TEST_F(OptionTableTest, StatedDefaultsAreTheParsersDefaults) {
  const std::string base = "#verbose false\n#random_seed 3\n#runs 40\n";
  const JobOutcome plain = RunWith(base);
  ASSERT_TRUE(plain.ok) << plain.error;
  for (const char* key : {"shape", "n_intervals", "lambda_equals_gamma", "x_at_chance",
                          "est_lambda", "mesh_resolution", "mesh_iterations", "compute_params",
                          "compute_stats", "cuts", "conf", "slope_opt", "do_bootstrap_t", "sens",
                          "sens_coverage", "write_format", "verbose"}) {
    SCOPED_TRACE(key);
    const OptionHelp* o = FindOptionHelp(key);
    ASSERT_NE(o, nullptr);
    const JobOutcome given = RunWith(base + "#" + key + " " + o->fallback);
    ASSERT_TRUE(given.ok) << given.error;
    ASSERT_EQ(given.results.size(), plain.results.size());
    for (size_t i = 0; i < plain.results.size(); ++i) {
      EXPECT_EQ(given.results[i].name, plain.results[i].name);
      EXPECT_EQ(given.results[i].data, plain.results[i].data) << plain.results[i].name;
    }
  }
}

// The documents are the table's: docs/options.md whole, and the key list of the Octave help
// between its heading and the next empty comment line. KELVORA_UPDATE_DOCS=1 rewrites them.
TEST_F(OptionTableTest, DocumentsShowTheTable) {
  const std::string docs = kSource + "/docs/options.md";
  if (Updating()) std::ofstream(docs, std::ios::binary) << OptionsMarkdown();
  EXPECT_EQ(Slurp(docs), OptionsMarkdown())
      << "docs/options.md is out of date: run KELVORA_UPDATE_DOCS=1 build/tests/test_jobs "
         "--gtest_filter='OptionTable*'";

  const std::string help = kSource + "/mex/kelvora.m";
  std::string text = Slurp(help);
  const std::string heading =
      "## Every key (docs/options.md has the same list with the results each one affects):\n";
  const size_t start = text.find(heading);
  ASSERT_NE(start, std::string::npos) << "mex/kelvora.m lost the heading of its key list";
  const size_t from = start + heading.size();
  size_t to = text.find("\n##\n", from - 1);
  ASSERT_NE(to, std::string::npos);
  ++to;
  if (Updating()) {
    text.replace(from, to - from, OptionsOctaveList());
    to = from + OptionsOctaveList().size();
    std::ofstream(help, std::ios::binary) << text;
  }
  EXPECT_EQ(text.substr(from, to - from), OptionsOctaveList())
      << "the key list of mex/kelvora.m is out of date: run KELVORA_UPDATE_DOCS=1 "
         "build/tests/test_jobs --gtest_filter='OptionTable*'";
}

}  // namespace
}  // namespace kelvora::jobs
