/*
 * Copies a fixed set of engine globals into a plain struct and writes them back from one.
 * CaptureThreadSettings runs on the thread whose settings are wanted and InstallThreadSettings on
 * the thread that is to use them, so a setting has to be listed in both to be carried over.
 */
#include "stats/thread_settings.h"

#include <cstring>

#include "records/dataset.h"
#include "records/records.h"
#include "fit/guess.h"
#include "model/model.h"
#include "runtime/errors.h"
#include "runtime/numeric.h"

namespace kelvora {

ThreadSettings CaptureThreadSettings() {
  ThreadSettings s{};
  s.inf = INF;
  s.nan = NaN;
  s.eps = EPS;
  s.lambdaEqualsGamma = gLambdaEqualsGamma;
  s.logSlopes = gLogSlopes;
  s.cutPsi = gCutPsi;
  s.estimateGamma = gEstimateGamma;
  s.estimateLambda = gEstimateLambda;
  s.meshResolution = gMeshResolution;
  s.meshIterations = gMeshIterations;
  s.dataFormat = gDataFormat;
  s.doBootstrapT = gDoBootstrapT;
  std::memcpy(s.errorContext, gErrorContext, sizeof s.errorContext);
  return s;
}

void InstallThreadSettings(const ThreadSettings& s) {
  INF = s.inf;
  NaN = s.nan;
  EPS = s.eps;
  gLambdaEqualsGamma = s.lambdaEqualsGamma;
  gLogSlopes = s.logSlopes;
  gCutPsi = s.cutPsi;
  gEstimateGamma = s.estimateGamma;
  gEstimateLambda = s.estimateLambda;
  gMeshResolution = static_cast<uint16_t>(s.meshResolution);
  gMeshIterations = static_cast<uint16_t>(s.meshIterations);
  gDataFormat = s.dataFormat;
  gDoBootstrapT = s.doBootstrapT;
  // The length is the destination's size here and in the capture, so both buffers must be equally
  // long.
  std::memcpy(gErrorContext, s.errorContext, sizeof gErrorContext);
}

}  // namespace kelvora
