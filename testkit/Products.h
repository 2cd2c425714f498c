// The products that tests, fuzz targets and the benchmark run, taken from the
// product table so that a row added there is run everywhere.
#pragma once

#include <vector>

namespace testkit {

struct Product {
    int type;
    int subtype;
};

// Every row of the product table in table order: once for each subtype it
// lists, and an else row once, for the lowest subtype from 0 on that the
// other rows of its type do not list.
const std::vector<Product>& AllProducts();

// One product per analyser class, in the order the table first names each:
// of the class's rows, the first of those that put the most to work (the
// most DSPs, then outputs sent to the last DSP, then a DSP kept for
// standalone modules).
const std::vector<Product>& ClassProducts();

// The read-back is the same for every analyser class and walks the image
// once per DSP, so the product with the most DSPs walks every DSP that any
// product walks.
const Product& WidestWalkProduct();

}  // namespace testkit
