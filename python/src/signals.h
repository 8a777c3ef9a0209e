// Ctrl-C while the engine works: the runners ask, from the calling thread (which holds no GIL
// meanwhile), whether a Python signal handler has raised.
#pragma once

namespace kelvora::python {

// True until a signal handler raised (KeyboardInterrupt for Ctrl-C); then false, with
// *interrupted set, and the exception pending for the caller to throw once the work ended.
bool NoSignal(bool* interrupted);

}  // namespace kelvora::python
