// How much more memory this process can take, so that a job too big to finish is refused
// before it starts rather than failing after its simulations.
#pragma once

namespace kelvora {

// Bytes the process can still allocate: the least of the room under its address-space and
// data limits (getrlimit) and the memory the system has available (MemAvailable plus free
// swap). Infinity where none of these can be read.
double AvailableMemoryBytes();

}  // namespace kelvora
