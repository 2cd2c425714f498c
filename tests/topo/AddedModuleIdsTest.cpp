// The ids of the modules that the analysis adds, as a document module may
// hold them: exactly the forms the analysis writes.
#include <gtest/gtest.h>

#include "topo/AddedModuleIds.h"

namespace {

TEST(AddedModuleIds, ExactlyTheFormsTheAnalysisWrites) {
    const struct {
        const char* id;
        bool added;
    } cases[] = {
        {"dummy_input0", true},      {"dummy_output11", true},     {"aecDummyInput-3", true},
        {"aecDummyOutput7", true},   {"aecPreDummyInput", true},   {"aecPostDummyOutput", true},
        {"dummy_input", false},      {"dummy_input01", false},     {"dummy_input+1", false},
        {"dummy_input1x", false},    {"Dummy_input1", false},      {"aecPreDummyInput0", false},
        {"dummy_input99999999999", false}, {"mic_in", false},        {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(added_ids::IsAddedModuleId(c.id), c.added) << c.id;
    EXPECT_EQ(added_ids::Numbered(added_ids::kDummyOutput, 3), "dummy_output3");
}

}  // namespace
