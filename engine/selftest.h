#pragma once

namespace kelvora {

struct Prior;

// Floating-point test and a reference fit; 0 when both passed.
int SelfTest();

// Whether a fitted value passes against its reference: within 0.1% of it, or within 1e-6 where
// the reference lies within 1e-4 of an end of the parameter's prior (there the maximum may sit
// on the bound itself, and a relative tolerance of a value near 0 asks for its digits of
// rounding). `miss` receives how far out it is: percent, or the absolute difference.
bool SelfTestPasses(double fitted, double reference, const Prior& prior, double* miss,
                    bool* absolute);

}  // namespace kelvora
