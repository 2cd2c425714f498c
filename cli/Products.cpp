// mervane products: the product-type table, read from the library's own
// selection so that the listing can never drift from what a call does.
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "Args.h"
#include "Commands.h"
#include "Output.h"
#include "entry/ProductTable.h"

namespace cli {

namespace {

const char kProductsHelp[] =
    "Usage: mervane products [--json]\n"
    "\n"
    "Lists every supported product type with the analyser it gets and the\n"
    "settings handed to it. A subtype column of 'any' means the subtype\n"
    "changes nothing; 'other' stands for every subtype not listed in another\n"
    "row of the same type. Every type not listed is unsupported.\n"
    "\n"
    "Options:\n"
    "  --json      print one JSON object a line\n"
    "  -h, --help  show this help\n";

// Product codes are small; every code from 0 to this bound is asked.
constexpr int kHighestTypeAsked = 255;
// Subtypes asked; the last stands for every subtype the table does not name.
const int kSubtypesAsked[] = {0, 1, 2, 3, 4, 5};

// Rows are merged on this answer, so it compares field by field: subtypes whose choices differed
// only in a field left out here would share one row showing the first one's value.
bool SameChoice(const ProductChoice& a, const ProductChoice& b) {
    const ProductSettings& x = a.settings;
    const ProductSettings& y = b.settings;
    return a.analyser == b.analyser && x.dspNum == y.dspNum && x.modeFlag == y.modeFlag &&
           x.standaloneDsp == y.standaloneDsp && x.channelBase == y.channelBase && x.linkMode == y.linkMode &&
           x.inputPhyStride == y.inputPhyStride && x.outputPhyStride == y.outputPhyStride;
}

struct ProductRow {
    int type;
    std::string subtypes;  // "any", "other" or a list such as "2,3"
    ProductChoice choice;
};

// One row per distinct choice of a type, in the order of the subtypes asked.
std::vector<ProductRow> RowsOfType(int type) {
    // Subtypes that got the same choice. They are added in the order asked, so the list is
    // ascending and the last subtype asked can only stand at its back.
    struct Group {
        ProductChoice choice;
        std::vector<int> subtypes;
    };
    std::vector<Group> groups;
    for (int subtype : kSubtypesAsked) {
        const ProductChoice choice = SelectProduct(type, subtype);
        // One subtype without an analyser drops the whole type, including the groups gathered so
        // far.
        if (choice.analyser == AnalyserClass::None) return {};
        bool placed = false;
        // A subtype joins the first group with an equal choice, otherwise it opens a new one. If
        // subtypes 2 and 3 get one choice and 0, 1, 4 and 5 another, the groups are {0,1,4,5} and
        // {2,3}, and the rows become "2,3" and "other".
        for (Group& group : groups) {
            if (SameChoice(group.choice, choice)) {
                group.subtypes.push_back(subtype);
                placed = true;
                break;
            }
        }
        if (!placed) groups.push_back({choice, {subtype}});
    }
    const int representativeOfOthers = kSubtypesAsked[std::size(kSubtypesAsked) - 1];
    std::vector<ProductRow> rows;
    // A single group means that the subtype made no difference, hence "any". The choice is filled
    // in by the loop below, which is sure to find the group holding the last subtype because each
    // one asked was placed.
    ProductRow others{type, groups.size() == 1 ? "any" : "other", {}};
    for (const Group& group : groups) {
        // Named subtypes in this group get no row of their own: "other" covers them, since they
        // behave like the subtypes not asked about.
        if (group.subtypes.back() == representativeOfOthers) {
            others.choice = group.choice;
            continue;
        }
        std::string list;
        for (int subtype : group.subtypes) list += (list.empty() ? "" : ",") + std::to_string(subtype);
        rows.push_back({type, list, group.choice});
    }
    // Added after the loop, so the catch-all row comes last within its type.
    rows.push_back(others);
    return rows;
}

// Types come out in ascending order; an unsupported type contributes an empty list and so no row.
std::vector<ProductRow> ProductRows() {
    std::vector<ProductRow> rows;
    for (int type = 0; type <= kHighestTypeAsked; ++type)
        for (ProductRow& row : RowsOfType(type)) rows.push_back(row);
    return rows;
}

// Strings go through JsonString for their quotes and escapes, while the settings are streamed as
// bare values. The two strides are separate members here, where the table joins them with a slash.
std::string JsonRow(const ProductRow& row) {
    const ProductSettings& s = row.choice.settings;
    std::ostringstream line;
    line << "{\"type\":" << row.type << ",\"subtype\":" << JsonString(row.subtypes)
         << ",\"analyser\":" << JsonString(AnalyserClassName(row.choice.analyser)) << ",\"dspNum\":" << s.dspNum
         << ",\"modeFlag\":" << s.modeFlag << ",\"standaloneDsp\":" << s.standaloneDsp
         << ",\"channelBase\":" << s.channelBase << ",\"linkMode\":" << s.linkMode
         << ",\"inputPhyStride\":" << s.inputPhyStride << ",\"outputPhyStride\":" << s.outputPhyStride << "}";
    return line.str();
}

// setw applies to the next item alone, so it is repeated for each column, whereas left stays in
// force. It pads but does not cut: a value as wide as its column would touch the next one. The
// strides end the line and need no width.
void PrintTable(const std::vector<ProductRow>& rows, std::ostream& out) {
    const int widths[] = {6, 9, 18, 6, 10, 15, 13, 10};
    const char* const headings[] = {"type",     "subtype",       "analyser",    "DSPs",
                                    "modeFlag", "standaloneDsp", "channelBase", "linkMode"};
    for (size_t i = 0; i < std::size(headings); ++i) out << std::left << std::setw(widths[i]) << headings[i];
    out << "phy strides in/out\n";
    for (const ProductRow& row : rows) {
        const ProductSettings& s = row.choice.settings;
        out << std::left << std::setw(widths[0]) << row.type << std::setw(widths[1]) << row.subtypes
            << std::setw(widths[2]) << AnalyserClassName(row.choice.analyser) << std::setw(widths[3]) << s.dspNum
            << std::setw(widths[4]) << s.modeFlag << std::setw(widths[5]) << s.standaloneDsp << std::setw(widths[6])
            << s.channelBase << std::setw(widths[7]) << s.linkMode << s.inputPhyStride << "/" << s.outputPhyStride
            << "\n";
    }
}

}  // namespace

int RunProducts(const std::vector<std::string>& args, Io& io) {
    ParsedArgs parsed;
    std::string problem;
    if (!ParseArgs(args, {{"json", 0, false}, {"help", 'h', false}}, parsed, problem))
        return UsageError(io, "products", problem);
    // Help is answered before stray arguments are refused, so "products x --help" prints the help
    // and succeeds.
    if (parsed.Has("help")) {
        io.out << kProductsHelp;
        return kExitOk;
    }
    if (!parsed.positionals.empty())
        return UsageError(io, "products", "unexpected argument '" + parsed.positionals[0] + "'");

    const std::vector<ProductRow> rows = ProductRows();
    if (parsed.Has("json")) {
        for (const ProductRow& row : rows) io.out << JsonRow(row) << "\n";
    } else {
        PrintTable(rows, io.out);
    }
    return kExitOk;
}

}  // namespace cli
