// The reference analysers: each analyser class of the library with the
// literal forms of the steps that have a faster form in the library.
#pragma once

#include <memory>

#include "entry/ITopo.h"
#include "entry/ProductTable.h"

namespace differential {

// The reference analyser of a class (null for None), made the way
// CreateAnalyser makes the library's.
std::unique_ptr<ITopo> CreateReferenceAnalyser(AnalyserClass analyser);

}  // namespace differential
