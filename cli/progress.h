// A one-line progress display of the simulations on a terminal's standard error.
#pragma once

namespace kelvora::cli {

// Starts showing progress when standard error is a terminal; does nothing otherwise.
void EnableProgress();
// Erases the line, if one is shown (before other text is written to standard error).
void ClearProgressLine();
// Erases the line and stops showing progress.
void EndProgress();

}  // namespace kelvora::cli
