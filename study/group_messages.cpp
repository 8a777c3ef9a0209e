#include "study/group_messages.h"

#include <charconv>
#include <cmath>

namespace kelvora::study {

namespace {

// The engine's error when it found no line through the proportions to start its fit from.
constexpr const char* kFirstLineFailed = "transformed regression failed";

std::string Shortest(double v) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
  return std::string(buffer, end);
}

}  // namespace

std::string UnfittableBlocks(const std::vector<Block>& blocks, const std::string& engineError) {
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
  if (trials <= 0 || engineError != kFirstLineFailed) return "";
  // The engine's first line through the proportions needs them to rise or fall with x: its
  // slope is the trials-weighted covariance of x and the proportion, here flat.
  const double meanX = [&] {
    double sum = 0;
    for (const Block& b : blocks) sum += b.trials * b.x;
    return sum / trials;
  }();
  const double mean = correct / trials;
  double covariance = 0, spread = 0;
  bool same = true;
  for (const Block& b : blocks) {
    const double p = b.trials > 0 ? b.correct / b.trials : mean;
    same = same && p == blocks[0].correct / blocks[0].trials;
    covariance += b.trials * (b.x - meanX) * (p - mean);
    spread += b.trials * std::fabs(b.x - meanX);
  }
  if (same)
    return "the same proportion correct (" + Shortest(mean) +
           ") at every level; a fit needs proportions that change with x";
  if (std::fabs(covariance) <= 1e-12 * spread)
    return "the proportion correct has no trend with x (the trials-weighted line through the "
           "proportions is flat); a fit needs proportions that rise or fall with x";
  return "";
}

}  // namespace kelvora::study
