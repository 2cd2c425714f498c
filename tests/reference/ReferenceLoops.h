// The loop detection in its literal form, kept beside the tests as the
// reference for the library's: every module reached keeps the set of all
// modules upstream of it, whatever the shape of the graph. It shares the
// library's work budget, so that both forms stop at the same point of a
// graph made to make the walks revisit.
//
//     WithReferenceLoops<ITopo_Brask> analyser;  // Brask, detecting loops literally
//
// composes with any analyser class (and with other reference forms that
// derive from their template argument the same way).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "entry/ITopo.h"

namespace reference {

// For each module reached, every module upstream of it: bit rows over
// numbers handed out in the order the modules are first met.
class FullUpstreamSets {
public:
    void Propagate(const std::string& feeder, const std::string& target);
    bool Contains(const std::string& of, const std::string& id) const;
    void Clear();

private:
    using Row = std::vector<uint64_t>;
    uint32_t Intern(const std::string& id);

    std::unordered_map<std::string, uint32_t> numbers;
    std::vector<Row> rows;  // by number
};

// The detection walk of one call of DetectLoops, over `sets`.
void DetectLoopsLiterally(ITopo& topo, WalkBudget& budget, FullUpstreamSets& sets, ModuleMap& modules, IdList work);

}  // namespace reference

template <class Base>
class WithReferenceLoops : public Base {
public:
    using Base::Base;

    void DetectLoops(ModuleMap& modules, IdList work) override {
        // ResetLoopMarks empties the library's sets between the passes; these
        // go with them.
        if (pass != this->LoopPass()) {
            sets.Clear();
            pass = this->LoopPass();
        }
        reference::DetectLoopsLiterally(*this, this->LoopWalkBudget(), sets, modules, std::move(work));
    }

private:
    reference::FullUpstreamSets sets;
    unsigned pass = 0;
};
