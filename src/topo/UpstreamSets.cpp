#include "topo/UpstreamSets.h"

namespace {
constexpr uint32_t kBitsPerWord = 64;
}

void UpstreamSets::SetGraph(const std::vector<const jModule*>& nodes, const Adjacency& graph) {
    Clear();
    graphSet = true;
    const std::vector<uint32_t> component = StrongComponents(graph);
    std::vector<uint32_t> members;  // by component: members numbered so far
    places.reserve(nodes.size());
    for (size_t v = 0; v < nodes.size(); ++v) {
        const uint32_t c = component[v];
        if (members.size() <= c) members.resize(c + 1, 0);
        places.emplace(nodes[v], Place{c, members[c]++, kNoRow});
    }
}

const UpstreamSets::Place* UpstreamSets::Find(const jModule& module) const {
    auto found = places.find(&module);
    return found == places.end() ? nullptr : &found->second;
}

void UpstreamSets::Propagate(const jModule& feeder, const jModule& target) {
    const Place* from = Find(feeder);
    auto to = places.find(&target);
    if (!from || to == places.end() || from->component != to->second.component) return;
    Place& place = to->second;
    if (place.row == kNoRow) {
        place.row = static_cast<uint32_t>(rows.size());
        rows.emplace_back();
    }
    Row& row = rows[place.row];
    const size_t before = row.size();
    const size_t word = from->member / kBitsPerWord;
    if (row.size() <= word) row.resize(word + 1, 0);
    row[word] |= uint64_t{1} << (from->member % kBitsPerWord);
    if (from != &place && from->row != kNoRow) {
        const Row& upstream = rows[from->row];
        if (row.size() < upstream.size()) row.resize(upstream.size(), 0);
        for (size_t i = 0; i < upstream.size(); ++i) row[i] |= upstream[i];
    }
    words += row.size() - before;
}

bool UpstreamSets::Contains(const jModule& of, const jModule& member) const {
    const Place* set = Find(of);
    const Place* id = Find(member);
    if (!set || !id || set->component != id->component || set->row == kNoRow) return false;
    const Row& row = rows[set->row];
    const size_t word = id->member / kBitsPerWord;
    return word < row.size() && ((row[word] >> (id->member % kBitsPerWord)) & 1u) != 0;
}

void UpstreamSets::Clear() {
    places.clear();
    rows.clear();
    words = 0;
    graphSet = false;
}
