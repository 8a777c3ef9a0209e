// Output naming: the WRITE_ keys, their switches, whole bundles as structure fields, the
// export run, WRITE_FORMAT, and the shape, order and name of every result matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>

#include "prefs_support.h"

namespace kelvora::prefstest {
namespace {

class OutputTest : public PrefsTest {};

// The last two suffixes exist only in a run with bootstrap-t terms, so a run without them has nine
// members in each full bundle instead of eleven.
const char* const kBundleMembers[] = {"_EST", "_SIM",   "_CPE", "_DERIV", "_LFF", "_BC",
                                      "_ACC", "_LIMS", "_QUANT", "_T1",   "_T2"};
const char* const kSingles[] = {"RANDOM_SEED", "ADAPTIVE_OUTPUT", "ADAPTIVE_TARGET", "DATA",
                                "IN_REGION",   "SENS_PARAMS",     "LDOT",            "FISHER",
                                "Y_SIM",       "R_SIM",           "COV"};

// The cast to unsigned char is needed because tolower is undefined for a negative char value other
// than EOF.
std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Every result name that a run with bootstrap-t terms has.
std::vector<std::string> AllResults() {
  // The list comes to 47 names: 11 single results, 3 full bundles of 11 members, and 3 statistics
  // members.
  std::vector<std::string> names(std::begin(kSingles), std::end(kSingles));
  for (const char* prefix : {"PA", "TH", "SL"})
    for (const char* suffix : kBundleMembers) names.push_back(std::string(prefix) + suffix);
  // The statistics bundle has no derivative, limit, quantile or bootstrap-t members, so it stays
  // out of the loop above.
  for (const char* suffix : {"_EST", "_SIM", "_CPE"}) names.push_back(std::string("ST") + suffix);
  return names;
}

// Each result gets a value derived from its own name, so a key wired to the wrong matrix shows up
// as a wrong name. The keys go in lower case and the values in mixed case: "#write_pa_est
// v_PA_EST" must still give "v_PA_EST", which shows that case is ignored in the key and kept in
// the value.
TEST_F(OutputTest, EveryMemberKeyNamesItsMatrix) {
  std::string prefs = "#DO_BOOTSTRAP_T 1\n#RUNS 3\n";
  for (const std::string& name : AllResults()) prefs += "#write_" + Lower(name) + " v_" + name + "\n";
  Outcome o = RunPrefs(prefs);
  ASSERT_FALSE(o.failed) << o.error;
  for (const std::string& name : AllResults()) {
    SCOPED_TRACE(name);
    // M returns a default Shape for a missing result, so existence is checked first to make the
    // failure message point at the real cause.
    ASSERT_TRUE(o.Has(name));
    EXPECT_TRUE(o.M(name).hasName);
    EXPECT_EQ(o.M(name).name, "v_" + name);
    EXPECT_EQ(o.M(name).mode, "w");
    EXPECT_FALSE(o.M(name).hasTitle);
  }
  // The same run without WRITE_ keys shows that an output name comes only from a key. A missing
  // matrix would pass this check too, but the first run has already shown that these settings
  // create them all.
  Outcome none = RunPrefs("#DO_BOOTSTRAP_T 1\n#RUNS 3");
  ASSERT_FALSE(none.failed) << none.error;
  for (const std::string& name : AllResults()) EXPECT_FALSE(none.M(name).hasName) << name;
}

// One set of preferences with the results to look at. Results that are not listed in expected go
// unchecked, while warnings must be the complete list in order, so a row that leaves it out
// demands a run without warnings.
struct NameRow {
  const char* name;
  std::string prefs;
  std::vector<std::tuple<std::string, std::string, std::string, std::string>> expected;
  // (result, output name, write mode, title or "" for none)
  std::vector<std::string> warnings = {};
};

TEST_F(OutputTest, SwitchesAndBundles) {
  // A bundle key acts as one entry for each member, so this text is expected nine times for PA:
  // the run has no bootstrap-t terms, which leaves nine members.
  const std::string appendWarning =
      "in MATLAB the -a switch has no effect when using #WRITE_PA to write a whole struct";
  // Switches are read from the left while more than three characters remain. In "-T -n pe" the
  // first turns the title on and the second turns it off again, leaving "pe" as the name. "-a x"
  // has four characters and gives append mode with the name "x", while "-a" alone is taken as the
  // name. A title is the name of the result itself, not text from the value.
  const NameRow rows[] = {
      {"plain name", "#WRITE_PA_EST params", {{"PA_EST", "params", "w", ""}}},
      {"title", "#WRITE_PA_EST -t pe", {{"PA_EST", "pe", "w", "PA_EST"}}},
      {"title cancelled", "#WRITE_PA_EST -T -n pe", {{"PA_EST", "pe", "w", ""}}},
      {"append", "#WRITE_TH_LIMS -a tl", {{"TH_LIMS", "tl", "a", ""}}},
      {"several switches with blanks", "#WRITE_SL_SIM -A   -t \t s",
       {{"SL_SIM", "s", "a", "SL_SIM"}}},
      {"title of a single result", "#WRITE_COV -t c", {{"COV", "c", "w", "COV"}}},
      {"another letter starts the name", "#WRITE_PA_EST -x name", {{"PA_EST", "-x name", "w", ""}}},
      {"a switch needs more than three characters", "#WRITE_PA_EST -a x",
       {{"PA_EST", "x", "a", ""}}},
      {"a lone switch is a name", "#WRITE_PA_EST -a", {{"PA_EST", "-a", "w", ""}}},
      {"key case", "#write_cov c", {{"COV", "c", "w", ""}}},
      {"whole bundle", "#WRITE_PA fit",
       {{"PA_EST", "fit.est", "w", ""},
        {"PA_SIM", "fit.sim", "w", ""},
        {"PA_CPE", "fit.cpe", "w", ""},
        {"PA_DERIV", "fit.deriv", "w", ""},
        {"PA_LFF", "fit.lff", "w", ""},
        {"PA_BC", "fit.bc", "w", ""},
        {"PA_ACC", "fit.acc", "w", ""},
        {"PA_LIMS", "fit.lims", "w", ""},
        {"PA_QUANT", "fit.quant", "w", ""}}},
      {"no titles from a bundle key", "#WRITE_PA -t p", {{"PA_EST", "p.est", "w", ""}}},
      {"append on a bundle warns once per member", "#WRITE_PA -a p",
       {{"PA_EST", "p.est", "w", ""}, {"PA_QUANT", "p.quant", "w", ""}},
       std::vector<std::string>(9, appendWarning)},
      {"member entry beats bundle entry", "#WRITE_PA_LIMS lims\n#WRITE_PA fit",
       {{"PA_LIMS", "lims", "w", ""}, {"PA_EST", "fit.est", "w", ""}}},
      {"statistics bundle", "#WRITE_ST stats",
       {{"ST_EST", "stats.est", "w", ""}, {"ST_SIM", "stats.sim", "w", ""},
        {"ST_CPE", "stats.cpe", "w", ""}}},
      {"bundle sent nowhere", "#WRITE_TH null",
       {{"TH_EST", "null", "w", ""}, {"TH_LIMS", "null", "w", ""}}},
      // These preferences run no simulations: a data set to export is named in vain.
      {"export run and name", "#WRITE_DATA 17, sample", {{"DATA", "sample", "w", ""}},
       {"WRITE_DATA asks for simulation 17 of 0, so \"sample\" is not written"}},
      {"name without a run", "#WRITE_DATA sample", {{"DATA", "sample", "w", ""}},
       {"WRITE_DATA names no simulation, so \"sample\" is not written (give its number first: "
        "\"#WRITE_DATA 1, sample\")"}},
      {"run without a name", "#WRITE_DATA 3", {{"DATA", "", "w", ""}}},
  };
  // The rows run one after another in the same test, each with a fresh InitPrefs call, so nothing
  // from one row's preferences is meant to carry into the next.
  for (const NameRow& row : rows) {
    SCOPED_TRACE(row.name);
    Outcome o = RunPrefs(row.prefs);
    ASSERT_FALSE(o.failed) << o.error;
    for (const auto& [result, name, mode, title] : row.expected) {
      SCOPED_TRACE(result);
      const Shape& m = o.M(result);
      EXPECT_TRUE(m.hasName);
      EXPECT_EQ(m.name, name);
      EXPECT_EQ(m.mode, mode);
      // An empty title in the row stands for a null title in the matrix, so both the flag and the
      // text are compared.
      EXPECT_EQ(m.hasTitle, !title.empty());
      EXPECT_EQ(m.title, title);
    }
    // The whole list is compared, so an unexpected extra warning fails the row just as a missing
    // one does.
    EXPECT_EQ(o.warnings, row.warnings);
  }
}

// The value of WRITE_DATA may begin with a run number, which goes to exportRun, and what follows
// the separators becomes the output name. Warnings are not looked at here, since the table of
// switches and bundles covers them.
TEST_F(OutputTest, ExportRunFromTheLeadingNumber) {
  struct Row {
    std::string value;
    uint32_t run;
    std::string name;
  };
  // In "12 ,, \t s" the mixture of blanks, commas and a tab counts as one separator, giving run 12
  // and the name "s". Leading zeros are accepted, so "007 x" is run 7. A number too large for 32
  // bits is held at 4294967295 instead of wrapping round, and 0 means that no number was given.
  const Row rows[] = {{"17, sample", 17, "sample"}, {"sample", 0, "sample"}, {"3", 3, ""},
                      {"12 ,, \t s", 12, "s"},      {"007 x", 7, "x"},
                      {"99999999999 s", 4294967295u, "s"}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.value);
    Outcome o = RunPrefs("#WRITE_DATA " + row.value);
    ASSERT_FALSE(o.failed) << o.error;
    EXPECT_EQ(o.settings.exportRun, row.run);
    EXPECT_EQ(o.M("DATA").name, row.name);
  }
  // A leading word that starts like a number and is not a whole one is no name.
  for (const char* value : {"007x", "1e10, x", "1.5, x"}) {
    SCOPED_TRACE(value);
    Outcome o = RunPrefs(std::string("#WRITE_DATA ") + value);
    EXPECT_TRUE(o.failed);
    // The message quotes only the leading word, so it is cut at the first comma or blank: "1e10,
    // x" gives "1e10". "007x" has neither, so strcspn returns its full length and the whole value
    // is quoted.
    const std::string word(value, std::strcspn(value, ", "));
    EXPECT_EQ(o.error, "WRITE_DATA: \"" + word + "\" is not the number of a simulation (a whole number from 1)");
  }
}

// The format reaches both the run settings and the matrices that follow it, and its length is
// limited to 12 characters.
TEST_F(OutputTest, WriteFormat) {
  struct Row {
    std::string prefs;
    std::string format;  // empty: error
  };
  // The last two rows sit on either side of the limit: a percent sign, nine digits and "lg" make
  // 12 characters and pass, while ten digits make 13 and fail.
  const Row rows[] = {{"", "%lg"}, {"#WRITE_FORMAT %12.8lg", "%12.8lg"},
                      {"#WRITE_FORMAT %123456789lg", "%123456789lg"},
                      {"#WRITE_FORMAT %1234567890lg", ""}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.prefs);
    Outcome o = RunPrefs(row.prefs);
    if (row.format.empty()) {
      EXPECT_TRUE(o.failed);
      EXPECT_EQ(o.error, "WRITE_FORMAT cannot be more than 12 characters");
      // A failed run never reaches the snapshot, so its settings and matrices hold nothing to
      // compare.
      continue;
    }
    ASSERT_FALSE(o.failed) << o.error;
    EXPECT_EQ(std::string(o.settings.writeFormat), row.format);
    for (const std::string& name : AllResults()) {
      // These runs have no bootstrap-t terms, so the T1 and T2 members in the list are absent and
      // must be skipped.
      if (!o.Has(name)) continue;
      // Two results keep a format of their own whatever the key says. With "%12.8lg", COV carries
      // "%12.8lg" while RANDOM_SEED stays at "%.20lg", which is more than the 17 significant
      // digits needed to identify a double, and IN_REGION stays at "%lg".
      const std::string expected =
          name == "RANDOM_SEED" ? "%.20lg" : name == "IN_REGION" ? "%lg" : row.format;
      EXPECT_EQ(o.M(name).format, expected) << name;
    }
  }
}

// Keys that differ only in case count as the same key, and the message gives the key in upper case
// however it was spelled: "#write_pa" followed by "#WRITE_PA" is reported as #WRITE_PA.
TEST_F(OutputTest, DuplicateOutputKeys) {
  struct Row {
    std::string prefs;
    std::string error;
  };
  const Row rows[] = {
      {"#WRITE_COV a\n#WRITE_COV b", "multiple occurences of #WRITE_COV in batch file"},
      {"#write_pa a\n#WRITE_PA b", "multiple occurences of #WRITE_PA in batch file"},
      {"#WRITE_TH_EST a\n#WRITE_th_est b", "multiple occurences of #WRITE_TH_EST in batch file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.prefs);
    Outcome o = RunPrefs(row.prefs);
    EXPECT_TRUE(o.failed);
    EXPECT_EQ(o.error, row.error);
  }
}

TEST_F(OutputTest, WritesReachTheWorkspace) {
  // The last argument makes the call release its matrices at the end, which is when named results
  // become workspace variables. Without it the lookups below would find nothing from this run.
  Outcome o = RunPrefs("#WRITE_ST stats\n#WRITE_RANDOM_SEED seed\n#RANDOM_SEED 1234\n"
                       "#WRITE_PA_SIM s\n#WRITE_PA_DERIV -t d\n#WRITE_COV null",
                       DefaultData(), true);
  ASSERT_FALSE(o.failed) << o.error;
  const mxArray* stats = embedded::variable("stats");
  ASSERT_NE(stats, nullptr);
  std::vector<std::string> fields = embedded::fieldNames(stats);
  // Only the set of fields matters here, so sorting keeps the test independent of the order in
  // which the members are written.
  std::sort(fields.begin(), fields.end());
  EXPECT_EQ(fields, (std::vector<std::string>{"cpe", "est", "sim"}));
  const mxArray* seed = embedded::variable("seed");
  ASSERT_NE(seed, nullptr);
  EXPECT_EQ(embedded::values(seed), std::vector<double>{1234});
  // With no runs the simulations are an empty matrix, and it is still written.
  const mxArray* sims = embedded::variable("s");
  ASSERT_NE(sims, nullptr);
  EXPECT_TRUE(embedded::values(sims).empty());
  // The -t switch is taken off the value, so the variable is called "d" and not "-t d".
  EXPECT_NE(embedded::variable("d"), nullptr);
  // The name "null" sends a result nowhere: no variable of that name appears, and the check below
  // shows that dropping it gives no warning either.
  EXPECT_EQ(embedded::variable("null"), nullptr);
  EXPECT_TRUE(o.warnings.empty());
}

// A MATLAB variable name cannot start with a digit or contain a hyphen, so the first two names are
// unusable. InitPrefs still accepts them; each one costs a warning when its matrix is written, and
// the valid name after them must still arrive.
TEST_F(OutputTest, BadNamesAreRefusedWhenWrittenWithoutEndingTheJob) {
  Outcome o = RunPrefs("#WRITE_COV 1abc\n#WRITE_PA_EST bad-name\n#WRITE_FISHER f",
                       DefaultData(), true);
  ASSERT_FALSE(o.failed) << o.error;
  EXPECT_EQ(o.warnings.size(), 2u);
  EXPECT_NE(embedded::variable("f"), nullptr);
}

// The rows and columns that every result matrix must have, worked out from the rules for the
// records: K is the compute switch of a bundle, S that the simulations come from the fitted
// model of data with stimulus values.
struct Options {
  bool params = true, stats = true, bootstrapT = false, genValues = false, otherShape = false,
       stimulus = true;
  // The defaults describe a run with empty preferences on DefaultData, which has three blocks. A
  // row of the shape test therefore changes only the options that its own preferences change.
  uint32_t runs = 0, cuts = 3, levels = 4, blocks = 3, sens = 8;
};

// Builds the full map from result name to rows and columns. A result with no rows stays in the
// map, because its matrix exists but is empty; a result that must not exist is left out, which
// lets the caller compare the number of entries as well.
std::map<std::string, std::pair<int, int>> ExpectedShapes(const Options& op) {
  std::map<std::string, std::pair<int, int>> e;
  const int R = static_cast<int>(op.runs);
  const int L = static_cast<int>(op.levels);
  // Another generating shape, explicit generating values or data without stimulus values each turn
  // this off, and with it the derivative-based results.
  const bool S = !op.otherShape && !op.genValues && op.stimulus;
  // With 10 runs, 4 levels and both conditions true, PA gets 1 x 4 estimates, 10 x 4 simulations
  // and 4 x 4 limits. The column count stays even when a member has no rows.
  auto bundle = [&](const std::string& p, int columns, bool K, bool full) {
    e[p + "_EST"] = {K ? 1 : 0, columns};
    e[p + "_SIM"] = {K ? R : 0, columns};
    e[p + "_CPE"] = {K && R > 0 ? 1 : 0, columns};
    if (!full) return;
    // These two depend on the model and not on the simulations, so they keep their four rows when
    // there are no runs, unlike the members below.
    e[p + "_DERIV"] = e[p + "_LFF"] = {K && S ? 4 : 0, columns};
    e[p + "_BC"] = e[p + "_ACC"] = {K && S && R > 0 ? 1 : 0, columns};
    e[p + "_LIMS"] = {K && S && R > 0 ? L : 0, columns};
    // Quantiles come without the S condition, so a run with another generating shape has 4 rows
    // here and 0 in LIMS.
    e[p + "_QUANT"] = {K && R > 0 ? L : 0, columns};
    // The switch decides whether the two matrices exist at all, and the other conditions only how
    // many rows they have: with bootstrap-t and no runs they are present with 0 rows.
    if (op.bootstrapT) e[p + "_T1"] = e[p + "_T2"] = {K && S && R > 0 ? R : 0, columns};
  };
  bundle("PA", 4, op.params, true);
  bundle("TH", static_cast<int>(op.cuts), op.params, true);
  bundle("SL", static_cast<int>(op.cuts), op.params, true);
  bundle("ST", 3, op.stats, false);
  // Must come after the bundle calls, whose entries it replaces. Simulations that do not come from
  // the fitted parameters leave the estimates empty, but only when there are runs; without runs
  // PA_EST keeps its single row.
  if (R > 0 && (op.genValues || op.otherShape)) e["PA_EST"] = e["PA_CPE"] = {0, 4};
  // Only explicit generating values empty these as well, and the empty matrices then have 4
  // columns whatever the number of cuts. With another generating shape and 3 cuts, TH_EST stays 1
  // x 3.
  if (R > 0 && op.genValues)
    e["TH_EST"] = e["TH_CPE"] = e["SL_EST"] = e["SL_CPE"] = {0, 4};
  const bool fisher = op.params && S;
  e["Y_SIM"] = e["R_SIM"] = {R, static_cast<int>(op.blocks)};
  e["LDOT"] = {fisher ? R : 0, 4};
  e["IN_REGION"] = {fisher ? R : 0, 1};
  e["FISHER"] = e["COV"] = {fisher ? 4 : 0, 4};
  e["SENS_PARAMS"] = {static_cast<int>(op.sens), 4};
  e["DATA"] = {0, 3};
  e["RANDOM_SEED"] = {1, 1};
  e["ADAPTIVE_OUTPUT"] = {R, 0};
  e["ADAPTIVE_TARGET"] = {1, 2};
  return e;
}

// Pairs preferences with the options they should amount to. A null data member passes no data
// argument at all, for preferences that bring their own data.
struct ShapeRow {
  const char* name;
  std::string prefs;
  Options options;
  std::optional<DataArg> data = DefaultData();
};

TEST_F(OutputTest, EveryResultMatrixHasItsShape) {
  // Used twice: together with GEN_SHAPE it makes the generating model differ from the fitted one,
  // while alone it leaves the fitting shape in force, so the shapes match those of a plain run.
  const std::string gen = "#GEN_PARAMS 2 1 0.5 0.01\n";
  auto with = [](std::function<void(Options&)> f) {
    Options o;
    f(o);
    return o;
  };
  // Cuts of NaN mean zero cuts, so the TH and SL matrices have no columns, and an empty CONF means
  // zero levels, so LIMS and QUANT have no rows. The last row passes 30 values as three columns of
  // 10: stimulus values, then ones, then twos.
  const ShapeRow rows[] = {
      {"defaults", "", Options{}},
      {"runs", "#RUNS 10", with([](Options& o) { o.runs = 10; })},
      {"bootstrap-t", "#RUNS 10\n#DO_BOOTSTRAP_T TRUE",
       with([](Options& o) { o.runs = 10; o.bootstrapT = true; })},
      {"bootstrap-t without runs", "#DO_BOOTSTRAP_T TRUE",
       with([](Options& o) { o.bootstrapT = true; })},
      {"no parameters", "#RUNS 10\n#COMPUTE_PARAMS FALSE",
       with([](Options& o) { o.runs = 10; o.params = false; })},
      {"no statistics", "#RUNS 10\n#COMPUTE_STATS FALSE",
       with([](Options& o) { o.runs = 10; o.stats = false; })},
      {"generating values", "#RUNS 10\n#GEN_VALUES .5 .6 .7\n#DO_BOOTSTRAP_T 1",
       with([](Options& o) { o.runs = 10; o.genValues = true; o.bootstrapT = true; })},
      {"generating values without runs", "#GEN_VALUES .5 .6 .7",
       with([](Options& o) { o.genValues = true; })},
      {"another generating shape", "#RUNS 10\n#GEN_SHAPE gumbel\n" + gen,
       with([](Options& o) { o.runs = 10; o.otherShape = true; })},
      {"generating parameters of the fitting shape", "#RUNS 10\n" + gen,
       with([](Options& o) { o.runs = 10; })},
      {"no cuts, one level", "#RUNS 5\n#CUTS NaN\n#CONF 0.5",
       with([](Options& o) { o.runs = 5; o.cuts = 0; o.levels = 1; })},
      {"no levels", "#RUNS 5\n#CONF", with([](Options& o) { o.runs = 5; o.levels = 0; })},
      {"sensitivity points", "#RUNS 7\n#SENS 3",
       with([](Options& o) { o.runs = 7; o.sens = 3; })},
      {"data without stimulus values", "#RUNS 4\n#DATA_Y .5 .6\n#DATA_N 10 10",
       with([](Options& o) { o.runs = 4; o.stimulus = false; o.blocks = 2; }), std::nullopt},
      {"ten blocks", "#RUNS 2",
       with([](Options& o) { o.runs = 2; o.blocks = 10; }),
       DataArg{std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,
                                   2, 2, 2, 2, 2, 2, 2, 2, 2, 2},
               10}},
  };
  for (const ShapeRow& row : rows) {
    SCOPED_TRACE(row.name);
    Outcome o = RunPrefs(row.prefs, row.data);
    ASSERT_FALSE(o.failed) << o.error;
    const auto expected = ExpectedShapes(row.options);
    for (const auto& [name, shape] : expected) {
      SCOPED_TRACE(name);
      // Stops before the sizes are compared, because a missing result would report -1 for both.
      ASSERT_TRUE(o.Has(name));
      EXPECT_EQ(o.M(name).rows, shape.first);
      EXPECT_EQ(o.M(name).columns, shape.second);
    }
    // Members that the rules leave absent are null, and nothing else exists.
    EXPECT_EQ(o.matrices.size(), expected.size());
    // ShapeOf reports one column for a matrix with a single dimension, so the 1 x 1 check above
    // cannot tell the two cases apart and the dimension count is checked separately.
    EXPECT_EQ(o.M("RANDOM_SEED").dims, 1);
  }
}

// Bootstrap-t is switched on so that all the results exist, which makes the expected list cover
// the complete order.
TEST_F(OutputTest, CreationOrder) {
  Outcome o = RunPrefs("#DO_BOOTSTRAP_T 1\n#RUNS 2");
  ASSERT_FALSE(o.failed) << o.error;
  std::vector<std::string> expected = {"RANDOM_SEED", "DATA",        "ADAPTIVE_OUTPUT",
                                       "ADAPTIVE_TARGET", "IN_REGION", "SENS_PARAMS",
                                       "LDOT",        "COV",         "FISHER"};
  for (const char* prefix : {"SL", "TH", "ST", "PA"}) {
    // Both letters are tested because SL also begins with S, and it is a full bundle.
    const bool stats = prefix[0] == 'S' && prefix[1] == 'T';
    // Within a bundle the members are created from last to first, the reverse of kBundleMembers.
    for (const char* suffix : {"_T2", "_T1", "_QUANT", "_LIMS", "_ACC", "_BC", "_LFF", "_DERIV",
                               "_CPE", "_SIM", "_EST"}) {
      const std::string s = suffix;
      if (stats && s != "_CPE" && s != "_SIM" && s != "_EST") continue;
      expected.push_back(prefix + s);
    }
  }
  expected.push_back("Y_SIM");
  expected.push_back("R_SIM");
  EXPECT_EQ(o.order, expected);
}

}  // namespace
}  // namespace kelvora::prefstest
