// Analysers of every class in another form: CreateAnalyserWith<Form>(c) is
// the analyser of class c wrapped in Form, a template that derives from its
// argument (WithReferenceLoops, or an alias that composes several forms).
#pragma once

#include <memory>

#include "entry/ITopo.h"
#include "entry/ProductTable.h"
#include "topo/variants/Variants.h"

namespace reference {

template <template <class> class Form>
std::unique_ptr<ITopo> CreateAnalyserWith(AnalyserClass analyser) {
    switch (analyser) {
        case AnalyserClass::Base: return std::make_unique<Form<ITopo>>();
        case AnalyserClass::Brask: return std::make_unique<Form<ITopo_Brask>>();
        case AnalyserClass::Dunmer: return std::make_unique<Form<ITopo_Dunmer>>();
        case AnalyserClass::Corvel: return std::make_unique<Form<ITopo_Corvel>>();
        case AnalyserClass::Eskel: return std::make_unique<Form<ITopo_Eskel>>();
        case AnalyserClass::Falun: return std::make_unique<Form<ITopo_Falun>>();
        case AnalyserClass::FalunGest: return std::make_unique<Form<ITopo_Falun_Gest>>();
        case AnalyserClass::Halvern: return std::make_unique<Form<ITopoHalvern>>();
        case AnalyserClass::None: break;
    }
    return nullptr;
}

}  // namespace reference
