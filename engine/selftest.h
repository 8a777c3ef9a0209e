#pragma once

namespace kelvora {

// Floating-point test and a reference fit; 0 when both passed.
int SelfTest();

}  // namespace kelvora
