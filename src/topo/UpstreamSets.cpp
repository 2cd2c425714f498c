/*
 * Keeps, for the loop test, which members of its own component lie upstream of each module.
 * SetGraph must come first, since it gives each module its component and member number; Propagate
 * then merges a feeder's bits into its target, and Contains reads one bit. Modules without a place
 * are ignored by both.
 */
#include "topo/UpstreamSets.h"

namespace {
constexpr uint32_t kBitsPerWord = 64;
}

void UpstreamSets::SetGraph(const std::vector<const jModule*>& nodes, const Adjacency& graph) {
    Clear();
    graphSet = true;
    const std::vector<uint32_t> component = StrongComponents(graph);
    std::vector<uint32_t> members;  // by component: members numbered so far
    handles.reserve(nodes.size());
    places.reserve(nodes.size());
    for (size_t v = 0; v < nodes.size(); ++v) {
        const uint32_t c = component[v];
        if (members.size() <= c) members.resize(c + 1, 0);
        const uint32_t member = members[c]++;
        // A module listed twice keeps its first place; the number drawn for the repeat stays
        // unused.
        if (handles.emplace(nodes[v], static_cast<Handle>(places.size())).second)
            places.push_back(Place{c, member, kNoRow});
    }
}

UpstreamSets::Handle UpstreamSets::Locate(const jModule& module) const {
    auto found = handles.find(&module);
    return found == handles.end() ? kNoPlace : found->second;
}

void UpstreamSets::Propagate(Handle feeder, Handle target) {
    if (feeder == kNoPlace || target == kNoPlace) return;
    const Place* from = &places[feeder];
    Place& place = places[target];
    if (from->component != place.component) return;
    // The row is created before any reference into rows is taken, since growing rows may move them
    // all.
    if (place.row == kNoRow) {
        place.row = static_cast<uint32_t>(rows.size());
        rows.emplace_back();
    }
    Row& row = rows[place.row];
    const size_t before = row.size();
    const size_t word = from->member / kBitsPerWord;
    if (row.size() <= word) row.resize(word + 1, 0);
    // Member 70 sets bit 6 of word 1.
    row[word] |= uint64_t{1} << (from->member % kBitsPerWord);
    if (from != &place && from->row != kNoRow) {
        const Row& upstream = rows[from->row];
        if (row.size() < upstream.size()) row.resize(upstream.size(), 0);
        for (size_t i = 0; i < upstream.size(); ++i) row[i] |= upstream[i];
    }
    // Rows never shrink here, so the difference is the growth alone and cannot wrap.
    words += row.size() - before;
}

bool UpstreamSets::Contains(Handle of, Handle member) const {
    if (of == kNoPlace || member == kNoPlace) return false;
    const Place* set = &places[of];
    const Place* id = &places[member];
    if (set->component != id->component || set->row == kNoRow) return false;
    const Row& row = rows[set->row];
    const size_t word = id->member / kBitsPerWord;
    // A row reaches only as far as its highest merged word; a member beyond it was never added.
    return word < row.size() && ((row[word] >> (id->member % kBitsPerWord)) & 1u) != 0;
}

void UpstreamSets::Clear() {
    handles.clear();
    places.clear();
    rows.clear();
    words = 0;
    graphSet = false;
}
