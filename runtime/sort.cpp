// The exchange sort's order of a key array that carries companion arrays along, the stable
// ascending sort, and the median.
#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <deque>
#include <vector>

#include "runtime/numeric.h"
#include "runtime/registry.h"

namespace kelvora {

namespace {

// Prefix counts over ranks 0 .. size-1 (a Fenwick tree).
class RankCounts {
 public:
  explicit RankCounts(size_t size) : tree_(size + 1, 0) {}
  void Add(size_t rank) {
    for (size_t i = rank + 1; i < tree_.size(); i += i & (~i + 1)) tree_[i]++;
  }
  // How many were added at ranks below `rank`.
  uint32_t Below(size_t rank) const {
    uint32_t sum = 0;
    for (size_t i = rank; i > 0; i -= i & (~i + 1)) sum += tree_[i];
    return sum;
  }

 private:
  std::vector<uint32_t> tree_;
};

// The order in which the exchange sort leaves the keys first .. first+count-1 (none a NaN).
//
// The exchange sort keeps the keys before i sorted. A key x at i that is smaller than the
// last of them lands behind its equals; the first key of the next greater value it displaced
// lands behind its own equals, displacing the first key of the next value, and so on to the
// greatest. So x joins the end of its value's run, and the run of every greater value turns
// by one (its first key becomes its last). Each run holds its keys in a deque and the number
// of smaller keys that had arrived when it last turned; the turns in between are made when a
// key joins it and at the end.
void ExchangeOrder(const double* keys, uint32_t first, uint32_t count, uint32_t* order) {
  std::vector<double> values(keys + first, keys + first + count);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  std::vector<std::deque<uint32_t>> runs(values.size());
  std::vector<uint32_t> smallerSeen(values.size(), 0);
  RankCounts arrived(values.size());
  auto turn = [&](size_t rank) {
    std::deque<uint32_t>& run = runs[rank];
    const uint32_t smaller = arrived.Below(rank);
    if (!run.empty())
      for (uint32_t t = (smaller - smallerSeen[rank]) % run.size(); t > 0; t--) {
        run.push_back(run.front());
        run.pop_front();
      }
    smallerSeen[rank] = smaller;
  };
  for (uint32_t i = first; i < first + count; i++) {
    const size_t rank = static_cast<size_t>(
        std::lower_bound(values.begin(), values.end(), keys[i]) - values.begin());
    turn(rank);
    runs[rank].push_back(i);
    arrived.Add(rank);
  }
  uint32_t filled = 0;
  for (size_t rank = 0; rank < runs.size(); rank++) {
    turn(rank);
    for (uint32_t i : runs[rank]) order[filled++] = i;
  }
}

}  // namespace

void SortDoubles(uint16_t k, uint16_t n, double* keys, ...) {
  if (k == 0 || n <= 1 || keys == nullptr) return;
  std::vector<double*> arrays = {keys};
  va_list args;
  va_start(args, keys);
  for (uint16_t c = 0; c + 1u < k; c++) arrays.push_back(va_arg(args, double*));
  va_end(args);

  // The order of an exchange sort (see ExchangeOrder), found in O(n log n) for runs of
  // equal keys of moderate length. A NaN compares false with everything, so the exchange
  // sort leaves each one in place and sorts the stretches between them on their own.
  std::vector<uint32_t> order(n);
  for (uint32_t start = 0; start < n;) {
    if (std::isnan(keys[start])) {
      order[start] = start;
      start++;
      continue;
    }
    uint32_t stop = start;
    while (stop < n && !std::isnan(keys[stop])) stop++;
    ExchangeOrder(keys, start, stop - start, order.data() + start);
    start = stop;
  }
  std::vector<double> moved(n);
  for (double* a : arrays) {
    for (uint32_t i = 0; i < n; i++) moved[i] = a[order[i]];
    std::copy(moved.begin(), moved.end(), a);
  }
}

void SortAscending(double* values, size_t n) {
  // x before y exactly when dcmp(x, y) < 0: a number before a NaN, NaNs tied.
  std::stable_sort(values, values + n, [](double x, double y) {
    if (x != x) return false;
    if (y != y) return true;
    return x < y;
  });
}

double median(uint16_t n, const double* values) {
  if (n == 0 || values == nullptr) return NaN;
  double* copy = static_cast<double*>(CopyVals(nullptr, values, n, sizeof(double)));
  SortDoubles(1, n, copy);
  double m = (n - 1) * 0.5;
  double result = 0.5 * (copy[static_cast<size_t>(std::floor(m))] +
                         copy[static_cast<size_t>(std::ceil(m))]);
  Destroy(copy);
  return result;
}

}  // namespace kelvora
