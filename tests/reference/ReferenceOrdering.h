// The module ordering walk and the AEC chain step in their literal forms,
// kept beside the tests as the reference for the library's: the walk moves
// and processes every module each time a feeder of it is processed, over
// lists of ids looked up in the module map; the chain step searches below
// each source for an unmarked cycle with a walk of its own. The walk is
// charged to the library's work budget.
//
//     WithReferenceOrdering<ITopo_Brask> analyser;  // Brask, ordering literally
//
// A class that orders or places the chains in a way of its own (Eskel's
// ordering without marks, the chain steps of Dunmer and Falun) keeps it.
#pragma once

#include <type_traits>

#include "entry/ITopo.h"

namespace reference {

int ResortModulesLiterally(ITopo& topo, WalkBudget& budget, ModuleMap& modules, IdList& work, IdList& mlist);
void PlaceAecChainsLiterally(ITopo& topo, int16_t dspNum, IdList& aecModule, IdList& mlist,
                             ModuleMap& modules);

}  // namespace reference

template <class Base>
class WithReferenceOrdering : public Base {
public:
    using Base::Base;

    int ResortModules(ModuleMap& modules, IdList& work, IdList& mlist) override {
        if constexpr (kBaseOrdering) {
            return reference::ResortModulesLiterally(*this, this->LoopWalkBudget(), modules, work, mlist);
        } else {
            return Base::ResortModules(modules, work, mlist);
        }
    }
    void PlaceAecChains(JsonReflectList<jModule>& listModule, IdList& aecModule, IdList& mlist,
                        ModuleMap& modules) override {
        if constexpr (kBaseChains) {
            reference::PlaceAecChainsLiterally(*this, this->DspNum(), aecModule, mlist, modules);
        } else {
            Base::PlaceAecChains(listModule, aecModule, mlist, modules);
        }
    }

private:
    // Whether Base takes the step from ITopo: the member found is then ITopo's.
    static constexpr bool kBaseOrdering =
        std::is_same_v<decltype(&Base::ResortModules), int (ITopo::*)(ModuleMap&, IdList&, IdList&)>;
    static constexpr bool kBaseChains =
        std::is_same_v<decltype(&Base::PlaceAecChains),
                       void (ITopo::*)(JsonReflectList<jModule>&, IdList&, IdList&, ModuleMap&)>;
};
