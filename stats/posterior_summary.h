// What a grid posterior says of each parameter and of the quantities derived from them: the
// marginal of one axis as a density between its nodes, and a derived quantity's distribution
// over the nodes of the shape axes.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "stats/posterior_grid.h"

namespace kelvora {

// A density known at equally spaced nodes: between them the cubic through the four nearest
// (the quadratic through three at the ends), which gives its integrals and its quantiles.
class NodeDensity {
 public:
  NodeDensity(const double* values, uint32_t n, double lo, double step);
  double Total() const { return total_; }
  // The p-quantile, in node units.
  double Quantile(double p) const;
  // The integral of g(u) times the density, by the same rule; g is given at the nodes.
  double Integral(const double* g) const;

 private:
  double CellIntegral(uint32_t cell, double t) const;  // over [cell, cell + t]

  std::vector<double> f_;
  std::vector<double> cells_;  // integral of each cell
  double lo_, step_, total_ = 0;
};

// The distribution of a quantity q over the nodes of the shape axes, each node's mass spread
// over its cell by q's linear change across it (half-widths c1, c2): second-order accurate
// quantiles where a plain weighted sample of the nodes would step.
class SmoothedNodes {
 public:
  void Add(double q, double weight, double c1, double c2);
  void Finish();  // sorts; call once, after the last Add
  double Mean() const;
  double Quantile(double p) const;
  double Cdf(double t) const;
  // The same quantile found from the bracket the sorted masses give, by regula falsi (the
  // Illinois rule): far fewer evaluations of the CDF, the same value within `tolerance`.
  double SolveQuantile(double p, double tolerance) const;
  // The mass in each of `bins` equal bins over [lo, hi], from every node's spread.
  std::vector<double> Histogram(double lo, double hi, int bins) const;

 private:

  struct Node {
    double q, w, c1, c2;
  };
  std::vector<Node> nodes_;
  std::vector<double> below_;  // mass of the nodes before each, in q order
  double total_ = 0, reach_ = 0;
};

}  // namespace kelvora
