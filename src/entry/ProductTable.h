// The product table: for each product type, by subtype, the analyser class
// and the settings handed to it. The entry, the in-memory analysis, the
// product listing of the tool and the products that tests, fuzz targets and
// the benchmark run all iterate this one table, so a product is added by
// adding its rows here (and, for a new family, its class to
// AnalyserClasses.def).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

class ITopo;

enum class AnalyserClass {
    None,
#define MERVANE_ANALYSER_CLASS(name, type) name,
#include "entry/AnalyserClasses.def"
#undef MERVANE_ANALYSER_CLASS
};

// What the entry hands the analyser, through SetDspMode, SetChannelBase and
// SetPhyStrides. The defaults are those of a value that a row leaves alone.
struct ProductSettings {
    int dspNum = 0;
    int modeFlag = 1;
    int standaloneDsp = 0;
    int channelBase = 0;
    int linkMode = 0;
    uint16_t inputPhyStride = 8;
    uint16_t outputPhyStride = 8;
};

// The subtypes that a row covers: those it lists, or, when it lists none,
// every subtype that no other row of its type lists (the type's "else" row).
struct Subtypes {
    static constexpr size_t kMaxListed = 4;
    int listed[kMaxListed] = {};
    size_t count = 0;

    constexpr bool IsElse() const { return count == 0; }
    constexpr bool Lists(int subtype) const {
        for (size_t i = 0; i < count; ++i)
            if (listed[i] == subtype) return true;
        return false;
    }
};

inline constexpr Subtypes kEveryOtherSubtype{};

template <typename... Listed>
constexpr Subtypes OnlySubtypes(Listed... subtypes) {
    static_assert(sizeof...(subtypes) > 0 && sizeof...(subtypes) <= Subtypes::kMaxListed,
                  "a row lists one to Subtypes::kMaxListed subtypes");
    return Subtypes{{subtypes...}, sizeof...(subtypes)};
}

struct ProductRow {
    int type;
    Subtypes subtypes;
    AnalyserClass analyser;
    ProductSettings settings;
    // The class's own AEC wiring leaves modules out of the analysed topology
    // by design: the AEC reference modules (type 20), whose connections it
    // moves onto AEC inputs, the AEC sources (type 5), which start no ordering
    // there, and what only these feed (checks::RemovedByOwnRules). The tools
    // do not take those for modules that the document fails to reach. It is
    // the class's property: every row of a class agrees.
    bool removesByOwnRules = false;
};

inline constexpr bool kRemovesByOwnRules = true;

// Rows of one type stand together, the type's else row last; the types rise.
// Every type not in the table is unsupported.
inline constexpr ProductRow kProductRows[] = {
    // type, subtypes, analyser class,
    //     {dspNum, modeFlag, standaloneDsp, channelBase, linkMode, inputPhyStride, outputPhyStride}
    //     [, removesByOwnRules]
    {14, kEveryOtherSubtype, AnalyserClass::Base, {2, 1, 0, 96, 0, 8, 8}},
    {19, OnlySubtypes(1), AnalyserClass::Corvel, {2, 1, 0, 96, 0, 8, 8}},
    {19, kEveryOtherSubtype, AnalyserClass::Corvel, {0, 1, 0, 96, 0, 8, 8}},
    {20, kEveryOtherSubtype, AnalyserClass::Eskel, {2, 1, 0, 0, 0, 8, 8}},
    {21, kEveryOtherSubtype, AnalyserClass::Base, {2, 1, 0, 96, 0, 8, 8}},
    {22, kEveryOtherSubtype, AnalyserClass::Base, {2, 1, 0, 96, 0, 8, 8}},
    // Three DSPs behind one FPGA; subtype 0 keeps the outputs in the fill
    // order, every other subtype sends them to the last DSP.
    {23, OnlySubtypes(0), AnalyserClass::Brask, {3, 1, 0, 128, 0, 8, 8}},
    {23, kEveryOtherSubtype, AnalyserClass::Brask, {3, 1, 0, 128, 256, 8, 8}},
    {24, OnlySubtypes(0), AnalyserClass::Dunmer, {3, 0, 0, 128, 0, 8, 8}},
    {24, kEveryOtherSubtype, AnalyserClass::Dunmer, {3, 0, 0, 128, 256, 8, 8}},
    {26, kEveryOtherSubtype, AnalyserClass::Halvern, {3, 1, 1, 0, 256, 8, 8}, kRemovesByOwnRules},
    // Type 52/53 hardware on cards with four ports per phy id.
    {27, kEveryOtherSubtype, AnalyserClass::Falun, {2, 1, 1, 0, 0, 4, 4}, kRemovesByOwnRules},
    {50, OnlySubtypes(2, 3), AnalyserClass::Falun, {2, 1, 1, 0, 0, 8, 8}, kRemovesByOwnRules},
    {50, kEveryOtherSubtype, AnalyserClass::Falun, {1, 0, 0, 0, 0, 8, 8}, kRemovesByOwnRules},
    {51, kEveryOtherSubtype, AnalyserClass::FalunGest, {1, 0, 0, 0, 0, 8, 8}, kRemovesByOwnRules},
    {52, kEveryOtherSubtype, AnalyserClass::Falun, {2, 1, 1, 0, 0, 8, 8}, kRemovesByOwnRules},
    {53, kEveryOtherSubtype, AnalyserClass::Falun, {2, 1, 1, 0, 0, 8, 8}, kRemovesByOwnRules},
    {54, kEveryOtherSubtype, AnalyserClass::FalunGest, {1, 0, 0, 0, 0, 8, 8}, kRemovesByOwnRules},
};

// The row that a type and subtype select: the row of the type that lists the
// subtype, else the type's else row; null for an unsupported type.
constexpr const ProductRow* FindProductRow(int productType, int subtype) {
    const ProductRow* elseRow = nullptr;
    for (const ProductRow& row : kProductRows) {
        if (row.type != productType) continue;
        if (row.subtypes.Lists(subtype)) return &row;
        if (row.subtypes.IsElse()) elseRow = &row;
    }
    return elseRow;
}

// Whether the analysis for the product leaves modules out by its own rules
// (ProductRow::removesByOwnRules); false for an unsupported type.
constexpr bool RemovesByOwnRules(int productType, int subtype) {
    const ProductRow* row = FindProductRow(productType, subtype);
    return row && row->removesByOwnRules;
}

// Whether the row is the only one of its type (its subtype changes nothing).
constexpr bool IsOnlyRowOfType(const ProductRow& row) {
    size_t rows = 0;
    for (const ProductRow& other : kProductRows) rows += other.type == row.type ? 1 : 0;
    return rows == 1;
}

// The class name, as the class is declared ("ITopo_Brask"); "none" for None.
constexpr const char* AnalyserClassName(AnalyserClass analyser) {
    constexpr const char* kNames[] = {
        "none",
#define MERVANE_ANALYSER_CLASS(name, type) #type,
#include "entry/AnalyserClasses.def"
#undef MERVANE_ANALYSER_CLASS
    };
    const auto index = static_cast<size_t>(analyser);
    return index < sizeof kNames / sizeof kNames[0] ? kNames[index] : "none";
}

struct ProductChoice {
    AnalyserClass analyser = AnalyserClass::None;
    ProductSettings settings;
};

// The class and settings for a product type and subtype; analyser None (and
// the defaults) for an unsupported type.
ProductChoice SelectProduct(int productType, int subtype);
// Creates the analyser object of a class (null for None). Its constructor
// opens and truncates dsplog.txt.
std::unique_ptr<ITopo> CreateAnalyser(AnalyserClass analyser);
// The same with dsplog.txt and flowchart.db in callFolder (empty: the current
// folder).
std::unique_ptr<ITopo> CreateAnalyser(AnalyserClass analyser, const std::string& callFolder);
// Hands the settings to the analyser through SetDspMode, SetChannelBase and
// SetPhyStrides, in that order.
void ApplySettings(ITopo& analyser, const ProductSettings& settings);
