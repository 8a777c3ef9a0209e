// Every key's default, with nothing given and with one or four intervals.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

#include "model/prior.h"
#include "prefs_support.h"

namespace kelvora::prefstest {
namespace {

class DefaultsTest : public PrefsTest {};

// Compares the function pointer to identify the kind of prior, then both limits exactly. The last
// argument names the parameter in a failure message.
void ExpectFlat(const Prior& prior, double lo, double hi, const char* what) {
  EXPECT_EQ(prior.fn, FlatPrior) << what;
  EXPECT_EQ(prior.args[0], lo) << what;
  EXPECT_EQ(prior.args[1], hi) << what;
}

// A null prior function means that no prior applies, and NaN in fixShift or fixSlope means that
// the value was not fixed. The parameters are indexed in the order alpha, beta, gamma, lambda.
TEST_F(DefaultsTest, NothingGiven) {
  // Blank text gives no batch at all; an empty batch pointer gives the same defaults.
  for (const std::string prefs : {"", "   \n\t "}) {
    SCOPED_TRACE("prefs \"" + prefs + "\"");
    Outcome o = RunPrefs(prefs);
    ASSERT_FALSE(o.failed) << o.error;
    const Model& m = o.model;
    EXPECT_EQ(o.shape, "logistic");
    EXPECT_EQ(m.nIntervals, 2);
    EXPECT_EQ(m.tailDriftPrior.fn, nullptr);
    EXPECT_EQ(m.xAtChance, 0.0);
    EXPECT_TRUE(m.params[0].free);
    EXPECT_TRUE(m.params[1].free);
    EXPECT_EQ(m.params[0].prior.fn, nullptr);
    EXPECT_EQ(m.params[1].prior.fn, nullptr);
    EXPECT_FALSE(m.params[2].free);
    // With the default of two intervals gamma is fixed at 1 / 2.
    EXPECT_EQ(m.params[2].value, 0.5);
    EXPECT_TRUE(m.params[3].free);
    ExpectFlat(m.params[3].prior, 0.0, 0.05, "lambda");
    EXPECT_EQ(m.shiftPrior.fn, nullptr);
    EXPECT_EQ(m.slopePrior.fn, nullptr);
    EXPECT_TRUE(std::isnan(m.fixShift));
    EXPECT_TRUE(std::isnan(m.fixSlope));
    EXPECT_FALSE(m.shiftSlopeForm);
    EXPECT_STREQ(m.params[0].name, "alpha");
    EXPECT_STREQ(m.params[3].name, "lambda");

    EXPECT_EQ(o.estimateGamma, 0.5);
    EXPECT_EQ(o.estimateLambda, 0.01);
    EXPECT_EQ(o.meshResolution, 11);
    EXPECT_EQ(o.meshIterations, 10);
    EXPECT_FALSE(o.lambdaEqualsGamma);
    EXPECT_FALSE(o.logSlopes);
    EXPECT_FALSE(o.cutPsi);
    EXPECT_FALSE(o.bootstrapT);
    EXPECT_EQ(o.dataFormat, 1u);  // not given: guessed from the proportions of the data

    EXPECT_TRUE(o.genShapeIsShape);
    EXPECT_FALSE(o.simulation.genParamsGiven);
    EXPECT_TRUE(o.genValues.empty());
    EXPECT_EQ(o.simulation.genValues, nullptr);
    EXPECT_EQ(o.simulation.runs, 0u);
    // A fresh seed every time, within the generator's positive range.
    EXPECT_GE(o.simulation.randomSeed, 1);
    // Runs the same preferences again; a seed that was constant or derived from the text would
    // repeat.
    EXPECT_NE(RunPrefs(prefs).simulation.randomSeed, o.simulation.randomSeed);
    EXPECT_EQ(o.simulation.threads, 0u);
    // The seed reported after the run must be the one that was drawn, so that a run can be
    // repeated.
    EXPECT_EQ(o.seedValue, o.simulation.randomSeed);

    const RunSettings& s = o.settings;
    EXPECT_TRUE(s.verbose);
    EXPECT_TRUE(s.computeParams);
    EXPECT_TRUE(s.computeStats);
    EXPECT_FALSE(s.refit);
    EXPECT_EQ(s.nSens, 8);
    EXPECT_EQ(s.sensCoverage, 0.5);
    EXPECT_EQ(o.cuts, (std::vector<double>{0.2, 0.5, 0.8}));
    EXPECT_EQ(o.conf, (std::vector<double>{0.023, 0.159, 0.841, 0.977}));
    EXPECT_STREQ(s.writeFormat, "%lg");
    EXPECT_EQ(s.exportRun, 0u);
    EXPECT_TRUE(o.warnings.empty());
  }
}

// One number of intervals and what it implies for gamma.
struct IntervalRow {
  int intervals;
  bool gammaFree;
  double gammaValue;  // when fixed
  bool gammaPrior;
  double estimateGamma;
};

// With one interval gamma is free, under a flat prior from 0 to 0.05 and with a first guess of
// 0.01. From two on it is fixed at 1 / n, so 4 intervals give 0.25, and the guess takes the same
// value.
TEST_F(DefaultsTest, GammaFollowsTheNumberOfIntervals) {
  const IntervalRow rows[] = {
      {1, true, 0, true, 0.01},
      {2, false, 0.5, false, 0.5},
      {4, false, 0.25, false, 0.25},
  };
  for (const IntervalRow& row : rows) {
    SCOPED_TRACE(row.intervals);
    Outcome o = RunPrefs("#N_INTERVALS " + std::to_string(row.intervals));
    ASSERT_FALSE(o.failed) << o.error;
    EXPECT_EQ(o.model.nIntervals, row.intervals);
    const ModelParam& gamma = o.model.params[2];
    EXPECT_EQ(gamma.free, row.gammaFree);
    // A free gamma has no prescribed value, so the table's 0 for one interval is not compared.
    if (!row.gammaFree) {
      EXPECT_EQ(gamma.value, row.gammaValue);
    }
    if (row.gammaPrior) {
      ExpectFlat(gamma.prior, 0, 0.05, "gamma");
    } else {
      EXPECT_EQ(gamma.prior.fn, nullptr);
    }
    EXPECT_EQ(o.estimateGamma, row.estimateGamma);
    // Lambda must not depend on the number of intervals, so it is checked in each row.
    ExpectFlat(o.model.params[3].prior, 0, 0.05, "lambda");
    EXPECT_TRUE(o.model.params[3].free);
  }
}

}  // namespace
}  // namespace kelvora::prefstest
