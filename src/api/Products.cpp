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
    for (const ProductRow& row : kProductRows)
        listings.push_back({row.type, SubtypesText(row), AnalyserClassName(row.analyser), row.settings});
    return listings;
}

std::optional<ProductSettings> ProductSettingsOf(int productType, int subtype) {
    const ProductRow* row = FindProductRow(productType, subtype);
    if (!row) return std::nullopt;
    return row->settings;
}

}  // namespace api
