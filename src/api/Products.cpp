/*
 * Turns the rows of the product table into listings for display and looks up the settings of one
 * type and subtype.
 */
#include "api/Products.h"

namespace api {

namespace {

std::string SubtypesText(const ProductRow& row) {
    if (row.subtypes.IsElse()) return IsOnlyRowOfType(row) ? "any" : "other";
    std::string text;
    for (size_t i = 0; i < row.subtypes.count; ++i)
        text += (text.empty() ? "" : ",") + std::to_string(row.subtypes.listed[i]);
    return text;
}

}  // namespace

std::vector<ProductListing> ProductListings() {
    std::vector<ProductListing> listings;
    for (const ProductRow& row : kProductRows) {
        ProductListing listing{row.type, SubtypesText(row), AnalyserClassName(row.analyser), row.settings, {},
                               row.subtypes.IsElse()};
        for (size_t i = 0; i < row.subtypes.count; ++i) listing.listed.push_back(row.subtypes.listed[i]);
        listings.push_back(std::move(listing));
    }
    return listings;
}

std::optional<ProductSettings> ProductSettingsOf(int productType, int subtype) {
    const ProductRow* row = FindProductRow(productType, subtype);
    // A missing row becomes an empty optional; otherwise the caller gets a copy of the settings,
    // not a pointer into the table.
    if (!row) return std::nullopt;
    return row->settings;
}

}  // namespace api
