// Conversion between the study runner's tables and what Python hands over: a list of
// (name, kind, values) columns, kind "n" (float64 array), "t" (list of str) or "b" (bools).
#pragma once

#include <pybind11/pybind11.h>

#include "study/table.h"

namespace kelvora::python {

kelvora::study::Table TableFromColumns(const pybind11::list& columns);
pybind11::list ColumnsFromTable(const kelvora::study::Table& table);

}  // namespace kelvora::python
