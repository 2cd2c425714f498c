#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "reference/IndexedIds.h"
#include "support/TopoBuilders.h"
#include "topo/ModuleIndex.h"
#include "topo/PlaceQueue.h"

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

// The table of numbers by id, grown from nothing and from a reserve that is
// too small: each id keeps the number it was first entered with, an id never
// entered (or differing in one letter, or empty) has none. The slot keeps an
// id's first eight bytes: ids that share them and differ after, or in length
// only, stay apart.
TEST(IdNumbers, KeepsTheFirstNumberOfEachIdAsItGrows) {
    std::vector<std::string> ids;
    for (int i = 0; i < 5000; ++i) ids.push_back("m" + std::to_string(i));
    ids.push_back("");
    for (const char* id :
         {"abcdefgh", "abcdefg", "abcdefghi", "abcdefghj", "abcdefgh_long_module_id_1", "abcdefgh_long_module_id_2", "abc"})
        ids.push_back(id);
    ids.push_back(std::string("abc\0efgh", 8));
    for (const size_t reserved : {size_t{0}, size_t{10}, ids.size()}) {
        SCOPED_TRACE(reserved);
        IdNumbers numbers;
        numbers.reserve(reserved);
        EXPECT_EQ(numbers.Find("m0"), IdNumbers::kNone);
        for (size_t i = 0; i < ids.size(); ++i) EXPECT_TRUE(numbers.Emplace(ids[i], static_cast<uint32_t>(i)));
        for (size_t i = 0; i < ids.size(); ++i) EXPECT_FALSE(numbers.Emplace(ids[i], 7));
        for (size_t i = 0; i < ids.size(); ++i) ASSERT_EQ(numbers.Find(ids[i]), i) << ids[i];
        for (const char* other : {"m5000", "M0", "m01", "x", "abcdefgi", "abcdefghk", "abcdefgh_long_module_id_3"})
            EXPECT_EQ(numbers.Find(other), IdNumbers::kNone) << other;
    }
}

// The slot keeps only a part of the hash: ids of one length whose parts
// agree are told apart by their bytes, in the slot's head and beyond it.
// Such pairs are searched among many ids of each kind.
TEST(IdNumbers, IdsWhoseHashPartsAgreeStayApart) {
    for (const std::string prefix : {"s", "abcdefgh_"}) {
        SCOPED_TRACE(prefix);
        std::unordered_map<uint64_t, std::string> seen;  // by length and hash part
        std::vector<std::pair<std::string, std::string>> pairs;
        for (int i = 0; i < 400000 && pairs.size() < 3; ++i) {
            const std::string id = prefix + std::to_string(i);
            const uint64_t key = (uint64_t{id.size()} << 32) | static_cast<uint32_t>(std::hash<std::string_view>{}(id));
            const auto entered = seen.emplace(key, id);
            if (!entered.second) pairs.emplace_back(entered.first->second, id);
        }
        ASSERT_FALSE(pairs.empty());
        for (const auto& [first, second] : pairs) {
            IdNumbers numbers;
            EXPECT_TRUE(numbers.Emplace(first, 1));
            EXPECT_EQ(numbers.Find(second), IdNumbers::kNone) << first << " " << second;
            EXPECT_TRUE(numbers.Emplace(second, 2));
            EXPECT_EQ(numbers.Find(first), 1u);
            EXPECT_EQ(numbers.Find(second), 2u);
        }
    }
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

// The lookups that read an index as it stands number nothing, before and
// after the map is numbered whole, and find what the numbering finds.
TEST(ModuleIndex, ConstFindNumbersNothing) {
    const ModuleMap modules = Numbered(300);
    ModuleIndex ids(modules);
    const ModuleIndex& reader = ids;
    for (int round = 0; round < 2; ++round) {
        if (round == 1) ids.NumberAll();
        const size_t numbered = ids.Size();
        for (int i = 0; i < 300; ++i) {
            const std::string id = "m" + std::to_string(i);
            EXPECT_EQ(reader.Find(id), modules.at(id).get()) << id;
            EXPECT_EQ(reader.Find("x" + id), nullptr) << id;
        }
        EXPECT_EQ(ids.Size(), numbered);
    }
}

// A module entered into the map after the index was made is found, however
// far the numbering had gone: not yet begun, the whole map numbered, or the
// id numbered already while it named no module.
TEST(ModuleIndex, FindsAModuleEnteredLater) {
    enum class Before { kNothing, kAll, kUnknownId };
    for (const Before before : {Before::kNothing, Before::kAll, Before::kUnknownId}) {
        ModuleMap modules = Numbered(10);
        ModuleIndex ids(modules);
        uint32_t unknown = ModuleIndex::kNone;
        if (before == Before::kAll) ids.NumberAll();
        if (before == Before::kUnknownId) unknown = ids.Number("late");
        auto late = std::make_shared<jModule>();
        late->id = "late";
        modules.emplace(late->id, late);
        ids.Entered(late->id);

        const int at = static_cast<int>(before);
        EXPECT_EQ(ids.Find("late"), late.get()) << at;
        EXPECT_EQ(static_cast<const ModuleIndex&>(ids).Find("late"), late.get()) << at;
        EXPECT_EQ(ids.Module(ids.Number("late")), late.get()) << at;
        if (unknown != ModuleIndex::kNone) {
            EXPECT_EQ(ids.Number("late"), unknown);
        }
        EXPECT_EQ(ids.Find("m3"), modules.at("m3").get()) << at;
    }
}

// The module that the walks found for an id numbered while it named none
// has its connections resolved anew once it is entered.
TEST(ModuleIndex, AnEnteredModuleGetsItsConnections) {
    ModuleMap modules = Numbered(2);
    ModuleIndex ids(modules);
    const uint32_t late = ids.Number("late");
    EXPECT_EQ(ids.Connections(late).size(), 0u);
    auto record = topobuilders::NewModule("late", 8);
    AppendConnection(AppendOutput(*record, 0), "m1", 0);
    modules.emplace(record->id, record);
    ids.Entered(record->id);
    ASSERT_EQ(ids.Connections(late).size(), 1u);
    EXPECT_EQ(ids.Id(ids.Connections(late).begin()->target), "m1");
}

// Records m0 m1 m0 m2 in list order: a repeated id names its first record.
void FillWithARepeat(JsonReflectList<jModule>& list) {
    for (const char* id : {"m0", "m1", "m0", "m2"}) {
        auto module = topobuilders::NewModule(id, 8);
        AppendInput(*module, 0);
        AppendOutput(*module, 0);
        list.getVec().push_back(module);
    }
}

// Over a list: every record in list order, the first record of each id
// found and numbered in list order, the repetitions named, positions known.
TEST(ModuleIndex, OverAListKeepsTheRecordsAndFindsTheFirstOfEachId) {
    JsonReflectList<jModule> list;
    FillWithARepeat(list);
    const auto& records = list.getVec();
    const ModuleIndex index(list);

    ASSERT_EQ(index.Modules().size(), 4u);
    for (size_t at = 0; at < records.size(); ++at) {
        EXPECT_EQ(index.Modules()[at], records[at].get());
        EXPECT_EQ(index.PositionOf(records[at].get()), at);
        EXPECT_EQ(index.IsFirstAt(at), at != 2) << at;
        EXPECT_EQ(index.IsFirst(records[at].get()), at != 2) << at;
    }
    EXPECT_EQ(index.Find("m0"), records[0].get());
    EXPECT_EQ(index.Find("m2"), records[3].get());
    EXPECT_EQ(index.Find("none"), nullptr);
    EXPECT_EQ(index.FirstPosition("m0"), 0u);
    EXPECT_EQ(index.FirstPosition("m2"), 3u);
    EXPECT_EQ(index.FirstPosition("none"), ModuleIndex::kNoPosition);
    EXPECT_EQ(index.RepeatedIds(), std::vector<std::string>{"m0"});
    EXPECT_EQ(index.Size(), 3u);
    EXPECT_EQ(index.Id(0), "m0");
    EXPECT_EQ(index.Id(2), "m2");
    EXPECT_EQ(index.Map(), nullptr);
    EXPECT_EQ(ModuleIndex(Numbered(3)).Modules().size(), 0u);
}

// The connections over a list, as the report reads them and as the walks
// resolve them, lead to the first record of an id; of records that repeat
// an id only the first is followed; a missing target or input is null.
TEST(ModuleIndex, ConnectionsOverAListReachTheFirstRecords) {
    JsonReflectList<jModule> list;
    FillWithARepeat(list);
    auto& records = list.getVec();
    AppendConnection(*records[0]->list_port_tx.getVec()[0], "m0", 0);  // first m0 into itself
    AppendConnection(*records[1]->list_port_tx.getVec()[0], "m0", 5);  // no input 5
    AppendConnection(*records[2]->list_port_tx.getVec()[0], "m2", 0);      // the repeat: not followed
    AppendConnection(*records[3]->list_port_tx.getVec()[0], "gone", 0);
    ModuleIndex index(list);

    std::vector<std::string> seen;
    ForEachConnection(index, [&](const PortConnection& link) {
        seen.push_back(link.source->id + ">" + link.next->m_id + (link.target ? "" : " no module") +
                       (link.input ? "" : " no input"));
        if (link.target) {
            EXPECT_EQ(link.target, index.Find(link.next->m_id));
        }
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"m0>m0", "m1>m0 no input", "m2>gone no module no input"}));

    const ModuleIndex::Span first = index.Connections(index.Number("m0"));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first.begin()->targetModule, records[0].get());
    EXPECT_EQ(first.begin()->input, records[0]->list_port_rx.getVec()[0].get());
    const ModuleIndex::Span last = index.Connections(index.Number("m2"));
    ASSERT_EQ(last.size(), 1u);
    EXPECT_EQ(last.begin()->target, ModuleIndex::kNone);
    // The walk numbered "gone", which still has no place in the list.
    EXPECT_EQ(index.FirstPosition("gone"), ModuleIndex::kNoPosition);
}

// The loop walk's queue over places (here the numbers themselves) makes the
// same moves as the numbered list: given lists with repeats (each stands
// until moved) and ids that name no module, walks long enough that the
// passed part of its array is dropped many times, with short and long lists
// (a move from the middle, a move of the front, of a number not in the list).
TEST(PlaceQueue, MovesAsTheNumberedList) {
    ModuleMap modules = ModulesNamed({"a", "b", "c", "d"});
    std::vector<std::string> pool = {"a", "b", "c", "d", "x", ""};
    for (int i = 0; i < 200; ++i) pool.push_back("n" + std::to_string(i));
    const std::vector<IdList> givenLists = {{}, {"a"}, {"a", "b", "a", "x", "a"}, {"d", "d", "", "c", "b", "x"}};
    std::mt19937 random(11);
    for (const IdList& given : givenLists) {
        for (const size_t ids : {size_t{3}, size_t{40}, pool.size()}) {
            SCOPED_TRACE(ids);
            ModuleIndex numbering(modules);
            NumberedList list(numbering, given);
            std::vector<uint32_t> givenNumbers;
            for (const auto& id : given) givenNumbers.push_back(numbering.Number(id));
            PlaceQueue queue;
            queue.Start(givenNumbers);
            uint32_t front = 0;
            for (int step = 0; step < 300000; ++step) {
                ASSERT_EQ(!queue.Front(front), list.Empty());
                if (!list.Empty()) {
                    ASSERT_EQ(front, list.Front()) << "step " << step;
                }
                if (random() % 2 == 0 && !list.Empty()) {
                    list.PopFront();
                    queue.PopFront();
                } else {
                    const uint32_t number = numbering.Number(pool[random() % ids]);
                    list.MoveToBack(number);
                    queue.MoveToBack(number);
                }
            }
            while (!list.Empty()) {
                ASSERT_TRUE(queue.Front(front));
                ASSERT_EQ(front, list.Front());
                list.PopFront();
                queue.PopFront();
            }
            EXPECT_FALSE(queue.Front(front));
        }
    }
}

}  // namespace
