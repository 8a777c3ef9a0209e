// DrawTrials against the same trials drawn one Uniform at a time: the same counts, and the
// generator left in the same state.
#include <gtest/gtest.h>

#include <cmath>

#include "runtime/random.h"

namespace kelvora {
namespace {

TEST(DrawTrials, CountsWhatSingleDrawsCountAndLeavesTheSameState) {
  struct Row {
    const char* name;
    double p, trials;
  } rows[] = {
      {"no trials", 0.5, 0},          {"one trial", 0.5, 1},
      {"a block of 40", 0.73, 40},    {"p 0: all wrong", 0, 25},
      {"p 1: all right", 1, 25},      {"many trials", 0.2, 5000},
      {"negative count", 0.5, -3},    {"NaN count", 0.5, NAN},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RandomGenerator single(4711);
    double right = 0, wrong = 0;
    for (double done = 0; done < row.trials; done += 1) {
      if (single.Uniform() < row.p)
        right += 1;
      else
        wrong += 1;
    }
    const double next = single.Uniform();

    RandomGenerator block(4711);
    double below = -1, notBelow = -1;
    block.DrawTrials(row.p, row.trials, &below, &notBelow);
    EXPECT_EQ(below, right);
    EXPECT_EQ(notBelow, wrong);
    EXPECT_EQ(block.Uniform(), next);
  }
}

}  // namespace
}  // namespace kelvora
