// The run records: storage for the bundle members that simulations fill, the adaptive hooks,
// and a full InitPrefs whose records, once released as the engine releases them, leave no
// block behind.
#include <gtest/gtest.h>

#include <functional>

#include "records/adaptive.h"
#include "prefs_support.h"
#include "runtime/errors.h"

namespace kelvora::prefstest {
namespace {

class RecordsTest : public PrefsTest {};

// The flags and settings of the first bundle stay fixed; only the run count and the full switch
// vary between rows. got is filled inside the embedded call but compared after it, so an error
// raised there is reported before any mismatch.
TEST_F(RecordsTest, AllocateMatrixBundleGivesStorageToTheFilledMembers) {
  struct Row {
    bool full;
    uint32_t runs;
    // The order must match the member list that fills got below; a member moved in one place has
    // to move in the other.
    std::vector<bool> allocated;  // est sim cpe deriv lff bc acc lims quant t1 t2
  };
  // With 5 runs, a full bundle gets everything but est, cpe, t1 and t2, while one that is not full
  // gets only sim and quant. With 0 runs only deriv and lff are left.
  const Row rows[] = {
      {true, 5, {false, true, false, true, true, true, true, true, true, false, false}},
      {false, 5, {false, true, false, false, false, false, false, false, true, false, false}},
      {true, 0, {false, false, false, true, true, false, false, false, false, false, false}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.full ? "full" : "not full") + ", runs " +
                 std::to_string(row.runs));
    std::vector<bool> got;
    auto r = embedded::run([&] {
      TabulaRasa();
      m_init();
      SimulationSpec simulation{};
      simulation.runs = row.runs;
      RunSettings settings{};
      settings.doBootstrapT = true;
      settings.nConf = 2;
      std::strcpy(settings.writeFormat, "%lg");
      MatrixBundle b{};
      InitMatrixBundle(&b, &simulation, &settings, 4, true, true, true, "PA", nullptr);
      AllocateMatrixBundle(&b, row.full);
      // Each pointer is dereferenced, so all eleven matrices must exist by now; only their data
      // may be null.
      for (const matrix* m : {b.est, b.sim, b.cpe, b.deriv, b.lff, b.bc, b.acc, b.lims, b.quant,
                              b.t1, b.t2})
        got.push_back(m->data != nullptr);
      // Nothing is expected of the calls from here on except that they raise no error, which would
      // make r.failed true.
      MatrixBundle stats{};
      InitMatrixBundle(&stats, &simulation, &settings, 3, true, false, true, "ST", nullptr);
      AllocateMatrixBundle(&stats, true);  // absent members are skipped
      AllocateMatrixBundle(nullptr, true);
    });
    ASSERT_FALSE(r.failed) << r.error;
    EXPECT_EQ(got, row.allocated);
  }
}

TEST_F(RecordsTest, AdaptiveHooksRefuse) {
  // Asking for an adaptive procedure in any way is refused; asking for none is fine.
  const std::vector<std::function<void()>> hooks = {
      [] { CSetUpAdaptiveProcedure("x", 0, nullptr, nullptr); },
      [] {
        // Limits alone are enough to be refused, even with a null name and a count of 0.
        const double limits[2] = {0, 1};
        CSetUpAdaptiveProcedure(nullptr, 0, nullptr, limits);
      },
  };
  int i = 0;
  for (const auto& hook : hooks) {
    SCOPED_TRACE(i++);
    auto r = embedded::run([&] {
      TabulaRasa();
      hook();
    });
    EXPECT_TRUE(r.failed);
    EXPECT_EQ(r.error, "Adaptive procedures not implemented in this release");
  }
  auto r = embedded::run([&] {
    TabulaRasa();
    CSetUpAdaptiveProcedure(nullptr, 0, nullptr, nullptr);
  });
  EXPECT_FALSE(r.failed) << r.error;
}

TEST_F(RecordsTest, ReleasedRecordsLeaveNoBlockBehind) {
  // The adaptive key has to stay last, because the loop below cuts the text at it to get the
  // variant that is accepted.
  const std::string prefs =
      "#RUNS 20\n#DO_BOOTSTRAP_T 1\n#CUTS 25 75\n#GEN_VALUES .5 .6 .7\n#WRITE_PA fit\n"
      "#WRITE_DATA 2, d\n#WRITE_TH_LIMS -t -a tl\n#ADAPTIVE_METHOD\n";
  for (const std::string& text : {prefs.substr(0, prefs.rfind("#ADAPTIVE")), prefs}) {
    SCOPED_TRACE(text);
    // Starts as true so that a run which ends before ReportBlocks cannot pass for one that left
    // nothing behind.
    bool leaked = true;
    auto r = embedded::run([&] {
      TabulaRasa();
      m_init();
      // The copy has no terminating zero, so its length is handed on together with it.
      char* copy = New<char>(static_cast<uint32_t>(text.size()));
      std::memcpy(copy, text.data(), text.size());
      Batch* batch = BatchString(copy, static_cast<uint32_t>(text.size()), true);
      Model* model = nullptr;
      DataSet* data = nullptr;
      SimulationSpec* simulation = nullptr;
      RunSettings* settings = nullptr;
      std::vector<double> values = DefaultData().values;
      matrix* dm = m_new(values.data(), 2, 3, 3);
      InitPrefs(batch, &model, &data, &simulation, &settings, dm);
      DisposeBatch(batch);
      m_free(dm);
      // Unnamed matrices are released without writing; the named ones would be written.
      for (matrix* m = M_LAST; m != nullptr; m = m->next) {
        // The name is cleared as well as destroyed, so that m_clear finds neither a file to write
        // nor a pointer to a released block.
        Destroy(m->outputName);
        m->outputName = nullptr;
      }
      m_clear();
      DisposeDataSet(data);
      Destroy(data);
      // conf, cuts and genValues are reached through their records, so they go before the records
      // that point to them.
      Destroy(settings->conf);
      Destroy(settings->cuts);
      Destroy(simulation->genValues);
      Destroy(settings);
      Destroy(simulation);
      Destroy(model);
      leaked = ReportBlocks();
    });
    // The adaptive key makes the call fail, so the releases are not reached and leaked says
    // nothing; only the error is checked.
    if (text == prefs) {
      EXPECT_TRUE(r.failed);
      EXPECT_EQ(r.error, "Adaptive procedures not implemented in this release");
    } else {
      ASSERT_FALSE(r.failed) << r.error;
      EXPECT_FALSE(leaked) << r.console;
    }
  }
}

}  // namespace
}  // namespace kelvora::prefstest
