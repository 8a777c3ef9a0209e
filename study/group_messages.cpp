#include "study/group_messages.h"

#include <charconv>

namespace kelvora::study {

namespace {

std::string Shortest(double v) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::string UnfittableBlocks(const std::vector<Block>& blocks) {
  if (blocks.size() == 1)
    return "1 stimulus level (x = " + Shortest(blocks[0].x) + "); a fit needs at least 2";
  double correct = 0, trials = 0;
  for (const Block& b : blocks) {
    correct += b.correct;
    trials += b.trials;
  }
  const std::string count = " (" + Shortest(trials) + " trials)";
  if (trials > 0 && correct == trials)
    return "every trial correct" + count + "; a fit needs at least one wrong answer";
  if (trials > 0 && correct == 0)
    return "no trial correct" + count + "; a fit needs at least one correct answer";
  return "";
}

}  // namespace kelvora::study
