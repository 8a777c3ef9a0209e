// kelvora._core's studies: one run (run_study), and a study in chunks for an executor
// (study_split, study_run_chunk on the workers, study_merge), for kelvora.study().
#pragma once

#include <pybind11/pybind11.h>

namespace kelvora::python {

void DefineStudy(pybind11::module_& m);

}  // namespace kelvora::python
