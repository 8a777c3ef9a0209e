// The entry point's argument contract: counts and kinds of inputs, the self-test flag and its
// near misses, either order of data and preferences, the number of output slots, and what a
// failed call leaves behind.
#include <functional>

#include "engine/version.h"
#include "engine_support.h"
#include "host/embedded/detail.h"
#include "matrix/matrix.h"
#include "runtime/registry.h"

namespace kelvora::enginetest {
namespace {

// Characters are stored column by column, so the rows of this 2 x 2 array read "ac" and "bd". Its
// two rows are what makes it illegal as preferences.
mxArray* TwoRowChar() {
  mxArray* a = embedded::detail::NewArray(mxArray::Kind::Char, {2, 2});
  a->chars = "abcd";
  return a;
}

// Only the flag is set, on data that are otherwise legal, so being complex is the one reason to
// refuse this array.
mxArray* ComplexData() {
  mxArray* a = SelfTestData();
  a->complex = true;
  return a;
}

struct ArgumentCase {
  const char* name;
  // Builds the arrays when the case runs. Call destroys them afterwards, so the table itself owns
  // no host memory.
  std::function<std::vector<mxArray*>()> inputs;
  const char* error;
};

// The first text is for a wrong number of arguments. With two arguments the message names the one
// that does not fit, data or prefs. A single argument could have been meant as either, so it gets
// the text that describes both.
constexpr char kCount[] = "Number of input arguments should be 1 or 2";
constexpr char kNoData[] = "data must be a full, real, 3-column matrix of doubles";
constexpr char kNoPrefs[] = "prefs must be a string matrix with one row";
constexpr char kNeither[] =
    "data should be a 3-column double-precision matrix, prefs should be a one-line string";

using embedded::makeMatrix;
using embedded::makeString;

TEST_F(EngineTest, RejectedArgumentsEndTheCallWithTheirMessage) {
  const std::vector<ArgumentCase> cases = {
      {"no inputs", [] { return std::vector<mxArray*>{}; }, kCount},
      {"three inputs",
       [] { return std::vector<mxArray*>{SelfTestData(), makeString("#runs 0"), makeString("#runs 0")}; },
       kCount},
      {"two matrices", [] { return std::vector<mxArray*>{SelfTestData(), SelfTestData()}; }, kNoPrefs},
      {"two texts", [] { return std::vector<mxArray*>{makeString("#runs 0"), makeString("#runs 0")}; },
       kNoData},
      {"four columns alone", [] { return std::vector<mxArray*>{makeMatrix(5, 4)}; }, kNeither},
      {"four columns with prefs",
       [] { return std::vector<mxArray*>{makeMatrix(5, 4), makeString("#runs 0")}; }, kNoData},
      {"0 x 3 with prefs", [] { return std::vector<mxArray*>{makeMatrix(0, 3), makeString("#runs 0")}; },
       kNoData},
      {"0 x 3 alone", [] { return std::vector<mxArray*>{makeMatrix(0, 3)}; }, kNeither},
      {"complex data with prefs",
       [] { return std::vector<mxArray*>{ComplexData(), makeString("#runs 0")}; }, kNoData},
      {"two-row text with data", [] { return std::vector<mxArray*>{SelfTestData(), TwoRowChar()}; },
       kNoPrefs},
      {"two-row text alone", [] { return std::vector<mxArray*>{TwoRowChar()}; }, kNeither},
      {"empty text with data", [] { return std::vector<mxArray*>{SelfTestData(), makeString("")}; },
       kNoPrefs},
      {"a number alone", [] { return std::vector<mxArray*>{makeMatrix(1, 2, {1, 2})}; }, kNeither},
      // Near misses of the self-test flag are preference texts, here without any data.
      {"-tx", [] { return std::vector<mxArray*>{makeString("-tx")}; }, "no data supplied!"},
      {"-T", [] { return std::vector<mxArray*>{makeString("-T")}; }, "no data supplied!"},
      {"t-", [] { return std::vector<mxArray*>{makeString("t-")}; }, "no data supplied!"},
  };
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.name);
    embedded::CallResult r = Call(c.inputs(), 2);
    EXPECT_TRUE(r.failed);
    // The whole text is compared, so the wording of each message is part of the contract.
    EXPECT_EQ(r.error, c.error);
    // A refused call must leave null in its output slots, not an empty array.
    for (mxArray* out : r.outputs) EXPECT_EQ(out, nullptr);
  }
}

// Failures at every stage of a job: nothing reaches the workspace or the outputs, no host
// memory survives, and the same host serves the next call.
TEST_F(EngineTest, FailedCallLeavesNothingAndTheNextCallWorks) {
  // Names a workspace variable for several kinds of result, so that a job that wrote anything
  // before failing would be noticed. The leading newline puts these options on lines of their own
  // after each case's text.
  const char* named = "\n#write_pa_est pe\n#write_st st\n#write_cov cv\n#write_random_seed rs";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"option error", std::string("#runs -1") + named},
      {"unknown option", std::string("#no_such_option 1") + named},
      {"run driver error", std::string("#runs 10\n#gen_values 0.5 0.6") + named},
      {"generating parameters refused", std::string("#runs 5\n#gen_shape Weibull\n#gen_params -1 1 0.5 0") + named},
  };
  for (const auto& [name, prefs] : cases) {
    SCOPED_TRACE(name);
    // Counted for each case, because the fixture compares only at the end of the test and could
    // not tell which case had left memory behind.
    const size_t before = embedded::liveHostBlocks();
    embedded::CallResult r = Job(prefs, 5);
    EXPECT_TRUE(r.failed);
    EXPECT_FALSE(r.error.empty());
    EXPECT_TRUE(embedded::variableNames().empty());
    for (mxArray* out : r.outputs) EXPECT_EQ(out, nullptr);
    EXPECT_EQ(embedded::liveHostBlocks(), before);

    // This job follows the failed one in the same process with nothing reset in between, so state
    // left by the failure would show up here.
    embedded::CallResult next = Job("#verbose false\n#write_pa_est pe", 2);
    ASSERT_FALSE(next.failed) << next.error;
    EXPECT_EQ(Elements(embedded::variable("pe")), 4u);
    EXPECT_EQ(Elements(next.outputs[0]), 4u);
    EXPECT_FALSE(Contains(next.console, "Memory leak"));
    // Removes "pe" again; otherwise the next case would find the workspace filled and fail its
    // check for no variables.
    embedded::clearWorkspace();
  }
}

TEST_F(EngineTest, PreferencesAndDataAreAcceptedInEitherOrder) {
  const std::string prefs = "#verbose false\n#cuts 0.3 0.6";
  embedded::CallResult dataFirst = Call({SelfTestData(), makeString(prefs)}, 2);
  embedded::CallResult prefsFirst = Call({makeString(prefs), SelfTestData()}, 2);
  ASSERT_FALSE(dataFirst.failed) << dataFirst.error;
  ASSERT_FALSE(prefsFirst.failed) << prefsFirst.error;
  for (int i = 0; i < 2; i++) {
    EXPECT_EQ(Dims(dataFirst.outputs[i]), Dims(prefsFirst.outputs[i]));
    // The values must be identical and not just close: the order of the arguments may not reach
    // the computation.
    EXPECT_EQ(embedded::values(dataFirst.outputs[i]), embedded::values(prefsFirst.outputs[i]));
  }
}

// Blank preferences, no preferences, and a text "-t" next to data are all the default job.
TEST_F(EngineTest, BlankPreferencesRunTheDefaultJob) {
  // The call with data alone is the reference for the texts below, which must give exactly its
  // numbers.
  embedded::CallResult alone = Call({SelfTestData()}, 2);
  ASSERT_FALSE(alone.failed) << alone.error;
  ASSERT_EQ(Elements(alone.outputs[0]), 4u);
  for (const char* text : {"   ", " \t\n ", "-t"}) {
    SCOPED_TRACE(std::string("prefs \"") + text + "\"");
    embedded::CallResult r = Call({SelfTestData(), makeString(text)}, 2);
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(embedded::values(r.outputs[0]), embedded::values(alone.outputs[0]));
    EXPECT_EQ(embedded::values(r.outputs[1]), embedded::values(alone.outputs[1]));
    EXPECT_FALSE(Contains(r.console, "self test"));
  }
}

TEST_F(EngineTest, ZeroOutputsStillRunTheJobIntoTheWorkspace) {
  // With no output slots, the named workspace variables are the only way the results can leave the
  // engine.
  embedded::CallResult r = Job("#write_pa_est pe\n#write_st_est se", 0);
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_TRUE(r.outputs.empty());
  EXPECT_EQ(Dims(embedded::variable("pe")), (std::vector<size_t>{1, 4}));
  EXPECT_EQ(Dims(embedded::variable("se")), (std::vector<size_t>{1, 3}));
  EXPECT_TRUE(Contains(r.console, "Stats for estimated parameters:"));
}

// More than five requested outputs are served as five: the engine fills the first five
// slots and never touches the others (the host itself decides about unfilled slots).
TEST_F(EngineTest, SevenRequestedOutputsAreServedAsFive) {
  mxArray* data = SelfTestData();
  mxArray* prefs = makeString("#verbose false\n#runs 10\n#random_seed 5");
  std::vector<std::vector<size_t>> dims;
  // Carries slots 6 and 7 out of the lambda, whose plhs is gone once the call ends.
  mxArray* extra[2] = {};
  // The engine is called directly here and not through Call, so that the test sees the slots just
  // as the engine left them, before the host does anything about empty ones.
  embedded::CallResult r = embedded::run([&] {
    // The slots start as null, so a null in slot 6 or 7 afterwards means that the engine stored
    // nothing there.
    mxArray* plhs[7] = {};
    const mxArray* prhs[2] = {data, prefs};
    mexFunction(7, plhs, 2, prhs);
    for (int i = 0; i < 5; i++) dims.push_back(Dims(plhs[i]));
    extra[0] = plhs[5];
    extra[1] = plhs[6];
    // These arrays belong to the test, as the host was never handed this plhs; without destroying
    // them the fixture would report them as left behind.
    for (int i = 0; i < 5; i++) mxDestroyArray(plhs[i]);
  });
  // The inputs are destroyed before the ASSERT, which would otherwise skip this and add a leak
  // report to the real failure.
  mxDestroyArray(data);
  mxDestroyArray(prefs);
  ASSERT_FALSE(r.failed) << r.error;
  const std::vector<std::vector<size_t>> expected = {{1, 4}, {1, 3}, {10, 4}, {10, 3}, {10, 4}};
  EXPECT_EQ(dims, expected);
  EXPECT_EQ(extra[0], nullptr);
  EXPECT_EQ(extra[1], nullptr);
}

TEST_F(EngineTest, FewerOutputsThanResultsKeepOnlyTheFirst) {
  // The simulations produce results for the other outputs too, but there is just one slot. An
  // array kept for one of those would show up in the fixture's count of live arrays.
  embedded::CallResult r = Job("#verbose false\n#runs 10\n#random_seed 5", 1);
  ASSERT_FALSE(r.failed) << r.error;
  ASSERT_EQ(r.outputs.size(), 1u);
  EXPECT_EQ(Dims(r.outputs[0]), (std::vector<size_t>{1, 4}));
}

TEST_F(EngineTest, VersionTexts) {
  // EXPECT_STREQ compares the characters; == on two C strings would compare their addresses.
  EXPECT_STREQ(mexVersion(), "MATLAB 5 compatible");
  EXPECT_STREQ(kelvora::kEngineVersion, KELVORA_VERSION);
}

TEST_F(EngineTest, LegalArgumentTests) {
  struct Row {
    const char* name;
    mxArray* array;
    // The answers expected from LegalArg1 and LegalArg2. No row has both true, and an array with
    // both false is legal in neither place.
    bool data;
    bool prefs;
  };
  // The arrays are made before the loop, and each row destroys its own after the checks. Those are
  // EXPECTs, so a failed one does not skip the destruction.
  const std::vector<Row> rows = {
      {"5 x 3 doubles", makeMatrix(5, 3), true, false},
      {"1 x 3 doubles", makeMatrix(1, 3), true, false},
      {"0 x 3 doubles", makeMatrix(0, 3), false, false},
      {"5 x 4 doubles", makeMatrix(5, 4), false, false},
      {"complex 8 x 3", ComplexData(), false, false},
      {"one-row text", makeString("#runs 1"), false, true},
      {"empty text", makeString(""), false, false},
      {"two-row text", TwoRowChar(), false, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(LegalArg1(row.array), row.data);
    EXPECT_EQ(LegalArg2(row.array), row.prefs);
    mxDestroyArray(row.array);
  }
}

TEST_F(EngineTest, ArgumentIndexOutsideTheListIsAnInternalFault) {
  mxArray* a = makeMatrix(1, 1);
  // Arguments are numbered from 1, so with one entry the only valid index is 1; the rows below try
  // its neighbours, 0 and 2.
  const mxArray* list[1] = {a};
  mxArray* slots[1] = {};
  struct Row {
    const char* name;
    uint16_t index;
    bool input;
    const char* error;
  };
  const std::vector<Row> rows = {
      {"input 0", 0, true, "illegal reference to non-existent input argument #0"},
      {"input 2", 2, true, "illegal reference to non-existent input argument #2"},
      {"output 2", 2, false, "illegal reference to non-existent output argument #2"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    embedded::CallResult r = embedded::run([&] {
      TabulaRasa();
      // Both lists are cast to void* so that the two arms of the condition have one type that
      // mxArg accepts.
      mxArg(row.input ? static_cast<void*>(list) : static_cast<void*>(slots), 1, row.index,
            row.input);
    });
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, row.error);
    // A wrong index is a fault of the program and not of the caller's data, so the console must
    // say so in addition to the error text.
    EXPECT_TRUE(Contains(r.console, "The following error is an internal bug in program."));
  }
  embedded::CallResult ok = embedded::run([&] {
    // For an input the result is the array itself.
    EXPECT_EQ(mxArg(list, 1, 1, true), a);
    // For an output it is the address of the slot, which is valid even while the slot is still
    // null.
    EXPECT_EQ(mxArg(slots, 1, 1, false), static_cast<void*>(&slots[0]));
  });
  EXPECT_FALSE(ok.failed);
  // The array is shared by all the calls above and so is destroyed once, after the last of them.
  mxDestroyArray(a);
}

}  // namespace
}  // namespace kelvora::enginetest

namespace kelvora::enginetest {
namespace {

TEST_F(EngineTest, CleanUpAcceptsMissingRecords) {
  embedded::CallResult r = embedded::run([] {
    TabulaRasa();
    m_init();
    // All four records are null, as when a job ends before any of them exists. The call must
    // neither raise an error nor print anything, a leak report included.
    CleanUp(nullptr, nullptr, nullptr, nullptr);
  });
  EXPECT_FALSE(r.failed) << r.error;
  EXPECT_EQ(r.console, "");
}

}  // namespace
}  // namespace kelvora::enginetest
