#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <typeinfo>
#include <vector>

#include "entry/ITopo.h"
#include "entry/ProductTable.h"
#include "support/TestSupport.h"
#include "topo/variants/Variants.h"

namespace {

struct ProductCase {
    int type;
    int subtype;
    AnalyserClass analyser;
    int dspNum, modeFlag, standaloneDsp, channelBase, linkMode;
    uint16_t inputStride, outputStride;
    bool removesByOwnRules = false;
};

// GoogleTest uses this to print the parameter of a failed case, which would otherwise show as raw
// bytes.
std::ostream& operator<<(std::ostream& out, const ProductCase& c) {
    return out << "type " << c.type << " subtype " << c.subtype;
}

using AC = AnalyserClass;

const ProductCase kSupported[] = {
    {14, 0, AC::Base, 2, 1, 0, 96, 0, 8, 8},
    {21, 5, AC::Base, 2, 1, 0, 96, 0, 8, 8},
    {22, -1, AC::Base, 2, 1, 0, 96, 0, 8, 8},
    {19, 0, AC::Corvel, 0, 1, 0, 96, 0, 8, 8},
    {19, 1, AC::Corvel, 2, 1, 0, 96, 0, 8, 8},
    {19, 2, AC::Corvel, 0, 1, 0, 96, 0, 8, 8},
    {20, 0, AC::Eskel, 2, 1, 0, 0, 0, 8, 8},
    {23, 0, AC::Brask, 3, 1, 0, 128, 0, 8, 8},
    {23, 1, AC::Brask, 3, 1, 0, 128, 256, 8, 8},
    {23, -7, AC::Brask, 3, 1, 0, 128, 256, 8, 8},
    {24, 0, AC::Dunmer, 3, 0, 0, 128, 0, 8, 8},
    {24, 1, AC::Dunmer, 3, 0, 0, 128, 256, 8, 8},
    {26, 0, AC::Halvern, 3, 1, 1, 0, 256, 8, 8, true},
    {27, 0, AC::Falun, 2, 1, 1, 0, 0, 4, 4, true},
    {27, 3, AC::Falun, 2, 1, 1, 0, 0, 4, 4, true},
    {52, 0, AC::Falun, 2, 1, 1, 0, 0, 8, 8, true},
    {53, 9, AC::Falun, 2, 1, 1, 0, 0, 8, 8, true},
    {50, 0, AC::Falun, 1, 0, 0, 0, 0, 8, 8, true},
    {50, 1, AC::Falun, 1, 0, 0, 0, 0, 8, 8, true},
    {50, 2, AC::Falun, 2, 1, 1, 0, 0, 8, 8, true},
    {50, 3, AC::Falun, 2, 1, 1, 0, 0, 8, 8, true},
    {50, 4, AC::Falun, 1, 0, 0, 0, 0, 8, 8, true},
    {51, 0, AC::FalunGest, 1, 0, 0, 0, 0, 8, 8, true},
    {54, 2, AC::FalunGest, 1, 0, 0, 0, 0, 8, 8, true},
};

class SupportedProduct : public ::testing::TestWithParam<ProductCase> {};

TEST_P(SupportedProduct, SelectsClassAndSettings) {
    const ProductCase& c = GetParam();
    const ProductChoice choice = SelectProduct(c.type, c.subtype);
    EXPECT_EQ(choice.analyser, c.analyser) << AnalyserClassName(choice.analyser);
    EXPECT_EQ(choice.settings.dspNum, c.dspNum);
    EXPECT_EQ(choice.settings.modeFlag, c.modeFlag);
    EXPECT_EQ(choice.settings.standaloneDsp, c.standaloneDsp);
    EXPECT_EQ(choice.settings.channelBase, c.channelBase);
    EXPECT_EQ(choice.settings.linkMode, c.linkMode);
    EXPECT_EQ(choice.settings.inputPhyStride, c.inputStride);
    EXPECT_EQ(choice.settings.outputPhyStride, c.outputStride);
    EXPECT_EQ(RemovesByOwnRules(c.type, c.subtype), c.removesByOwnRules);
}

// The settings reach the analyser through the setters.
TEST_P(SupportedProduct, AnalyserReceivesSettings) {
    testsupport::ScopedWorkDir dir;
    const ProductCase& c = GetParam();
    const ProductChoice choice = SelectProduct(c.type, c.subtype);
    auto analyser = CreateAnalyser(choice.analyser);
    // Has to stop the test here, as the analyser is dereferenced next.
    ASSERT_NE(analyser, nullptr);
    ApplySettings(*analyser, choice.settings);
    EXPECT_EQ(analyser->DspNum(), c.dspNum);
    EXPECT_EQ(analyser->ModeFlag(), c.modeFlag);
    EXPECT_EQ(analyser->StandaloneDsp(), c.standaloneDsp);
    EXPECT_EQ(analyser->ChannelBase(), c.channelBase);
    EXPECT_EQ(analyser->LinkMode(), c.linkMode);
    EXPECT_EQ(analyser->InputPhyStride(), c.inputStride);
    EXPECT_EQ(analyser->OutputPhyStride(), c.outputStride);
}

std::string CaseName(const ::testing::TestParamInfo<ProductCase>& info) {
    const int subtype = info.param.subtype;
    // Test names may hold only letters, digits and underscores, so a minus sign is spelled out:
    // type 22 with subtype -1 becomes type22_subtypeMinus1. Names must also be unique, so no pair
    // of type and subtype may appear twice in the table.
    return "type" + std::to_string(info.param.type) + "_subtype" + (subtype < 0 ? "Minus" : "") +
           std::to_string(subtype < 0 ? -subtype : subtype);
}

INSTANTIATE_TEST_SUITE_P(Table, SupportedProduct, ::testing::ValuesIn(kSupported), CaseName);

std::vector<int> UnsupportedTypes() {
    // The list takes both ends of int and the neighbours of supported types. 270 is 14 plus 256,
    // so a type cut to eight bits would pass for the supported 14.
    std::vector<int> types = {INT_MIN, -14, -1, 0, 1, 13, 15, 16, 17, 18, 25, 55, 56, 100, 114, 270, INT_MAX};
    // Fills the whole gap between the supported types 27 and 50.
    for (int type = 28; type <= 49; ++type) types.push_back(type);
    return types;
}

TEST(ProductTable, UnsupportedTypesHaveNoAnalyser) {
    for (int type : UnsupportedTypes()) {
        for (int subtype : {0, 1, 2}) {
            EXPECT_EQ(SelectProduct(type, subtype).analyser, AnalyserClass::None) << "type " << type;
            EXPECT_FALSE(RemovesByOwnRules(type, subtype)) << "type " << type;
        }
    }
    EXPECT_EQ(CreateAnalyser(AnalyserClass::None), nullptr);
}

// Type 50 lists subtypes 2 and 3; subtype 1, like 0 and every other, takes
// the type's else row: one DSP, modeFlag 0, standaloneDsp 0.
static_assert(FindProductRow(50, 1) == FindProductRow(50, 0));
static_assert(FindProductRow(50, 1)->subtypes.IsElse());
static_assert(FindProductRow(50, 1)->settings.dspNum == 1 && FindProductRow(50, 1)->settings.modeFlag == 0 &&
              FindProductRow(50, 1)->settings.standaloneDsp == 0);
static_assert(FindProductRow(50, 2) == FindProductRow(50, 3) && !FindProductRow(50, 2)->subtypes.IsElse());

TEST(ProductTable, Type50Subtype1TakesTheElseRow) {
    const ProductRow* row = FindProductRow(50, 1);
    ASSERT_NE(row, nullptr);
    EXPECT_TRUE(row->subtypes.IsElse());
    EXPECT_FALSE(IsOnlyRowOfType(*row));
    const ProductChoice choice = SelectProduct(50, 1);
    EXPECT_EQ(choice.analyser, AnalyserClass::Falun);
    EXPECT_EQ(choice.settings.dspNum, 1);
    EXPECT_EQ(choice.settings.modeFlag, 0);
    EXPECT_EQ(choice.settings.standaloneDsp, 0);
}

// Each row is what its type selects for the subtypes it covers: a listed
// subtype selects the row that lists it, any subtype not listed (far ones
// too) the type's else row.
TEST(ProductTable, EverySubtypeSelectsTheRowThatCoversIt) {
    for (const ProductRow& row : kProductRows) {
        for (size_t i = 0; i < row.subtypes.count; ++i)
            EXPECT_EQ(FindProductRow(row.type, row.subtypes.listed[i]), &row) << row.type;
        if (!row.subtypes.IsElse()) continue;
        for (int subtype : {INT_MIN, -1, 0, 1, 2, 3, 4, 255, 256, INT_MAX}) {
            const ProductRow* found = FindProductRow(row.type, subtype);
            ASSERT_NE(found, nullptr) << row.type << "/" << subtype;
            EXPECT_TRUE(found == &row || found->subtypes.Lists(subtype)) << row.type << "/" << subtype;
        }
    }
}

// Type 27 is type 52 with both strides at 4 and nothing else changed.
TEST(ProductTable, Type27DiffersFrom52OnlyInStrides) {
    // The settings are compared one by one, so a field added to them needs its own line below.
    ProductChoice t27 = SelectProduct(27, 0);
    const ProductChoice t52 = SelectProduct(52, 0);
    EXPECT_EQ(t27.analyser, t52.analyser);
    EXPECT_EQ(t27.settings.inputPhyStride, 4);
    EXPECT_EQ(t27.settings.outputPhyStride, 4);
    t27.settings.inputPhyStride = t52.settings.inputPhyStride;
    t27.settings.outputPhyStride = t52.settings.outputPhyStride;
    EXPECT_EQ(t27.settings.dspNum, t52.settings.dspNum);
    EXPECT_EQ(t27.settings.modeFlag, t52.settings.modeFlag);
    EXPECT_EQ(t27.settings.standaloneDsp, t52.settings.standaloneDsp);
    EXPECT_EQ(t27.settings.channelBase, t52.settings.channelBase);
    EXPECT_EQ(t27.settings.linkMode, t52.settings.linkMode);
}

template <typename T>
bool IsExactly(ITopo& analyser) {
    // typeid compares the object's actual class, so a class derived from T does not pass, as it
    // would with dynamic_cast.
    return typeid(analyser) == typeid(T);
}

TEST(ProductTable, CreatesTheClassOfEachAnalyser) {
    testsupport::ScopedWorkDir dir;
    struct Expected {
        AnalyserClass analyser;
        const char* name;
        // Holds one instance of IsExactly per row, which lets a plain table carry a type to
        // compare with.
        bool (*isExactly)(ITopo&);
    };
    const Expected expected[] = {
        {AC::Base, "ITopo", IsExactly<ITopo>},
        {AC::Brask, "ITopo_Brask", IsExactly<ITopo_Brask>},
        {AC::Dunmer, "ITopo_Dunmer", IsExactly<ITopo_Dunmer>},
        {AC::Corvel, "ITopo_Corvel", IsExactly<ITopo_Corvel>},
        {AC::Eskel, "ITopo_Eskel", IsExactly<ITopo_Eskel>},
        {AC::Falun, "ITopo_Falun", IsExactly<ITopo_Falun>},
        {AC::FalunGest, "ITopo_Falun_Gest", IsExactly<ITopo_Falun_Gest>},
        {AC::Halvern, "ITopoHalvern", IsExactly<ITopoHalvern>},
    };
    for (const Expected& e : expected) {
        auto analyser = CreateAnalyser(e.analyser);
        ASSERT_NE(analyser, nullptr) << e.name;
        EXPECT_TRUE(e.isExactly(*analyser)) << e.name;
        EXPECT_EQ(std::string(AnalyserClassName(e.analyser)), e.name);
    }
}

}  // namespace
