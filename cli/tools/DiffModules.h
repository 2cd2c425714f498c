// The part of `mervane diff` that documents and images share: a module seen
// as the fields and ports that both kinds carry, matched by key from side to
// side, and compared field by field.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "tools/Diff.h"

namespace cli::tools {

struct PortView {
    int64_t bid = 0;
    bool physical = false;  // the port carries a physical side: phy_id and int_type
    int64_t phyId = 0;
    int64_t intType = 0;
};

// One connection of an output: the target module and its input index.
struct Target {
    std::string module;
    int64_t input = 0;
    bool operator<(const Target& other) const {
        return module != other.module ? module < other.module : input < other.input;
    }
};

struct ModuleView {
    DiffValue key;   // what matches it on the other side: the id, or an image record's fields
    DiffValue name;  // what the changes call it, when not the key: an image record's number
    bool linkDummy = false;
    int64_t dsp = 0;
    // The other fields in the order they are compared, by their names.
    std::vector<std::pair<const char*, int64_t>> fields;
    std::vector<PortView> inputs;
    std::vector<PortView> outputs;
    bool hasConnections = false;              // documents only
    std::vector<std::vector<Target>> targets;  // per output
};

inline DiffSubject SubjectOf(DiffSubject::Kind kind) {
    DiffSubject subject;
    subject.kind = kind;
    return subject;
}

// How modules that no key matches are taken: as added and removed, or,
// where they lie between the same two modules that kept their order, paired
// in turn and compared (an image record whose fields changed).
enum class Unmatched { kAddedAndRemoved, kPairedInPlace };

// Appends the changes of the modules: those of B in B's order (a module new
// in B as added), then the modules only A has, in A's order. A module's n-th
// key on one side matches the n-th of the same key on the other. A place in
// the order is reported only for the fewest modules whose moves turn A's
// order of the shared modules into B's. Each change gets its meaning.
void CompareModules(const std::vector<ModuleView>& a, const std::vector<ModuleView>& b, std::vector<Change>& changes,
                    Unmatched unmatched = Unmatched::kAddedAndRemoved);

// Pairs equal entries of two lists, the n-th of a value in A with the n-th
// of it in B, and marks which entries found a pair.
template <typename Entry>
void PairEqual(const std::vector<Entry>& a, const std::vector<Entry>& b, std::vector<bool>& pairedA,
               std::vector<bool>& pairedB) {
    std::map<Entry, std::vector<size_t>> positionsInB;
    for (size_t j = 0; j < b.size(); ++j) positionsInB[b[j]].push_back(j);
    std::map<Entry, size_t> used;
    pairedA.assign(a.size(), false);
    pairedB.assign(b.size(), false);
    for (size_t i = 0; i < a.size(); ++i) {
        const auto found = positionsInB.find(a[i]);
        if (found == positionsInB.end()) continue;
        size_t& next = used[a[i]];
        if (next == found->second.size()) continue;
        pairedB[found->second[next++]] = true;
        pairedA[i] = true;
    }
}

// Appends a change of `field` when the two values differ.
void CompareValue(const DiffSubject& subject, const std::string& field, const DiffValue& before,
                  const DiffValue& after, std::vector<Change>& changes);

}  // namespace cli::tools
