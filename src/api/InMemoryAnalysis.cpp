#include "api/InMemoryAnalysis.h"

#include <memory>

#include "cJson/json/JsonText.h"
#include "entry/ExportModules.h"
#include "entry/ITopo.h"
#include "entry/ProductTable.h"
#include "topo/variants/Variants.h"

namespace {

// An analyser of class V that opens no log file.
template <class V>
class WithoutLog : public V {
public:
    WithoutLog() : V(typename ITopo::WithoutLogFile{}) {}
};

std::unique_ptr<ITopo> CreateWithoutLog(AnalyserClass analyser) {
    switch (analyser) {
        case AnalyserClass::Base: return std::make_unique<WithoutLog<ITopo>>();
        case AnalyserClass::Brask: return std::make_unique<WithoutLog<ITopo_Brask>>();
        case AnalyserClass::Dunmer: return std::make_unique<WithoutLog<ITopo_Dunmer>>();
        case AnalyserClass::Corvel: return std::make_unique<WithoutLog<ITopo_Corvel>>();
        case AnalyserClass::Eskel: return std::make_unique<WithoutLog<ITopo_Eskel>>();
        case AnalyserClass::Falun: return std::make_unique<WithoutLog<ITopo_Falun>>();
        case AnalyserClass::FalunGest: return std::make_unique<WithoutLog<ITopo_Falun_Gest>>();
        case AnalyserClass::Halvern: return std::make_unique<WithoutLog<ITopoHalvern>>();
        case AnalyserClass::None: break;
    }
    return nullptr;
}

}  // namespace

bool AnalyseInMemory(int productType, int subtype, const cJSON* tree, const ExportModules& catalogue,
                     AnalysisReport& report) {
    report = AnalysisReport{};
    const ProductChoice choice = SelectProduct(productType, subtype);
    try {
        std::unique_ptr<ITopo> analyser = CreateWithoutLog(choice.analyser);
        if (!analyser) return false;
        TopoDocument document;
        if (ReadTopoDocumentTree(document, tree) == DocumentRead::kNothing) return false;
        ApplySettings(*analyser, choice.settings);
        analyser->SetCatalogue(&catalogue);
        analyser->SetAnalysisReport(&report, LoopPaths::kTraced);
        analyser->AnalyseDocument(document);
        if (report.analysed) return true;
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
    return AnalyseInMemory(productType, subtype, jsontext::Parse(topologyText).get(), catalogue, report);
}
