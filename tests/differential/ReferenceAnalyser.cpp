#include "differential/ReferenceAnalyser.h"

#include "entry/AnalyserClasses.h"
#include "reference/ReferenceConversion.h"
#include "reference/ReferenceLoops.h"

namespace differential {
namespace {

// Both reference forms: the text-route conversion over the literal loop
// detection.
template <class Variant>
using Reference = WithReferenceConversion<WithReferenceLoops<Variant>>;

}  // namespace

std::unique_ptr<ITopo> CreateReferenceAnalyser(AnalyserClass analyser) {
    return CreateAnalyserAs<Reference>(analyser);
}

}  // namespace differential
