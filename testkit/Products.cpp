/*
 * Turns the rows of the product table into lists of type and subtype pairs to run. SubtypesOf
 * expands a row, and the three public functions build on it, directly or through AllProducts. Each
 * builds its result on the first call and afterwards returns a reference to that same object.
 */
#include "testkit/Products.h"

#include <tuple>

#include "entry/ProductTable.h"

namespace testkit {

namespace {

// Compares addresses, so the argument must be the table's own row, not a copy; the search ends
// only at a subtype that the lookup resolves to it.
int ElseSubtype(const ProductRow& elseRow) {
    int subtype = 0;
    while (FindProductRow(elseRow.type, subtype) != &elseRow) ++subtype;
    return subtype;
}

std::vector<Product> SubtypesOf(const ProductRow& row) {
    if (row.subtypes.IsElse()) return {{row.type, ElseSubtype(row)}};
    std::vector<Product> products;
    for (size_t i = 0; i < row.subtypes.count; ++i) products.push_back({row.type, row.subtypes.listed[i]});
    return products;
}

// Tuples compare from left to right: three DSPs with neither flag outrank two DSPs with both.
auto Work(const ProductRow& row) {
    const ProductSettings& s = row.settings;
    return std::make_tuple(s.dspNum, s.linkMode > 0, s.standaloneDsp != 0);
}

}  // namespace

const std::vector<Product>& AllProducts() {
    static const std::vector<Product> products = [] {
        std::vector<Product> all;
        for (const ProductRow& row : kProductRows)
            for (const Product& product : SubtypesOf(row)) all.push_back(product);
        return all;
    }();
    return products;
}

const std::vector<Product>& ClassProducts() {
    static const std::vector<Product> products = [] {
        std::vector<const ProductRow*> chosen;
        for (const ProductRow& row : kProductRows) {
            const ProductRow** same = nullptr;
            // Bound by reference, so that `same` points at the slot in `chosen` and a better row
            // replaces the old one without moving the class.
            for (const ProductRow*& c : chosen)
                if (c->analyser == row.analyser) same = &c;
            if (!same)
                chosen.push_back(&row);
            else if (Work(row) > Work(**same))
                *same = &row;
        }
        std::vector<Product> one;
        // Needs at least one subtype in each chosen row, as front() of an empty list is undefined.
        for (const ProductRow* row : chosen) one.push_back(SubtypesOf(*row).front());
        return one;
    }();
    return products;
}

const Product& WidestWalkProduct() {
    static const Product widest = [] {
        auto dsps = [](const Product& p) { return SelectProduct(p.type, p.subtype).settings.dspNum; };
        Product best = AllProducts().front();
        for (const Product& product : AllProducts())
            if (dsps(product) > dsps(best)) best = product;
        return best;
    }();
    return widest;
}

}  // namespace testkit
