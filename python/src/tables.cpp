/*
 * Copies tables between Python columns and the study runner's own form, in column order. Input
 * kinds pick a branch by their letter, and output kinds come from the column's own kind plus its
 * whole flag. Both directions build or read Python objects, so the caller must hold the GIL.
 */
#include "tables.h"

#include <pybind11/numpy.h>
#include <pybind11/stl.h>

namespace py = pybind11;

namespace kelvora::python {

using study::Column;
using study::Kind;
using study::Table;

Table TableFromColumns(const py::list& columns) {
  Table table;
  for (const py::handle item : columns) {
    const auto entry = item.cast<py::tuple>();
    const auto name = entry[0].cast<std::string>();
    const auto kind = entry[1].cast<std::string>();
    if (kind == "n") {
      // forcecast converts other dtypes, so integers 1, 2 arrive as 1.0, 2.0. The array may be
      // strided, hence the copy by index; unchecked<1> throws unless it has one dimension.
      const auto values = entry[2].cast<py::array_t<double, py::array::forcecast>>();
      auto view = values.unchecked<1>();
      std::vector<double> numbers(static_cast<size_t>(view.shape(0)));
      for (size_t i = 0; i < numbers.size(); ++i) numbers[i] = view(static_cast<py::ssize_t>(i));
      table.columns.push_back(Column::Numbers(name, std::move(numbers)));
    } else if (kind == "b") {
      table.columns.push_back(Column::Booleans(name, entry[2].cast<std::vector<bool>>()));
    } else {
      // The package hands over texts it has checked; anything else is named, not a crash.
      std::vector<std::string> texts;
      // One element that won't convert fails the whole column, and the rethrow adds the column's
      // name.
      try {
        texts = entry[2].cast<std::vector<std::string>>();
      } catch (const py::cast_error&) {
        throw py::value_error("column \"" + name + "\" holds values that are not texts");
      }
      table.columns.push_back(Column::Texts(name, std::move(texts)));
    }
  }
  return table;
}

py::list ColumnsFromTable(const Table& table) {
  py::list out;
  for (const Column& c : table.columns) {
    switch (c.kind) {
      case Kind::kNumber:
        // Whole numbers are stored as doubles and leave as int64, 3.0 as 3, under kind "i", which
        // TableFromColumns doesn't read as numbers.
        if (c.whole) {  // counts and seeds
          py::array_t<int64_t> values(c.numbers.size());
          for (size_t i = 0; i < c.numbers.size(); ++i)
            values.mutable_at(i) = static_cast<int64_t>(c.numbers[i]);
          out.append(py::make_tuple(c.name, "i", values));
          break;
        }
        // Without a base object the array copies the data, so it can outlive the table.
        out.append(py::make_tuple(c.name, "n",
                                  py::array_t<double>(c.numbers.size(), c.numbers.data())));
        break;
      case Kind::kBoolean: {
        py::array_t<bool> values(c.booleans.size());
        for (size_t i = 0; i < c.booleans.size(); ++i) values.mutable_at(i) = c.booleans[i];
        out.append(py::make_tuple(c.name, "b", values));
        break;
      }
      case Kind::kText:
        // Each text is decoded as UTF-8 here; invalid bytes throw.
        out.append(py::make_tuple(c.name, "t", c.texts));
        break;
    }
  }
  return out;
}

}  // namespace kelvora::python
