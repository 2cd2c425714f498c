#include <gtest/gtest.h>

#include <random>
#include <string>

#include "reference/IndexedIds.h"
#include "topo/ModuleIndex.h"

namespace {

ModuleMap ModulesNamed(std::initializer_list<const char*> ids) {
    ModuleMap modules;
    for (const char* id : ids) {
        auto module = std::make_shared<jModule>();
        module->id = id;
        modules.emplace(id, module);
    }
    return modules;
}

// The numbered list makes the same moves as the id list indexed by id,
// given lists with repeats and ids that name no module included.
TEST(NumberedList, MovesAsTheIndexedIdList) {
    const ModuleMap modules = ModulesNamed({"a", "b", "c", "d"});
    const std::vector<std::string> pool = {"a", "b", "c", "d", "x", ""};
    const std::vector<IdList> givenLists = {{}, {"a"}, {"a", "b", "a", "x", "a"}, {"d", "d", "", "c", "b", "x"}};
    std::mt19937 random(7);
    for (const IdList& given : givenLists) {
        for (int run = 0; run < 50; ++run) {
            IdList expected = given;
            IndexedIds reference(expected);
            ModuleIndex ids(modules);
            NumberedList list(ids, given);
            for (int step = 0; step < 40; ++step) {
                const std::string& id = pool[random() % pool.size()];
                switch (random() % 3) {
                    case 0:
                        if (!reference.Empty()) {
                            ASSERT_EQ(ids.Id(list.Front()), reference.Front());
                            reference.PopFront();
                            list.PopFront();
                        }
                        break;
                    case 1:
                        reference.RemoveAll(id);
                        list.RemoveAll(ids.Number(id));
                        break;
                    default:
                        reference.MoveToBack(id);
                        list.MoveToBack(ids.Number(id));
                        break;
                }
                ASSERT_EQ(list.Size(), expected.size());
            }
            IdList written;
            list.WriteTo(written);
            EXPECT_EQ(written, expected);
        }
    }
}

// Modules m0 .. m(count-1).
ModuleMap Numbered(int count) {
    ModuleMap modules;
    for (int i = 0; i < count; ++i) {
        auto module = std::make_shared<jModule>();
        module->id = "m" + std::to_string(i);
        modules.emplace(module->id, module);
    }
    return modules;
}

// Ids keep one number each, whether the walk looked them up one by one or
// numbered the whole map; only ids of the map name a module.
TEST(ModuleIndex, NumbersIdsOnceAndKnowsTheirModules) {
    const ModuleMap modules = Numbered(300);
    ModuleIndex ids(modules);
    std::vector<uint32_t> numbers;
    for (int i = 0; i < 300; i += 2) numbers.push_back(ids.Number("m" + std::to_string(i)));
    const uint32_t unknown = ids.Number("none");
    for (int i = 0; i < 300; i += 2) {
        const std::string id = "m" + std::to_string(i);
        EXPECT_EQ(ids.Number(id), numbers[static_cast<size_t>(i / 2)]);
        EXPECT_EQ(ids.Module(ids.Number(id)), modules.at(id).get());
        EXPECT_EQ(ids.Id(ids.Number(id)), id);
    }
    for (int i = 1; i < 300; i += 2) EXPECT_EQ(ids.Module(ids.Number("m" + std::to_string(i))), modules.at("m" + std::to_string(i)).get());
    EXPECT_EQ(ids.Number("none"), unknown);
    EXPECT_EQ(ids.Module(unknown), nullptr);
    EXPECT_EQ(ids.Size(), 301u);
}

// A step that only looks modules up finds the same modules, before and after
// the whole map is numbered, and numbers no id that names none.
TEST(ModuleIndex, FindsModulesWithoutNumberingUnknownIds) {
    const ModuleMap modules = Numbered(300);
    ModuleIndex ids(modules);
    for (int round = 0; round < 2; ++round) {  // the searches of the first round number the map
        for (int i = 0; i < 300; ++i) {
            const std::string id = "m" + std::to_string(i);
            EXPECT_EQ(ids.Find(id), modules.at(id).get()) << id;
            EXPECT_EQ(ids.Find("x" + id), nullptr) << id;
        }
    }
    EXPECT_EQ(ids.Size(), 300u);
}

}  // namespace
