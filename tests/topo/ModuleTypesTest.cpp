// The named type codes and class predicates against the literal codes and
// range checks that the steps tested before the names existed. The literal
// forms below are kept on purpose: they are the reference, written the way
// the steps wrote them.
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <vector>

#include "topo/ModuleTypes.h"

namespace {

TEST(ModuleTypes, NamesHoldTheCodesTheStepsTested) {
    const struct {
        int named;
        int literal;
    } codes[] = {
        {kAnalogInputModule, 1},     {kNetworkInputModule, 2},  {kPlayerModule, 3},
        {kLineInputModule, 4},       {kAecSourceModule, 5},     {kLinkInputModule, 6},
        {kAuxInputModule, 7},        {kAnalogOutputModule, 16}, {kNetworkOutputModule, 17},
        {kRecorderModule, 18},       {kLineOutputModule, 19},   {kAecReferenceModule, 20},
        {kLinkOutputModule, 21},     {kMonitorOutputModule, 22}, {kMatrixMixerModule, 36},
        {kGeneratorModule, 46},      {kPerTagCostModule96, 96}, {kPerTagCostModule97, 97},
        {kNhsModule, 99},            {kAecModule, 100},         {kPerCrosspointCostModule, 200},
        {kNoInterfaceClass, 0},      {kInputInterfaceClass, 1}, {kOutputInterfaceClass, 2},
    };
    for (const auto& code : codes) EXPECT_EQ(code.named, code.literal);
}

// Every type value that can tell two forms apart: the edges of int, which
// the document may hold, every 16-bit value (the image stores types in 16
// bits) and the negatives down to -65536.
std::vector<int> TypesWorthChecking() {
    std::vector<int> types = {INT_MIN, INT_MIN + 1, INT_MAX - 1, INT_MAX};
    for (int type = -65536; type <= 65536; ++type) types.push_back(type);
    return types;
}

TEST(ModuleTypes, PredicatesAgreeWithTheLiteralRangeChecks) {
    const struct {
        const char* name;
        std::function<int(int)> named;
        std::function<int(int)> literal;
    } forms[] = {
        {"InterfaceClassOf", InterfaceClassOf,
         [](int type) {
             if (type >= 1 && type <= 7) return 1;
             if (type >= 16 && type <= 22) return 2;
             return 0;
         }},
        {"IsInputClassModule", IsInputClassModule, [](int type) { return type >= 1 && type <= 7; }},
        {"IsOutputClassModule", IsOutputClassModule, [](int type) { return type >= 16 && type <= 22; }},
        {"IsInterfaceModule", IsInterfaceModule,
         [](int type) { return (type >= 1 && type <= 7) || (type >= 16 && type <= 22); }},
        {"IsCountedInputModule", IsCountedInputModule, [](int type) { return type >= 1 && type <= 6; }},
        {"IsCountedOutputModule", IsCountedOutputModule, [](int type) { return type >= 16 && type <= 21; }},
        {"IsLinkModule", IsLinkModule, [](int type) { return type == 6 || type == 21; }},
        {"IsSourceModule", IsSourceModule,
         [](int type) {
             switch (type) {
                 case 1: case 2: case 3: case 4: case 5: case 7: case 46:
                     return true;
                 default:
                     return false;
             }
         }},
        {"FollowsLinksToLastDsp", FollowsLinksToLastDsp,
         [](int type) { return type == 16 || type == 17 || type == 18 || type == 19 || type == 22; }},
    };
    const std::vector<int> types = TypesWorthChecking();
    for (const auto& form : forms) {
        int mismatches = 0;
        for (int type : types) {
            if (form.named(type) == form.literal(type)) continue;
            if (++mismatches <= 5) ADD_FAILURE() << form.name << "(" << type << ")";
        }
        EXPECT_EQ(mismatches, 0) << form.name;
    }
}

}  // namespace
