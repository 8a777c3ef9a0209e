// Keys of the simulations and statistics: generating distribution, refitting, runs and seed,
// cuts and confidence levels, sensitivity analysis, switches and the adaptive keys.
#include <gtest/gtest.h>

#include <functional>

#include "prefs_support.h"

namespace kelvora::prefstest {
namespace {

class SimulationKeysTest : public PrefsTest {};

// One rejected text: name labels the trace, and error is the complete message, compared character
// for character.
struct ErrorRow {
  const char* name;
  std::string prefs;
  std::string error;
};

// Every row goes through its own RunPrefs call, so no row depends on the one before. Several rows
// sit just past a limit, such as seed 2147483648, where 2147483647 is accepted by a later test.
TEST_F(SimulationKeysTest, RejectedValues) {
  // Expected for both orders of the two keys, so the conflict must be noticed whichever of them is
  // read first.
  const std::string conflict =
      "conflicting options: generating distribution has been specified both as a parameter "
      "set and as a set of expected values";
  // Raised only when REFIT is asked for explicitly. Without that key a custom distribution just
  // turns refitting off, as GeneratingDistributionAndRefit shows.
  const std::string custom =
      "cannot use the REFIT option when a custom generating distribution is specified via the "
      "GEN_... options";
  // Naming an adaptive key is enough, even with no value after it. ADAPTIVE_LIMITS with a single
  // value gets the message about its count instead, so the count is checked before the refusal.
  const std::string adaptive = "Adaptive procedures not implemented in this release";
  // Built up to 65536 values, one more than the 65535 its message allows. An empty list is
  // reported with a different upper bound, 4294967295, so the two rows pin two separate messages.
  std::string manyValues = "#GEN_VALUES";
  for (int i = 0; i < 65536; i++) manyValues += " 0.5";
  // Entries are counted across line breaks: in "20\n 50 x" the bad one is #3. An illegal boolean
  // is quoted in upper case, so "maybe" comes back as "MAYBE".
  const ErrorRow rows[] = {
      {"another generating shape without parameters", "#GEN_SHAPE Weibull",
       "a different shape has been given for the generating function\nbut generating "
       "parameters have not been specified"},
      {"unknown generating shape", "#GEN_SHAPE probit",
       "Unknown GEN_SHAPE \"probit\" - recognized values are:\n\tcumulative Gaussian\n\tGumbel"
       "\n\tlogistic\n\tWeibull\n\tlinear"},
      {"NaN generating parameter", "#GEN_PARAMS 1 2 nan 0", "GEN_PARAMS element #3 cannot be NaN"},
      {"infinite generating parameter", "#GEN_PARAMS 1 inf 0 0",
       "GEN_PARAMS element #2 must be finite"},
      {"three generating parameters", "#GEN_PARAMS 1 2 3",
       "GEN_PARAMS should contain 4 numeric values"},
      {"empty generating values", "#GEN_VALUES",
       "GEN_VALUES should contain between 1 and 4294967295 values"},
      {"more generating values than blocks can number", manyValues,
       "GEN_VALUES should contain between 1 and 65535 values"},
      {"values then parameters", "#GEN_VALUES 0.5 0.6 0.7\n#GEN_PARAMS 1 2 0.5 0", conflict},
      {"parameters then values", "#GEN_PARAMS 1 2 0.5 0\n#GEN_VALUES 0.5 0.6 0.7", conflict},
      {"refit with generating parameters", "#RUNS 1000\n#GEN_PARAMS 1 2 0.5 0\n#REFIT TRUE",
       custom},
      {"refit with generating values", "#RUNS 5\n#GEN_VALUES .5 .6 .7\n#REFIT 1", custom},
      {"refit with another generating shape",
       "#GEN_SHAPE weibull\n#GEN_PARAMS 1 2 .5 0\n#REFIT 1", custom},
      {"refit without parameters", "#REFIT TRUE\n#COMPUTE_PARAMS FALSE",
       "cannot use the REFIT option when COMPUTE_PARAMS is disabled"},
      {"negative runs", "#RUNS -1", "RUNS cannot be less than 0"},
      {"fractional runs", "#RUNS 9.5", "RUNS must be a whole number"},
      {"runs beyond a matrix extent", "#RUNS 3e9", "RUNS cannot be greater than 2147483647"},
      {"seed overflow", "#RANDOM_SEED 2147483648",
       "the user-supplied random seed overflowed the internal integer representation for random "
       "numbers"},
      {"fractional seed", "#RANDOM_SEED 1.5", "RANDOM_SEED must be a whole number"},
      {"negative seed", "#RANDOM_SEED -1", "RANDOM_SEED cannot be less than 0"},
      {"cut above 100", "#CUTS 101", "CUTS cannot be greater than 100"},
      {"negative confidence level", "#CONF -1 0.5", "CONF cannot be less than 0"},
      {"NaN among cuts", "#CUTS 0.5 nan", "CUTS cannot be NaN"},
      {"infinite cut", "#CUTS inf", "CUTS must be finite"},
      {"bad cut number", "#CUTS 20\n 50 x", "Bad numeric format in entry #3 of CUTS"},
      {"sens 17", "#SENS 17", "SENS cannot be greater than 16"},
      {"fractional sens", "#SENS 2.5", "SENS must be a whole number"},
      {"coverage above 100", "#SENS_COVERAGE 101", "SENS_COVERAGE cannot be greater than 100"},
      {"coverage NaN", "#SENS_COVERAGE nan", "SENS_COVERAGE cannot be NaN"},
      {"bad boolean", "#DO_BOOTSTRAP_T maybe",
       "Batch file error:\nDO_BOOTSTRAP_T must be \"TRUE\" (or 1) or \"FALSE\" (or 0) - found "
       "illegal entry \"MAYBE\""},
      {"adaptive method", "#ADAPTIVE_METHOD staircase", adaptive},
      {"empty adaptive method", "#ADAPTIVE_METHOD", adaptive},
      {"adaptive parameters", "#ADAPTIVE_PARAMS 1 2 3", adaptive},
      {"empty adaptive parameters", "#ADAPTIVE_PARAMS", adaptive},
      {"adaptive limits", "#ADAPTIVE_LIMITS 0 1", adaptive},
      {"adaptive limits of one", "#ADAPTIVE_LIMITS 1",
       "ADAPTIVE_LIMITS should contain 2 numeric values"},
  };
  for (const ErrorRow& row : rows) {
    SCOPED_TRACE(row.name);
    Outcome o = RunPrefs(row.prefs);
    // EXPECT rather than ASSERT, so that one wrong message does not hide the rows after it.
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.error, row.error);
  }
}

// One accepted text, with the expectations on its outcome kept next to it; check is called only
// once the text has been accepted.
struct AcceptRow {
  const char* name;
  std::string prefs;
  std::function<void(const Outcome&)> check;
};

// Runs the rows in order and also demands that none of them warns. A failed ASSERT returns from
// this helper, so the remaining rows are skipped, and check never looks at the outcome of a failed
// call.
void ExpectAccepted(const std::vector<AcceptRow>& rows) {
  for (const AcceptRow& row : rows) {
    SCOPED_TRACE(row.name);
    Outcome o = RunPrefs(row.prefs);
    ASSERT_FALSE(o.failed) << o.error;
    row.check(o);
    EXPECT_TRUE(o.warnings.empty());
  }
}

// Without a REFIT key, refitting is on when runs are asked for, and goes off when generating
// parameters or values are given or when COMPUTE_PARAMS is false. An explicit REFIT is kept as
// given, provided it is not rejected.
TEST_F(SimulationKeysTest, GeneratingDistributionAndRefit) {
  ExpectAccepted({
      {"runs alone refit", "#RUNS 1000",
       [](const Outcome& o) {
         EXPECT_EQ(o.simulation.runs, 1000u);
         EXPECT_TRUE(o.settings.refit);
       }},
      {"generating parameters turn refit off", "#RUNS 1000\n#GEN_PARAMS 1 2 0.5 0.01",
       [](const Outcome& o) {
         EXPECT_FALSE(o.settings.refit);
         EXPECT_TRUE(o.simulation.genParamsGiven);
         EXPECT_EQ(std::vector<double>(o.simulation.genParams, o.simulation.genParams + 4),
                   (std::vector<double>{1, 2, 0.5, 0.01}));
       }},
      {"generating values turn refit off", "#RUNS 10\n#GEN_VALUES [0.5, 0.6, 0.7]",
       [](const Outcome& o) {
         EXPECT_FALSE(o.settings.refit);
         // Brackets and commas around the numbers are accepted and leave no trace in the values.
         EXPECT_EQ(o.genValues, (std::vector<double>{0.5, 0.6, 0.7}));
         EXPECT_EQ(o.simulation.nGenValues, 3);
       }},
      {"no parameters, no refit", "#RUNS 10\n#COMPUTE_PARAMS false",
       [](const Outcome& o) { EXPECT_FALSE(o.settings.refit); }},
      {"refit switched off", "#RUNS 10\n#REFIT false",
       [](const Outcome& o) { EXPECT_FALSE(o.settings.refit); }},
      {"refit asked for without runs", "#REFIT TRUE",
       [](const Outcome& o) {
         // An explicit TRUE stays set even though there are 0 runs to refit.
         EXPECT_TRUE(o.settings.refit);
         EXPECT_EQ(o.simulation.runs, 0u);
       }},
      {"the fitting shape named again", "#GEN_SHAPE logistic\n#RUNS 3",
       [](const Outcome& o) {
         // Naming the shape that is fitted anyway does not count as a custom distribution, so
         // refitting stays on and no generating parameters are needed.
         EXPECT_TRUE(o.genShapeIsShape);
         EXPECT_TRUE(o.settings.refit);
       }},
      {"another generating shape with parameters", "#GEN_SHAPE w\n#GEN_PARAMS 3 4 .5 0\n#RUNS 2",
       [](const Outcome& o) {
         // The single letter "w" is enough to select Weibull. It changes the generating shape
         // only; the fitted one stays logistic.
         EXPECT_EQ(o.genShape, "Weibull");
         EXPECT_EQ(o.shape, "logistic");
         EXPECT_FALSE(o.settings.refit);
       }},
  });
}

// Limits are tested from the accepted side here. A coverage above 1 is taken as a percentage, so
// 68 becomes 0.68, whereas 1 and 0.95 are kept as they are.
TEST_F(SimulationKeysTest, RunsSeedSensitivityAndSwitches) {
  ExpectAccepted({
      {"largest seed", "#RANDOM_SEED 2147483647",
       [](const Outcome& o) {
         EXPECT_EQ(o.simulation.randomSeed, 2147483647);
         // A double holds every 32-bit integer exactly, so plain equality is right here.
         EXPECT_EQ(o.seedValue, 2147483647.0);
       }},
      {"seed 0", "#RANDOM_SEED 0", [](const Outcome& o) { EXPECT_EQ(o.simulation.randomSeed, 0); }},
      {"largest run count", "#RUNS 2147483647",
       [](const Outcome& o) { EXPECT_EQ(o.simulation.runs, 2147483647u); }},
      {"sens 0", "#SENS 0", [](const Outcome& o) { EXPECT_EQ(o.settings.nSens, 0); }},
      {"sens 16", "#SENS 16", [](const Outcome& o) { EXPECT_EQ(o.settings.nSens, 16); }},
      {"coverage in percent", "#SENS_COVERAGE 68",
       [](const Outcome& o) { EXPECT_DOUBLE_EQ(o.settings.sensCoverage, 0.68); }},
      {"coverage 1 stays 1", "#SENS_COVERAGE 1",
       [](const Outcome& o) { EXPECT_EQ(o.settings.sensCoverage, 1.0); }},
      {"coverage as a fraction", "#SENS_COVERAGE 0.95",
       [](const Outcome& o) { EXPECT_EQ(o.settings.sensCoverage, 0.95); }},
      {"switches", "#DO_BOOTSTRAP_T true\n#COMPUTE_STATS false",
       [](const Outcome& o) {
         EXPECT_TRUE(o.bootstrapT);
         EXPECT_FALSE(o.settings.computeStats);
       }},
  });
}

// One list of levels, written with the CUTS key but used for CONF too, so cuts and cutsNull are
// the expectations for whichever key is being tested.
struct LevelsRow {
  std::string prefs;
  std::vector<double> cuts;  // expected
  // A bare key and a lone NaN both give a null list with a count of 0.
  bool cutsNull;
};

// Levels come back sorted in ascending order. One value above 1 makes the whole list percentages:
// "0.5 75" gives 0.005 and 0.75, and "0 100" gives 0 and 1. In "0.9, 0.1" and "1" nothing exceeds
// 1, so the values stay as they are.
TEST_F(SimulationKeysTest, CutsAndConfidenceLevels) {
  const LevelsRow rows[] = {
      {"#CUTS 25 50 75", {0.25, 0.5, 0.75}, false},
      {"#CUTS 0.5 75", {0.005, 0.75}, false},
      {"#CUTS 80 20 50", {0.2, 0.5, 0.8}, false},
      {"#CUTS [0.9, 0.1]", {0.1, 0.9}, false},
      {"#CUTS 1", {1}, false},
      {"#CUTS 0 100", {0, 1}, false},
      {"#CUTS NaN", {}, true},
      {"#CUTS", {}, true},
      {"#CUTS 20\n 50 80", {0.2, 0.5, 0.8}, false},
  };
  for (const LevelsRow& row : rows) {
    SCOPED_TRACE(row.prefs);
    for (const char* key : {"CUTS", "CONF"}) {
      std::string prefs = row.prefs;
      // Overwrites the four characters after the '#'; this works because both keys are four
      // letters long.
      prefs.replace(1, 4, key);
      SCOPED_TRACE(key);
      Outcome o = RunPrefs(prefs);
      ASSERT_FALSE(o.failed) << o.error;
      // The second letter tells the keys apart: 'U' in CUTS, 'O' in CONF.
      const bool cuts = key[1] == 'U';
      const std::vector<double>& got = cuts ? o.cuts : o.conf;
      // Has to stop the test on a mismatch, since the loop below indexes both lists by the size of
      // got.
      ASSERT_EQ(got.size(), row.cuts.size());
      for (size_t i = 0; i < got.size(); i++) EXPECT_DOUBLE_EQ(got[i], row.cuts[i]);
      EXPECT_EQ(cuts ? o.cutsNull : o.confNull, row.cutsNull);
      EXPECT_EQ(cuts ? o.settings.nCuts : o.settings.nConf, row.cuts.size());
      // The other list keeps its default.
      EXPECT_EQ((cuts ? o.conf : o.cuts).size(), cuts ? 4u : 3u);
    }
  }
}

}  // namespace
}  // namespace kelvora::prefstest
