#include "differential/ReferenceAnalyser.h"

#include "reference/ReferenceConversion.h"
#include "topo/variants/Variants.h"

namespace differential {
namespace {

template <class Variant>
using Reference = WithReferenceConversion<Variant>;

}  // namespace

std::unique_ptr<ITopo> CreateReferenceAnalyser(AnalyserClass analyser) {
    switch (analyser) {
        case AnalyserClass::Base:
            return std::make_unique<Reference<ITopo>>();
        case AnalyserClass::Brask:
            return std::make_unique<Reference<ITopo_Brask>>();
        case AnalyserClass::Dunmer:
            return std::make_unique<Reference<ITopo_Dunmer>>();
        case AnalyserClass::Corvel:
            return std::make_unique<Reference<ITopo_Corvel>>();
        case AnalyserClass::Eskel:
            return std::make_unique<Reference<ITopo_Eskel>>();
        case AnalyserClass::Falun:
            return std::make_unique<Reference<ITopo_Falun>>();
        case AnalyserClass::FalunGest:
            return std::make_unique<Reference<ITopo_Falun_Gest>>();
        case AnalyserClass::Halvern:
            return std::make_unique<Reference<ITopoHalvern>>();
        case AnalyserClass::None:
            break;
    }
    return nullptr;
}

}  // namespace differential
