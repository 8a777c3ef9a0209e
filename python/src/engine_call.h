// Engine work from Python: without the GIL, so that other Python threads go on (and call the
// engine themselves: its state is per thread). Its text is collected by the call and handed
// to Python afterwards: nothing is printed while it runs.
#pragma once

#include <pybind11/pybind11.h>

#include <string>

#include "host/embedded/embedded.h"

namespace kelvora::python {

template <typename Body>
auto WithoutGil(Body body) {
  pybind11::gil_scoped_release unlocked;
  embedded::setConsoleSink(nullptr);
  embedded::setWarningSink(nullptr);
  return body();
}

// Runs `body(&error)` without the GIL; its error text, or "" when it succeeded.
template <typename Body>
std::string Checked(Body body) {
  return WithoutGil([&] {
    std::string error;
    if (!body(&error) && error.empty()) error = "failed";
    return error;
  });
}

}  // namespace kelvora::python
