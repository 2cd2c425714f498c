#include "entry/ProductTable.h"

#include "entry/AnalyserClasses.h"
#include "entry/ITopo.h"

namespace {

// The table's shape, which FindProductRow and the listing rely on: rows of a
// type together and the types rising, exactly one else row per type and
// that one last, no subtype listed twice for a type, a class on every row.
constexpr bool RowsOfTypeAreWellFormed(size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) {
        const ProductRow& row = kProductRows[i];
        if (row.analyser == AnalyserClass::None) return false;
        if (row.subtypes.IsElse() != (i + 1 == end)) return false;
        for (size_t k = 0; k < row.subtypes.count; ++k)
            for (size_t j = first; j < end; ++j)
                if (j != i && kProductRows[j].subtypes.Lists(row.subtypes.listed[k])) return false;
        for (size_t k = 0; k < row.subtypes.count; ++k)
            for (size_t l = k + 1; l < row.subtypes.count; ++l)
                if (row.subtypes.listed[k] == row.subtypes.listed[l]) return false;
    }
    return true;
}

constexpr bool TableIsWellFormed() {
    constexpr size_t rows = sizeof kProductRows / sizeof kProductRows[0];
    size_t first = 0;
    while (first < rows) {
        size_t end = first + 1;
        while (end < rows && kProductRows[end].type == kProductRows[first].type) ++end;
        if (end < rows && kProductRows[end].type < kProductRows[first].type) return false;
        if (!RowsOfTypeAreWellFormed(first, end)) return false;
        first = end;
    }
    return true;
}

static_assert(TableIsWellFormed(), "kProductRows: see the order its comment states");

// A class's wiring is the same on every row of it, and so is what it leaves
// out by its own rules.
constexpr bool ClassesAgreeOnOwnRemovals() {
    for (const ProductRow& row : kProductRows)
        for (const ProductRow& other : kProductRows)
            if (other.analyser == row.analyser && other.removesByOwnRules != row.removesByOwnRules) return false;
    return true;
}

static_assert(ClassesAgreeOnOwnRemovals(), "kProductRows: every row of a class agrees on removesByOwnRules");

}  // namespace

ProductChoice SelectProduct(int productType, int subtype) {
    const ProductRow* row = FindProductRow(productType, subtype);
    if (!row) return {};
    return {row->analyser, row->settings};
}

std::unique_ptr<ITopo> CreateAnalyser(AnalyserClass analyser) { return CreateAnalyserAs<AsDeclared>(analyser); }

std::unique_ptr<ITopo> CreateAnalyser(AnalyserClass analyser, const std::string& callFolder) {
    return CreateAnalyserAs<AsDeclared>(analyser, callFolder);
}

// For type 27 the calls are SetDspMode(2, 1, 1), SetChannelBase(0, 0) and SetPhyStrides(4, 4).
void ApplySettings(ITopo& analyser, const ProductSettings& settings) {
    analyser.SetDspMode(settings.dspNum, settings.modeFlag, settings.standaloneDsp);
    analyser.SetChannelBase(settings.channelBase, settings.linkMode);
    analyser.SetPhyStrides(settings.inputPhyStride, settings.outputPhyStride);
}
