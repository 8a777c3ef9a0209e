// Release of matrices: workspace variables, output slots, hand-over of blocks, no leaks.
#include "bridge/bridge.h"
#include "matrix_fixture.h"

namespace kelvora::matrix_test {
namespace {

// Workspace variables outlive a host call, and Engine() doesn't clear them, so each test starts
// and ends with an empty workspace. Otherwise a variable left by one test could change what an
// append or a list of names gives in the next.
class MatrixWriteBack : public ::testing::Test {
 protected:
  void SetUp() override {
    embedded::clearWorkspace();
    embedded::setWarningSink(nullptr);
  }
  void TearDown() override { embedded::clearWorkspace(); }
};

TEST_F(MatrixWriteBack, NamedResultBecomesAWorkspaceVariable) {
  auto r = Engine([] {
    matrix* m = Make(2, 3, {1, 2, 3, 4, 5, 6});
    Named(m, "result", nullptr, "Result");
    // Passing a null mode left the mode set by m_new(), which is "w".
    EXPECT_STREQ(m->writeMode, "w");
    EXPECT_STREQ(m->title, "Result");
    matrix* cube = m_new(M_ALLOCATE, 3, 2, 1, 2);
    for (int k = 0; k < 4; k++) cube->data[k] = 10 + k;
    Named(cube, "cube", "w", nullptr);
    // The matrices are released inside the body so that the list and the registry can be checked
    // before the call ends. The m_clear() that Engine() runs afterwards finds an empty list.
    m_clear();
    EXPECT_EQ(M_LAST, nullptr);
    EXPECT_FALSE(ReportBlocks());
  });
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_TRUE(r.console.empty()) << r.console;
  EXPECT_TRUE(r.warnings.empty());
  const mxArray* result = embedded::variable("result");
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(embedded::dims(result), (std::vector<size_t>{2, 3}));
  EXPECT_EQ(embedded::values(result), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  const mxArray* cube = embedded::variable("cube");
  ASSERT_NE(cube, nullptr);
  // The middle dimension of size 1 survives in the variable.
  EXPECT_EQ(embedded::dims(cube), (std::vector<size_t>{2, 1, 2}));
  EXPECT_EQ(embedded::values(cube), (std::vector<double>{10, 11, 12, 13}));
  // No helper variable of this name may stay behind in the workspace.
  EXPECT_EQ(embedded::variable("MEX__TEMP"), nullptr);
}

TEST_F(MatrixWriteBack, AppendCreatesThenGrowsByRows) {
  // The body only names the matrix; the write itself happens when Engine() runs m_clear() after
  // the body.
  auto appendRow = [](double first) {
    return Engine([first] {
      matrix* m = Make(1, 3, {first, first + 1, first + 2});
      Named(m, "history", "a", nullptr);
    });
  };
  // There is no variable to append to yet, so the first call creates it as 1 x 3.
  auto r1 = appendRow(1);
  ASSERT_FALSE(r1.failed) << r1.error;
  // The text after << is evaluated only if the check fails, so front() isn't called on an empty
  // list.
  EXPECT_TRUE(r1.warnings.empty()) << r1.warnings.front();
  ASSERT_NE(embedded::variable("history"), nullptr);
  EXPECT_EQ(embedded::dims(embedded::variable("history")), (std::vector<size_t>{1, 3}));

  auto r2 = appendRow(10);
  ASSERT_FALSE(r2.failed) << r2.error;
  EXPECT_TRUE(r2.warnings.empty()) << r2.warnings.front();
  const mxArray* history = embedded::variable("history");
  EXPECT_EQ(embedded::dims(history), (std::vector<size_t>{2, 3}));
  // The new row 10 11 12 goes below 1 2 3, and reading by column then gives 1, 10, 2, 11, 3, 12.
  EXPECT_EQ(embedded::values(history), (std::vector<double>{1, 10, 2, 11, 3, 12}));
}

TEST_F(MatrixWriteBack, RefusedWritesWarnAndLeaveTheWorkspaceAlone) {
  mxArray* old = embedded::makeMatrix(1, 3, {1, 2, 3});
  embedded::putVariable("history", old);
  // The variable is still read after this array is destroyed, so the workspace must keep a copy of
  // its own.
  mxDestroyArray(old);
  struct Row {
    const char* name;
    const char* mode;
    int columns;
    const char* warning;
  };
  // The first row offers two columns to a variable with three, which can't be stacked; the second
  // uses a name that starts with a digit, which MATLAB doesn't allow.
  const Row rows[] = {
      {"history", "a", 2,
       "could not append data to history, because the vertcat operation produced an error in MATLAB"},
      {"2fast", "w", 3, "could not assign array '2fast': illegal name string"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto r = Engine([&] {
      Named(Make(1, row.columns, {}), row.name, row.mode, nullptr);
      m_clear();
      // A refused write must still free the matrix and its block.
      EXPECT_FALSE(ReportBlocks());
    });
    ASSERT_FALSE(r.failed) << r.error;
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_NE(r.warnings[0].find(row.warning), std::string::npos) << r.warnings[0];
    EXPECT_EQ(embedded::variableNames(), (std::vector<std::string>{"history"}));
    EXPECT_EQ(embedded::values(embedded::variable("history")), (std::vector<double>{1, 2, 3}));
  }
}

TEST_F(MatrixWriteBack, AppendWithoutDataWarns) {
  auto r = Engine([] {
    // With zero rows no block is allocated, so there is nothing to append. This gives a warning
    // and doesn't fail the call.
    matrix* m = m_new(M_ALLOCATE, 2, 0, 3);
    Named(m, "nothing", "a", nullptr);
  });
  ASSERT_FALSE(r.failed) << r.error;
  ASSERT_FALSE(r.warnings.empty());
  EXPECT_NE(r.warnings.front().find("no data were available for concatenation with nothing"),
            std::string::npos)
      << r.warnings.front();
}

// A dotted name addresses a field: the first write creates the struct and the second adds to it.
TEST_F(MatrixWriteBack, StructFieldIsCreated) {
  auto r = Engine([] {
    Named(Make(1, 2, {7, 8}), "fit.est", nullptr, nullptr);
    Named(Make(1, 1, {9}), "fit.sim", nullptr, nullptr);
  });
  ASSERT_FALSE(r.failed) << r.error;
  const mxArray* fit = embedded::variable("fit");
  ASSERT_NE(fit, nullptr);
  EXPECT_TRUE(mxIsStruct(fit));
  // Newest first: fit.sim was created last, so it is written first.
  EXPECT_EQ(embedded::fieldNames(fit), (std::vector<std::string>{"sim", "est"}));
  EXPECT_EQ(embedded::values(embedded::variable("fit.est")), (std::vector<double>{7, 8}));
}

TEST_F(MatrixWriteBack, OwnedPackedBlockIsHandedOverWithoutACopy) {
  auto r = Engine([] {
    mxArray* slots[2] = {nullptr, nullptr};
    int counter = 0;
    mexInitOutputList(2, &counter, slots);
    matrix* m = Make(2, 2, {1, 2, 3, 4});
    // Output arguments count from 1, so 2 means slots[1].
    m->outputArg = 2;
    Named(m, "named", nullptr, nullptr);
    double* block = m->data;
    m_free(m);
    // The counter rises to the highest slot filled, and the skipped first slot holds a 0 x 0
    // array.
    EXPECT_EQ(counter, 2);
    ASSERT_NE(slots[1], nullptr);
    // The same address shows that the array took over the block itself. That requires a matrix
    // which owns its data and has packed steps, as this one does.
    EXPECT_EQ(mxGetPr(slots[1]), block);
    EXPECT_EQ(embedded::dims(slots[1]), (std::vector<size_t>{2, 2}));
    EXPECT_EQ(embedded::values(slots[1]), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(embedded::dims(slots[0]), (std::vector<size_t>{0, 0}));
    // The block left the registry with the array: nothing is left to report.
    EXPECT_EQ(RegisteredElements(block), 0u);
    EXPECT_FALSE(ReportBlocks());
    // The arrays in the slots belong to the test once the matrix is gone, so it destroys them
    // itself.
    mxDestroyArray(slots[0]);
    mxDestroyArray(slots[1]);
  });
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_TRUE(r.console.empty()) << r.console;
  // The named variable has its own copy, because it still holds the values after the array with
  // the original block was destroyed.
  EXPECT_EQ(embedded::values(embedded::variable("named")), (std::vector<double>{1, 2, 3, 4}));
}

TEST_F(MatrixWriteBack, WrappedHostDataAndViewsAreWrittenAsCopies) {
  mxArray* host = embedded::makeMatrix(3, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
  double* hostData = mxGetPr(host);
  auto r = Engine([&] {
    mxArray* slots[2] = {nullptr, nullptr};
    int counter = 0;
    mexInitOutputList(2, &counter, slots);
    // This block belongs to the host array. Handing it to a slot would give it two owners, so the
    // slot has to receive a copy.
    matrix* wrapped = m_new(hostData, 2, 3, 4);
    Named(wrapped, "wrapped", nullptr, nullptr);
    wrapped->outputArg = 1;
    matrix* parent = Make(3, 4, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11});
    // The view covers rows 1 and 2 of columns 1 and 2, which are the values 4, 5, 7 and 8. They
    // aren't contiguous in the parent, so they must be packed when written.
    m_setpoint(parent, 1, 1);
    matrix* view = m_slice(parent, 2, 2, 2);
    Named(view, "view", nullptr, nullptr);
    view->outputArg = 2;
    // The view goes first because its data lies in the parent's block, which must still exist
    // while the values are written. Slot 2 is filled before slot 1, so slots need not be filled in
    // order.
    m_free(view);
    m_free(wrapped);
    ASSERT_NE(slots[0], nullptr);
    EXPECT_NE(mxGetPr(slots[0]), hostData);
    EXPECT_EQ(embedded::values(slots[0]), embedded::values(host));
    EXPECT_EQ(embedded::dims(slots[0]), (std::vector<size_t>{3, 4}));
    EXPECT_EQ(embedded::values(slots[1]), (std::vector<double>{4, 5, 7, 8}));
    m_free(parent);
    EXPECT_FALSE(ReportBlocks());
    mxDestroyArray(slots[0]);
    mxDestroyArray(slots[1]);
  });
  ASSERT_FALSE(r.failed) << r.error;
  // Releasing the wrapper must neither free nor change the host's data.
  EXPECT_EQ(mxGetPr(host), hostData);
  EXPECT_EQ(embedded::values(host), (std::vector<double>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(embedded::values(embedded::variable("wrapped")), embedded::values(host));
  EXPECT_EQ(embedded::dims(embedded::variable("view")), (std::vector<size_t>{2, 2}));
  EXPECT_EQ(embedded::values(embedded::variable("view")), (std::vector<double>{4, 5, 7, 8}));
  mxDestroyArray(host);
}

// Such a name suppresses only the workspace variable, whatever the case of its letters; the output
// slot is still filled and no warning is given.
TEST_F(MatrixWriteBack, NamesThatSwitchTheResultOff) {
  const char* names[] = {"", "null", "NuLL", "false", "FaLsE", "0"};
  for (const char* name : names) {
    SCOPED_TRACE(testing::Message() << "name '" << name << "'");
    // SetUp() runs once for the whole test, so each round clears the workspace itself.
    embedded::clearWorkspace();
    auto r = Engine([&] {
      mxArray* slots[1] = {nullptr};
      int counter = 0;
      mexInitOutputList(1, &counter, slots);
      matrix* m = Make(1, 2, {5, 6});
      Named(m, name, nullptr, nullptr);
      m->outputArg = 1;
      m_free(m);
      EXPECT_EQ(embedded::values(slots[0]), (std::vector<double>{5, 6}));
      EXPECT_FALSE(ReportBlocks());
      mxDestroyArray(slots[0]);
    });
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_TRUE(r.warnings.empty());
    EXPECT_TRUE(embedded::variableNames().empty());
  }
}

TEST_F(MatrixWriteBack, OutputSlotNotRequestedLeavesNoArrayBehind) {
  auto r = Engine([] {
    mxArray* slots[1] = {nullptr};
    int counter = 0;
    mexInitOutputList(1, &counter, slots);
    Destroy(New<char>(1));  // the registry tables exist from here on
    // The baseline is taken before the matrix exists, so equal counts after m_free() mean that the
    // matrix, its block and any array made for it are gone.
    size_t arrays = embedded::liveArrays();
    size_t blocks = embedded::liveHostBlocks();
    matrix* m = Make(2, 2, {1, 2, 3, 4});
    // The list has a single slot, so argument 3 was not asked for: the counter stays 0 and the
    // values are dropped.
    m->outputArg = 3;
    m_free(m);
    EXPECT_EQ(counter, 0);
    EXPECT_EQ(embedded::liveArrays(), arrays);
    EXPECT_EQ(embedded::liveHostBlocks(), blocks);
    mxDestroyArray(slots[0]);
  });
  ASSERT_FALSE(r.failed) << r.error;
}

// The list starts at M_LAST with the newest matrix; next leads to older ones and prev to newer
// ones. Removing from the middle joins the two neighbours, and removing the newest makes the one
// after it the new start, with a null prev.
TEST_F(MatrixWriteBack, ReleaseUnlinksFromAnyPlaceInTheList) {
  auto r = Engine([] {
    matrix* oldest = m_new(M_ALLOCATE, 1, 2);
    matrix* middle = m_new(nullptr, 1, 2);
    matrix* newest = m_new(M_ALLOCATE, 1, 2);
    EXPECT_EQ(M_LAST, newest);
    EXPECT_EQ(newest->next, middle);
    EXPECT_EQ(middle->prev, newest);
    m_free(middle);
    EXPECT_EQ(newest->next, oldest);
    EXPECT_EQ(oldest->prev, newest);
    m_free(newest);
    EXPECT_EQ(M_LAST, oldest);
    EXPECT_EQ(oldest->prev, nullptr);
    // A title without an output name must not cause anything to be printed or written on release.
    Named(oldest, nullptr, nullptr, "T");
    EXPECT_EQ(m_clear(), nullptr);
    EXPECT_EQ(M_LAST, nullptr);
    EXPECT_FALSE(ReportBlocks());
  });
  ASSERT_FALSE(r.failed) << r.error;
  EXPECT_TRUE(r.console.empty()) << r.console;
}

}  // namespace
}  // namespace kelvora::matrix_test
