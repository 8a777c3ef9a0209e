// The per-thread engine settings that a refit reads, carried from the calling thread to the
// helper threads of a parallel section.
#pragma once

namespace kelvora {

struct ThreadSettings {
  double inf, nan, eps;
  bool lambdaEqualsGamma, logSlopes, cutPsi;
  double estimateGamma, estimateLambda;
  unsigned meshResolution, meshIterations;
  unsigned dataFormat;
  bool doBootstrapT;
  char errorContext[128];
};

ThreadSettings CaptureThreadSettings();
void InstallThreadSettings(const ThreadSettings& settings);

}  // namespace kelvora
