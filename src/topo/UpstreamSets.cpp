#include "topo/UpstreamSets.h"


namespace {
constexpr uint32_t kBitsPerWord = 64;
}

uint32_t UpstreamSets::Find(const std::string& id) const {
    auto found = numbers.find(id);
    return found == numbers.end() ? kNone : found->second;
}

uint32_t UpstreamSets::Intern(const std::string& id) {
    auto inserted = numbers.emplace(id, static_cast<uint32_t>(ids.size()));
    if (inserted.second) {
        ids.push_back(id);
        rows.emplace_back();
        hasSet.push_back(false);
    }
    return inserted.first->second;
}

size_t UpstreamSets::Propagate(const std::string& feeder, const std::string& target) {
    const uint32_t from = Intern(feeder);
    const uint32_t to = Intern(target);
    Row& row = rows[to];
    const size_t before = row.size();
    const size_t word = from / kBitsPerWord;
    if (row.size() <= word) row.resize(word + 1, 0);
    row[word] |= uint64_t{1} << (from % kBitsPerWord);
    size_t merged = 0;
    if (from != to) {
        // A module's own set needs no merging into itself.
        const Row& upstream = rows[from];
        if (row.size() < upstream.size()) row.resize(upstream.size(), 0);
        for (size_t i = 0; i < upstream.size(); ++i) row[i] |= upstream[i];
        merged = upstream.size();
    }
    words += row.size() - before;
    if (!hasSet[to]) {
        hasSet[to] = true;
        ++sets;
    }
    return merged;
}

bool UpstreamSets::Contains(const std::string& of, const std::string& id) const {
    const uint32_t set = Find(of);
    const uint32_t member = Find(id);
    if (set == kNone || member == kNone) return false;
    const Row& row = rows[set];
    const size_t word = member / kBitsPerWord;
    return word < row.size() && ((row[word] >> (member % kBitsPerWord)) & 1u) != 0;
}

bool UpstreamSets::HasSet(const std::string& id) const {
    const uint32_t set = Find(id);
    return set != kNone && hasSet[set];
}

std::vector<std::string> UpstreamSets::Of(const std::string& id) const {
    std::vector<std::string> members;
    const uint32_t set = Find(id);
    if (set == kNone) return members;
    const Row& row = rows[set];
    for (size_t word = 0; word < row.size(); ++word) {
        for (uint32_t bit = 0; bit < kBitsPerWord; ++bit) {
            if ((row[word] >> bit) & 1u) members.push_back(ids[word * kBitsPerWord + bit]);
        }
    }
    return members;
}

void UpstreamSets::Clear() {
    numbers.clear();
    ids.clear();
    rows.clear();
    hasSet.clear();
    sets = 0;
    words = 0;
}
