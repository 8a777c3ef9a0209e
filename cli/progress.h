// A one-line progress display of the simulations on a terminal's standard error.
#pragma once

namespace kelvora::cli {

// Starts showing progress when standard error is a terminal; does nothing otherwise.
void EnableProgress();
// Erases the line, if one is shown.
void EndProgress();

}  // namespace kelvora::cli
