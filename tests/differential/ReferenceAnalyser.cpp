#include "differential/ReferenceAnalyser.h"

#include "entry/AnalyserClasses.h"
#include "reference/ReferenceConversion.h"
#include "reference/ReferenceLoops.h"
#include "reference/ReferenceOrdering.h"

namespace differential {
namespace {

// Every reference form: the text-route conversion over the literal ordering
// walk and chain step, over the literal loop detection.
template <class Variant>
using Reference = WithReferenceConversion<WithReferenceOrdering<WithReferenceLoops<Variant>>>;

}  // namespace

std::unique_ptr<ITopo> CreateReferenceAnalyser(AnalyserClass analyser) {
    return CreateAnalyserAs<Reference>(analyser);
}

}  // namespace differential
