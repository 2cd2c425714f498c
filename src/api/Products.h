// The product table as the tools show it: one listing per row, in the
// table's order, with the subtypes it covers in words.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "entry/ProductTable.h"

namespace api {

struct ProductListing {
    int type = 0;
    // "any" for a type's only row, "other" for its else row beside rows that
    // list subtypes, else the subtypes listed ("2,3").
    std::string subtypes;
    const char* analyser = "";  // the class name, "ITopo_Falun"
    ProductSettings settings;
    std::vector<int> listed;  // the subtypes the row lists
    bool others = false;      // the row takes every subtype that no row of its type lists
};

std::vector<ProductListing> ProductListings();

// The settings that a product type and subtype hand their analyser; none
// for an unsupported type.
std::optional<ProductSettings> ProductSettingsOf(int productType, int subtype);

}  // namespace api
