/*
 * Runs a product's analyser over a parsed topology and keeps only its report. The overload taking
 * a resource file loads the catalogue, parses the text and passes both on. The report is cleared
 * at the start and again on failure, so no partial findings remain.
 */
#include "api/InMemoryAnalysis.h"

#include <memory>

#include "cJson/json/JsonText.h"
#include "entry/AnalyserClasses.h"
#include "entry/ExportModules.h"
#include "entry/ProductTable.h"

namespace {

// An analyser of class V that opens no log file.
template <class V>
class WithoutLog : public V {
public:
    WithoutLog() : V(typename ITopo::WithoutLogFile{}) {}
};

}  // namespace

bool AnalyseInMemory(int productType, int subtype, const std::string& topologyText, const cJSON* tree,
                     const ExportModules& catalogue, AnalysisReport& report) {
    report = AnalysisReport{};
    const ProductChoice choice = SelectProduct(productType, subtype);
    try {
        std::unique_ptr<ITopo> analyser = CreateAnalyserAs<WithoutLog>(choice.analyser);
        if (!analyser) return false;
        ApplySettings(*analyser, choice.settings);
        analyser->SetCatalogue(&catalogue);
        // The analyser is handed the addresses of the catalogue and the report, both of which
        // outlive it, as it is destroyed when the try block ends.
        analyser->SetAnalysisReport(&report, LoopPaths::kTraced);
        // A zero return alone is not enough: the report must also be marked as analysed.
        if (analyser->AnalyseTree(topologyText, tree) == 0 && report.analysed) return true;
    } catch (...) {
        // A check of a document has no message for it; the caller says that
        // the analysis gave nothing.
    }
    report = AnalysisReport{};
    return false;
}

bool AnalyseInMemory(int productType, int subtype, const std::string& topologyText, const std::string& resourceFile,
                     AnalysisReport& report) {
    report = AnalysisReport{};
    ExportModules catalogue;
    if (catalogue.LoadFile(resourceFile) == 0) return false;
    return AnalyseInMemory(productType, subtype, topologyText, jsontext::Parse(topologyText).get(), catalogue, report);
}
