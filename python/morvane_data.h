#pragma once
// The module's functions on data files and trained maps: pattern files read
// by the program's own reader, and new data placed on a trained map.

#include <pybind11/pybind11.h>

void add_data_functions(pybind11::module_& m);
