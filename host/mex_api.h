// The host's extension interface as the engine sees it. Against a real host (GNU Octave's
// mkoctfile --mex, or MATLAB's mex) this is the host's own mex.h; otherwise it is the embedded
// host that runs the engine in-process (command-line program, tests, benchmarks).
#pragma once

#if defined(MATLAB_MEX_FILE) || defined(KELVORA_REAL_HOST)
#include "mex.h"
#else
#include "host/embedded/host_api.h"
#endif
