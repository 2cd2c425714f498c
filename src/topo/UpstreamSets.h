// For each module that the loop detection has reached, the set of modules
// upstream of it.
//
// Along a chain of n modules the sets hold n(n-1)/2 ids in all, so they are
// kept as bit rows over small module numbers (handed out in the order the
// modules are first met) rather than as sets of id texts: a row grows only as
// far as its highest bit, and a row is merged into another word by word.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

class UpstreamSets {
public:
    // Adds `feeder` and every module upstream of it to the set of `target`.
    // Returns the number of words merged, a measure of the work done.
    size_t Propagate(const std::string& feeder, const std::string& target);
    // Whether `id` is in the set of `of`.
    bool Contains(const std::string& of, const std::string& id) const;
    // Whether anything has been propagated to `id`.
    bool HasSet(const std::string& id) const;
    // The ids in the set of `id`, in the order the modules were first met.
    std::vector<std::string> Of(const std::string& id) const;
    bool empty() const { return sets == 0; }
    // Words held by all sets together, a measure of the memory they take.
    size_t Words() const { return words; }
    void Clear();

private:
    using Row = std::vector<uint64_t>;
    static constexpr uint32_t kNone = UINT32_MAX;

    uint32_t Find(const std::string& id) const;
    uint32_t Intern(const std::string& id);

    std::unordered_map<std::string, uint32_t> numbers;
    std::vector<std::string> ids;  // by number
    std::vector<Row> rows;         // by number
    std::vector<bool> hasSet;      // by number
    size_t sets = 0;
    size_t words = 0;
};
