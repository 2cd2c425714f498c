// Records constructed on several threads at once: the process-wide registry
// of reflected members is filled by whichever objects come first.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "cJson/json/JsonReflect.h"
#include "cJson/reflect/ReflectAttrMap.h"

namespace {

// Constructed by no other test, so that its first objects are the ones that
// these threads make at the same time.
class Wide : public JsonReflect {
public:
    REFLECT_FIELD(int, a);
    REFLECT_FIELD(string, b);
    REFLECT_FIELD(int, c);
    REFLECT_FIELD(double, d);
    REFLECT_FIELD(int, e);
    REFLECT_FIELD(string, f);
    REFLECT_FIELD(int, g);
    REFLECT_FIELD(bool, h);
    REFLECT_FIELD(int, i);
    REFLECT_FIELD(string, j);
};

TEST(RegistryThreads, FirstObjectsOnManyThreadsRegisterEveryMember) {
    const std::vector<std::string> expected{"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"};
    constexpr int kThreads = 8;
    std::atomic<int> ready{0};
    std::vector<std::vector<std::string>> names(kThreads);
    std::vector<std::string> printed(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Start together, so that the constructions overlap.
            ++ready;
            while (ready.load() < kThreads) std::this_thread::yield();
            Wide record;
            for (const ReflectAttr& attr : attrMap().getAttrs(&record)) names[t].emplace_back(attr.name);
            record.j = "ten";
            printed[t] = record.toString();
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(names[t], expected) << "thread " << t;
        EXPECT_EQ(printed[t], printed[0]) << "thread " << t;
    }
    EXPECT_NE(printed[0].find("\"j\":\"ten\""), std::string::npos) << printed[0];
}

}  // namespace
