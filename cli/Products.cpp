// mervane products: the product table that every call selects from, row by
// row, so that the listing can never drift from what a call does.
#include <iomanip>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "support/Args.h"
#include "support/CommandOptions.h"
#include "Commands.h"
#include "support/Output.h"
#include "api/Products.h"

namespace cli {

namespace {

// One product row as a one-line JSON object. The analyser alone goes through JsonString; the other
// values are streamed as they stand, so a field that turns into free text would need the same
// quoting.
std::string JsonRow(const api::ProductListing& row) {
    const ProductSettings& s = row.settings;
    std::ostringstream line;
    line << "{\"type\":" << row.type << ",\"subtypes\":[";
    // Listed subtypes 1 and 2 give [1,2]; none gives [].
    for (size_t i = 0; i < row.listed.size(); ++i) line << (i ? "," : "") << row.listed[i];
    line << "]";
    // The key is written just when true, so a reader has to take its absence as false.
    if (row.others) line << ",\"others\":true";
    line << ",\"analyser\":" << JsonString(row.analyser) << ",\"dspNum\":" << s.dspNum
         << ",\"modeFlag\":" << s.modeFlag << ",\"standaloneDsp\":" << s.standaloneDsp
         << ",\"channelBase\":" << s.channelBase << ",\"linkMode\":" << s.linkMode
         << ",\"inputPhyStride\":" << s.inputPhyStride << ",\"outputPhyStride\":" << s.outputPhyStride << "}";
    return line.str();
}

// The two arrays run in parallel: the heading loop takes its bound from headings, so widths needs
// an entry for each. setw pads but does not cut, and it holds for one output, hence its repetition
// before each cell.
void PrintTable(const std::vector<api::ProductListing>& rows, std::ostream& out) {
    const int widths[] = {6, 9, 18, 6, 10, 15, 13, 10};
    const char* const headings[] = {"type",     "subtype",       "analyser",    "DSPs",
                                    "modeFlag", "standaloneDsp", "channelBase", "linkMode"};
    for (size_t i = 0; i < std::size(headings); ++i) out << std::left << std::setw(widths[i]) << headings[i];
    out << "phy strides in/out\n";
    for (const api::ProductListing& row : rows) {
        const ProductSettings& s = row.settings;
        out << std::left << std::setw(widths[0]) << row.type << std::setw(widths[1]) << row.subtypes
            << std::setw(widths[2]) << row.analyser << std::setw(widths[3]) << s.dspNum
            << std::setw(widths[4]) << s.modeFlag << std::setw(widths[5]) << s.standaloneDsp << std::setw(widths[6])
            << s.channelBase << std::setw(widths[7]) << s.linkMode << s.inputPhyStride << "/" << s.outputPhyStride
            << "\n";
    }
}

}  // namespace

int RunProducts(const std::vector<std::string>& args, Io& io) {
    ParsedArgs parsed;
    std::string problem;
    if (!ParseArgs(args, ProductsOptionSpecs(), parsed, problem)) return UsageError(io, "products", problem);
    if (!parsed.positionals.empty())
        return UsageError(io, "products", "unexpected argument '" + parsed.positionals[0] + "'");

    const std::vector<api::ProductListing> rows = api::ProductListings();
    if (parsed.Has("json")) {
        // One object per line with no array around them, so the output can be read line by line.
        // An empty table prints nothing here, while PrintTable would still print its headings.
        for (const api::ProductListing& row : rows) io.out << JsonRow(row) << "\n";
    } else {
        PrintTable(rows, io.out);
    }
    return kExitOk;
}

}  // namespace cli
