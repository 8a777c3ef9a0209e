// kelvora._core.coverage: the coverage check of a job's design, for kelvora.coverage().
#pragma once

#include <pybind11/pybind11.h>

namespace kelvora::python {

void DefineCoverage(pybind11::module_& m);

}  // namespace kelvora::python
