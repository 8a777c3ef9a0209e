// Keys of the model and the fit: shapes, intervals, tail drift, chance point, priors and
// fixed values of the parameters, shift and slope, initial-guess settings and switches.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "model/prior.h"
#include "prefs_support.h"

namespace kelvora::prefstest {
namespace {

class ModelKeysTest : public PrefsTest {};

// Preferences that must fail, with the complete message.
struct ErrorRow {
  const char* name;
  std::string prefs;
  std::string error;
};

// Passes no data argument, so RunPrefs uses its own default data and the failure comes from the
// keys. Each row is a separate run, since a run ends at its first error.
void ExpectErrors(const std::vector<ErrorRow>& rows) {
  for (const ErrorRow& row : rows) {
    SCOPED_TRACE(row.name);
    Outcome o = RunPrefs(row.prefs);
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.error, row.error);
  }
}

// Many rows lie one step outside a limit: 0 and 65536 intervals, mesh resolution 4, mesh
// iterations 2. For _PRIOR against _LIMITS the message names whichever key is handled second. An
// unknown name is cut to 29 characters, so "MESH_RESOLUTION_AND_SOMETHING_LONGER" is reported
// without "_LONGER".
TEST_F(ModelKeysTest, RejectedValues) {
  const std::string shapes =
      " - recognized values are:\n\tcumulative Gaussian\n\tGumbel\n\tlogistic\n\tWeibull\n\tlinear";
  // Starts with the closing quote of the rejected word, unlike the list of shapes, where the rows
  // close the quote themselves.
  const std::string kinds =
      "\". Acceptable values are:\n\tnone\n\tflat\n\tcosine\n\tbeta\n\tGaussian\n\tfixed";
  ExpectErrors({
      {"unknown shape", "#SHAPE logit", "Unknown SHAPE \"logit\"" + shapes},
      {"shape as written", "#SHAPE Weibul l", "Unknown SHAPE \"Weibul l\"" + shapes},
      {"a key with an extra letter", "#SHAPEX logistic", "Unrecognized option \"SHAPEX\""},
      {"names reported in upper case", "#runsx 1", "Unrecognized option \"RUNSX\""},
      {"an over-long name is cut to 29 characters",
       "#MESH_RESOLUTION_AND_SOMETHING_LONGER 5",
       "Unrecognized option \"MESH_RESOLUTION_AND_SOMETHING\""},
      {"an unknown output key", "#WRITE_ST_DERIV d", "Unrecognized option \"WRITE_ST_DERIV\""},
      {"output key with another rest", "#WRITE_PARAMS p", "Unrecognized option \"WRITE_PARAMS\""},
      {"intervals below 1", "#N_INTERVALS 0", "N_INTERVALS cannot be less than 1"},
      {"intervals beyond 16 bits", "#N_INTERVALS 65536",
       "N_INTERVALS cannot be greater than 65535"},
      {"intervals not whole", "#N_INTERVALS 2.5", "N_INTERVALS must be a whole number"},
      {"intervals infinite", "#N_INTERVALS inf", "N_INTERVALS must be finite"},
      {"intervals NaN", "#N_INTERVALS nan", "N_INTERVALS cannot be NaN"},
      {"tail drift 0", "#MAX_TAIL_DRIFT 0",
       "MAX_TAIL_DRIFT cannot be <= 0.0: set to NaN or a value >= 1.0 to disable the prior"},
      {"tail drift negative", "#MAX_TAIL_DRIFT -inf",
       "MAX_TAIL_DRIFT cannot be <= 0.0: set to NaN or a value >= 1.0 to disable the prior"},
      {"chance point NaN", "#X_AT_CHANCE NaN", "X_AT_CHANCE cannot be NaN"},
      {"limits of three", "#ALPHA_LIMITS 1 2 3", "ALPHA_LIMITS should contain 2 numeric values"},
      {"prior after limits", "#ALPHA_LIMITS 0 1\n#ALPHA_PRIOR gaussian 0 1",
       "ALPHA_PRIOR: cannot use _PRIOR and _LIMITS simultaneously on the same parameter"},
      {"limits after prior", "#alpha_prior gaussian 0 1\n#alpha_limits 0 1",
       "ALPHA_LIMITS: cannot use _PRIOR and _LIMITS simultaneously on the same parameter"},
      {"fixed prior after limits", "#SLOPE_LIMITS 0 1\n#SLOPE_PRIOR fixed 1",
       "SLOPE_PRIOR: cannot use _PRIOR and _LIMITS simultaneously on the same parameter"},
      {"prior without a kind", "#BETA_PRIOR 1 2", "BETA_PRIOR: no functional form supplied"},
      {"prior with a bare minus", "#BETA_PRIOR -", "BETA_PRIOR: no functional form supplied"},
      {"fixed with two numbers", "#ALPHA_PRIOR fixed 1 2",
       "ALPHA_PRIOR with option \"fixed\" should have 1 numeric argument"},
      {"fixed without a number", "#LAMBDA_PRIOR fixed",
       "LAMBDA_PRIOR with option \"fixed\" should have 1 numeric argument"},
      {"unknown kind", "#GAMMA_PRIOR bogus 1", "Unrecognized GAMMA_PRIOR \"bogus" + kinds},
      {"kind longer than a known one", "#GAMMA_PRIOR fixedx 1",
       "Unrecognized GAMMA_PRIOR \"fixedx" + kinds},
      {"six prior numbers", "#SHIFT_PRIOR gaussian 1 2 3 4 5 6",
       "SHIFT_PRIOR should contain between 0 and 5 values"},
      {"bad prior number", "#SHIFT_PRIOR gaussian 1 x",
       "Bad numeric format in entry #2 of SHIFT_PRIOR"},
      {"count of the prior kind", "#ALPHA_PRIOR flat 1 2 3",
       "flat prior takes 2 numerical arguments - received 3"},
      {"shift with fixed alpha", "#FIX_SHIFT 1\n#FIX_ALPHA 2",
       "cannot use FIX_SHIFT or FIX_SLOPE in conjunction with FIX_ALPHA or FIX_BETA"},
      {"slope with fixed beta by prior", "#BETA_PRIOR fixed 1\n#FIX_SLOPE 2",
       "cannot use FIX_SHIFT or FIX_SLOPE in conjunction with FIX_ALPHA or FIX_BETA"},
      {"shift with alpha limits", "#FIX_SHIFT 1\n#ALPHA_LIMITS 0 2",
       "cannot use FIX_SHIFT or FIX_SLOPE in conjunction with ALPHA_PRIOR or BETA_PRIOR"},
      {"slope with a beta prior", "#FIX_SLOPE 1\n#BETA_PRIOR gaussian 1 1",
       "cannot use FIX_SHIFT or FIX_SLOPE in conjunction with ALPHA_PRIOR or BETA_PRIOR"},
      {"fixed value infinite", "#FIX_ALPHA -inf", "FIX_ALPHA must be finite"},
      {"fixed through the prior, infinite", "#ALPHA_PRIOR fixed inf", "FIX_ALPHA must be finite"},
      {"gamma guess above 1", "#EST_GAMMA 1.5", "EST_GAMMA cannot be greater than 1"},
      {"lambda guess negative", "#EST_LAMBDA -0.1", "EST_LAMBDA cannot be less than 0"},
      {"mesh resolution 4", "#MESH_RESOLUTION 4", "MESH_RESOLUTION cannot be less than 5"},
      {"mesh resolution beyond 16 bits", "#MESH_RESOLUTION 65536",
       "MESH_RESOLUTION cannot be greater than 65535"},
      {"mesh iterations 2", "#MESH_ITERATIONS 2", "MESH_ITERATIONS cannot be less than 3"},
      {"mesh iterations beyond 16 bits", "#MESH_ITERATIONS 1e6",
       "MESH_ITERATIONS cannot be greater than 65535"},
      {"empty boolean before the next entry", "#VERBOSE\n#RUNS 5",
       "Batch file error:\nVERBOSE must be \"TRUE\" (or 1) or \"FALSE\" (or 0) - found illegal "
       "entry \"\""},
      {"empty scalar", "#RUNS", "RUNS should contain 1 numeric value"},
      {"unknown slope option", "#SLOPE_OPT sqrt",
       "Unrecognized SLOPE_OPT \"sqrt\". Acceptable values are:\n\tlinear x\n\tlog x"},
  });
}

// Preferences that must be accepted, with a function that inspects the outcome.
struct AcceptRow {
  const char* name;
  std::string prefs;
  std::function<void(const Outcome&)> check;
  // Defaults to an empty list, so a row that names no warnings demands that there are none.
  std::vector<std::string> warnings = {};
};

// The ASSERT returns from this helper at the first failed run, because the checks would otherwise
// read an outcome that was never filled in. Later rows are then skipped.
void ExpectAccepted(const std::vector<AcceptRow>& rows) {
  for (const AcceptRow& row : rows) {
    SCOPED_TRACE(row.name);
    Outcome o = RunPrefs(row.prefs);
    ASSERT_FALSE(o.failed) << o.error;
    row.check(o);
    EXPECT_EQ(o.warnings, row.warnings);
  }
}

// Checks as many arguments as the caller lists; further ones in the prior are not looked at.
void ExpectPrior(const Prior& p, PriorFunction fn, std::vector<double> args) {
  EXPECT_EQ(p.fn, fn);
  for (size_t i = 0; i < args.size(); i++) EXPECT_EQ(p.args[i], args[i]) << "argument " << i;
}

// A word may be shortened, and the first match in the list order shown by the error message wins.
// "l" gives logistic because it is listed before linear, "li" gives linear, and an empty word
// matches the first entry, cumulative Gaussian. Reordering the list would change these results.
TEST_F(ModelKeysTest, ShapeAndSlopeWords) {
  struct Row {
    std::string prefs;
    const char* shape;
  };
  const Row shapes[] = {
      {"#SHAPE w", "Weibull"},          {"#SHAPE l", "logistic"},
      {"#SHAPE li", "linear"},          {"#SHAPE", "cumulative Gaussian"},
      {"#shape GUMBEL", "Gumbel"},      {"#SHAPE cumulative gaussian", "cumulative Gaussian"},
      {"#Shape Log", "logistic"},       {"#SHAPE weibull\n#SHAPE gumbel", "Gumbel"},
  };
  for (const Row& row : shapes) {
    SCOPED_TRACE(row.prefs);
    Outcome o = RunPrefs(row.prefs);
    ASSERT_FALSE(o.failed) << o.error;
    EXPECT_EQ(o.shape, row.shape);
    EXPECT_EQ(o.genShape, row.shape);  // the generating shape follows the fitting shape
  }
  struct SlopeRow {
    std::string prefs;
    bool logSlopes;
  };
  // The same rule with two options: "" and "l" take linear x, which is listed first, and "lo" is
  // the shortest form that reaches log x.
  const SlopeRow slopes[] = {
      {"#SLOPE_OPT", false},     {"#SLOPE_OPT lo", true},    {"#SLOPE_OPT l", false},
      {"#SLOPE_OPT LOG X", true}, {"#slope_opt linear x", false},
  };
  for (const SlopeRow& row : slopes) {
    SCOPED_TRACE(row.prefs);
    Outcome o = RunPrefs(row.prefs);
    ASSERT_FALSE(o.failed) << o.error;
    EXPECT_EQ(o.logSlopes, row.logSlopes);
  }
}

// Kinds may be shortened and may carry a leading minus; "f" means flat since it is listed before
// fixed, which needs "fi". Limits are put in ascending order, so "2 -1" becomes a flat prior from
// -1 to 2.
TEST_F(ModelKeysTest, PriorKindsAndFixedValues) {
  ExpectAccepted({
      {"none", "#LAMBDA_PRIOR none",
       [](const Outcome& o) {
         // The explicit "none" removes lambda's default flat prior but leaves the parameter free.
         EXPECT_EQ(o.model.params[3].prior.fn, nullptr);
         EXPECT_TRUE(o.model.params[3].free);
       }},
      {"none with numbers warns", "#LAMBDA_PRIOR none 0 1",
       [](const Outcome& o) { EXPECT_EQ(o.model.params[3].prior.fn, nullptr); },
       {"ignoring redundant numeric arguments to LAMBDA_PRIOR -none"}},
      {"abbreviated Gaussian", "#BETA_PRIOR gau 1 2",
       [](const Outcome& o) { ExpectPrior(o.model.params[1].prior, GaussianPrior, {1, 2}); }},
      {"leading minus sign", "#BETA_PRIOR -Gaussian 1 2",
       [](const Outcome& o) { ExpectPrior(o.model.params[1].prior, GaussianPrior, {1, 2}); }},
      {"kind followed by a negative number", "#ALPHA_PRIOR flat -1 1",
       [](const Outcome& o) { ExpectPrior(o.model.params[0].prior, FlatPrior, {-1, 1}); }},
      {"f is flat", "#ALPHA_PRIOR f 0 3",
       [](const Outcome& o) { ExpectPrior(o.model.params[0].prior, FlatPrior, {0, 3}); }},
      {"cosine", "#ALPHA_PRIOR cosine 0 2",
       [](const Outcome& o) { ExpectPrior(o.model.params[0].prior, CosinePrior, {0, 2}); }},
      {"beta", "#LAMBDA_PRIOR beta 0 0.1 2 3",
       [](const Outcome& o) {
         ExpectPrior(o.model.params[3].prior, BetaPrior, {0, 0.1, 2, 3});
         EXPECT_TRUE(o.model.params[3].free);
       }},
      {"limits", "#ALPHA_LIMITS 2 -1",
       [](const Outcome& o) { ExpectPrior(o.model.params[0].prior, FlatPrior, {-1, 2}); }},
      {"fixed prior is FIX_", "#ALPHA_PRIOR fixed 3",
       [](const Outcome& o) {
         // The kind "fixed" is not stored as a prior: it clears the free flag, sets the value and
         // leaves the prior function null, exactly as FIX_ALPHA does.
         EXPECT_FALSE(o.model.params[0].free);
         EXPECT_EQ(o.model.params[0].value, 3);
         EXPECT_EQ(o.model.params[0].prior.fn, nullptr);
       }},
      {"fi is fixed", "#ALPHA_PRIOR fi 3",
       [](const Outcome& o) { EXPECT_EQ(o.model.params[0].value, 3); }},
      {"FIX_ALPHA", "#FIX_ALPHA 3",
       [](const Outcome& o) {
         EXPECT_FALSE(o.model.params[0].free);
         EXPECT_EQ(o.model.params[0].value, 3);
       }},
      {"a fixed prior allows limits afterwards", "#ALPHA_PRIOR fixed 3\n#ALPHA_LIMITS 0 10",
       [](const Outcome& o) {
         // Since a fixed prior leaves no prior behind, later limits do not conflict with it, and
         // both the value and the limits are kept. In the opposite order the limits exist already
         // and the fixed prior is refused.
         EXPECT_EQ(o.model.params[0].value, 3);
         ExpectPrior(o.model.params[0].prior, FlatPrior, {0, 10});
       }},
      {"FIX_ALPHA handled first wins", "#FIX_ALPHA 2\n#ALPHA_PRIOR fixed 3",
       [](const Outcome& o) { EXPECT_EQ(o.model.params[0].value, 2); }},
      {"the fixed prior handled first wins", "#ALPHA_PRIOR fixed 3\n#FIX_ALPHA 2",
       [](const Outcome& o) { EXPECT_EQ(o.model.params[0].value, 3); }},
      {"FIX_GAMMA NaN frees gamma", "#FIX_GAMMA NaN",
       [](const Outcome& o) {
         // Two intervals would fix gamma at 0.5. An explicit NaN overrides that and frees it,
         // without bringing in the default prior.
         EXPECT_TRUE(o.model.params[2].free);
         EXPECT_EQ(o.model.params[2].prior.fn, nullptr);
       }},
      {"FIX_GAMMA with one interval", "#N_INTERVALS 1\n#FIX_GAMMA 0.1",
       [](const Outcome& o) {
         // One interval would leave gamma free, but a given value takes precedence over that
         // default and its prior.
         EXPECT_FALSE(o.model.params[2].free);
         EXPECT_EQ(o.model.params[2].value, 0.1);
         EXPECT_EQ(o.model.params[2].prior.fn, nullptr);
       }},
      {"a gamma prior with one interval", "#GAMMA_PRIOR flat 0 0.1\n#N_INTERVALS 1",
       [](const Outcome& o) {
         EXPECT_TRUE(o.model.params[2].free);
         // The given limits replace the default range of 0 to 0.05, although N_INTERVALS comes
         // after the prior in the text.
         ExpectPrior(o.model.params[2].prior, FlatPrior, {0, 0.1});
       }},
      {"fixed lambda has no prior", "#FIX_LAMBDA 0.01",
       [](const Outcome& o) {
         EXPECT_FALSE(o.model.params[3].free);
         // The default flat prior on lambda must go once the value is fixed, since a fixed
         // parameter has nothing to restrict.
         EXPECT_EQ(o.model.params[3].prior.fn, nullptr);
       }},
      {"lambda fixed through its prior has no prior", "#LAMBDA_PRIOR fixed 0.02",
       [](const Outcome& o) {
         EXPECT_FALSE(o.model.params[3].free);
         EXPECT_EQ(o.model.params[3].value, 0.02);
         EXPECT_EQ(o.model.params[3].prior.fn, nullptr);
       }},
      {"FIX_LAMBDA NaN leaves lambda free and without prior", "#FIX_LAMBDA nan",
       [](const Outcome& o) {
         // NaN counts as a setting of its own: nothing is fixed, yet the default prior is dropped.
         // This differs from leaving the key out, which keeps the prior.
         EXPECT_TRUE(o.model.params[3].free);
         EXPECT_EQ(o.model.params[3].prior.fn, nullptr);
       }},
      {"shift and slope priors", "#SHIFT_LIMITS 0 5\n#SLOPE_PRIOR gaussian 1 0.5",
       [](const Outcome& o) {
         ExpectPrior(o.model.shiftPrior, FlatPrior, {0, 5});
         ExpectPrior(o.model.slopePrior, GaussianPrior, {1, 0.5});
         // Priors on shift and slope do not change the form of the model; fixing one of the two
         // values does.
         EXPECT_FALSE(o.model.shiftSlopeForm);
       }},
  });
}

// Fixing shift or slope changes what the first two parameters hold, while NaN in a FIX_ key counts
// as not fixed. That is why FIX_SHIFT 1 goes together with FIX_ALPHA NaN but is refused with
// FIX_ALPHA 2. A tail drift of 1 or NaN switches its prior off; 0.5 gives a flat prior from 0 to
// 0.5.
TEST_F(ModelKeysTest, ShiftSlopeTailDriftAndSwitches) {
  ExpectAccepted({
      {"FIX_SLOPE alone", "#FIX_SLOPE 2",
       [](const Outcome& o) {
         EXPECT_TRUE(o.model.shiftSlopeForm);
         // In this form the fixed slope takes the place of beta, so index 1 is no longer free,
         // while index 0 stays free for the shift.
         EXPECT_FALSE(o.model.params[1].free);
         EXPECT_EQ(o.model.params[1].value, 2);
         EXPECT_TRUE(o.model.params[0].free);
         // The value that was not given stays NaN, which tells it apart from a fixed value of 0.
         EXPECT_TRUE(std::isnan(o.model.fixShift));
         EXPECT_EQ(o.model.fixSlope, 2);
       }},
      {"FIX_SHIFT and FIX_SLOPE", "#FIX_SHIFT 1.5\n#SLOPE_PRIOR fixed 0.3",
       [](const Outcome& o) {
         // The slope is fixed through its prior and the shift through its own key; both routes
         // must end in the same state.
         EXPECT_TRUE(o.model.shiftSlopeForm);
         EXPECT_EQ(o.model.params[0].value, 1.5);
         EXPECT_EQ(o.model.params[1].value, 0.3);
         EXPECT_FALSE(o.model.params[0].free);
         EXPECT_FALSE(o.model.params[1].free);
       }},
      {"FIX_SHIFT NaN", "#FIX_SHIFT nan\n#FIX_ALPHA 1",
       [](const Outcome& o) {
         // NaN cancels the key, so the ordinary form stays and the fixed alpha causes no conflict.
         EXPECT_FALSE(o.model.shiftSlopeForm);
         EXPECT_TRUE(std::isnan(o.model.fixShift));
       }},
      {"FIX_SHIFT with FIX_ALPHA NaN", "#FIX_SHIFT 1\n#FIX_ALPHA NaN",
       [](const Outcome& o) { EXPECT_TRUE(o.model.shiftSlopeForm); }},
      {"tail drift 0.5", "#MAX_TAIL_DRIFT 0.5",
       [](const Outcome& o) { ExpectPrior(o.model.tailDriftPrior, FlatPrior, {0, 0.5}); }},
      {"tail drift 1", "#MAX_TAIL_DRIFT 1",
       [](const Outcome& o) { EXPECT_EQ(o.model.tailDriftPrior.fn, nullptr); }},
      {"tail drift NaN", "#MAX_TAIL_DRIFT NaN",
       [](const Outcome& o) { EXPECT_EQ(o.model.tailDriftPrior.fn, nullptr); }},
      {"chance point -inf", "#X_AT_CHANCE -inf",
       [](const Outcome& o) { EXPECT_EQ(o.model.xAtChance, -kInf); }},
      {"guesses and mesh", "#EST_GAMMA 0.3\n#EST_LAMBDA 0\n#MESH_RESOLUTION 65535\n"
                           "#MESH_ITERATIONS 3\n#N_INTERVALS 65535",
       [](const Outcome& o) {
         EXPECT_EQ(o.estimateGamma, 0.3);
         // Zero is the lowest guess allowed, and the mesh and interval values below likewise sit
         // exactly on their limits: 65535 at the top and 3 at the bottom.
         EXPECT_EQ(o.estimateLambda, 0);
         EXPECT_EQ(o.meshResolution, 65535);
         EXPECT_EQ(o.meshIterations, 3);
         EXPECT_EQ(o.model.nIntervals, 65535);
       }},
      {"switches", "#VERBOSE false\n#COMPUTE_PARAMS 0\n#LAMBDA_EQUALS_GAMMA TRUE",
       [](const Outcome& o) {
         EXPECT_FALSE(o.settings.verbose);
         EXPECT_FALSE(o.settings.computeParams);
         EXPECT_TRUE(o.lambdaEqualsGamma);
       }},
      {"last occurrence wins without a message", "#N_INTERVALS 3\n#n_intervals 4",
       [](const Outcome& o) {
         // The repeated key is matched without regard to case and its last entry counts, so gamma
         // follows the 4 and becomes 1 / 4. This differs from FIX_ALPHA against a fixed
         // ALPHA_PRIOR, two separate keys, where the first one handled wins.
         EXPECT_EQ(o.model.nIntervals, 4);
         EXPECT_EQ(o.model.params[2].value, 0.25);
       }},
      {"an earlier bad value is never read", "#N_INTERVALS x\n#N_INTERVALS 3",
       [](const Outcome& o) { EXPECT_EQ(o.model.nIntervals, 3); }},
  });
}

}  // namespace
}  // namespace kelvora::prefstest
