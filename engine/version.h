// The release of kelvora, set here and nowhere else: CMake, the Python package's metadata and
// the engine read it from this line, and the R package's DESCRIPTION must carry the same
// (scripts/set-version changes both).
#pragma once

#define KELVORA_VERSION "2.5.6"
