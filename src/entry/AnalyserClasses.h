// The analyser of a class chosen at run time, in a form chosen at compile
// time: the entry makes the classes as declared, the in-memory analysis
// makes them without a log file, tests wrap them in forms of their own.
#pragma once

#include <memory>

#include "entry/ITopo.h"
#include "entry/ProductTable.h"
#include "topo/variants/Variants.h"

// The form of a class as declared.
template <class Analyser>
using AsDeclared = Analyser;

// Form<C> for the class C of `analyser` (Form derives from its argument or is
// AsDeclared), made with the arguments; null for None.
template <template <class> class Form, typename... Arguments>
std::unique_ptr<ITopo> CreateAnalyserAs(AnalyserClass analyser, const Arguments&... arguments) {
#define MERVANE_ANALYSER_CLASS(name, type) \
    if (analyser == AnalyserClass::name) return std::make_unique<Form<type>>(arguments...);
#include "entry/AnalyserClasses.def"
#undef MERVANE_ANALYSER_CLASS
    return nullptr;
}
