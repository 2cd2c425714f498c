/*
 * Compares two lists of modules and appends what differs as changes. CompareModules first has
 * Match pair the modules by key and occurrence, which also marks the pairs that lost their order.
 * It then walks B, comparing each pair field by field, port by port and connection by connection,
 * or reporting a module as added, and ends with the modules left over in A. Single values go
 * through CompareValue, which drops equal ones, and things present on one side alone go through
 * Whole. The lists in Matching run in parallel, so they must be filled and read in the same order.
 */
#include "tools/DiffModules.h"

#include <algorithm>
#include <map>

namespace cli::tools {

namespace {

struct MatchedModule {
    size_t a = 0;  // position in A
    size_t b = 0;  // position in B
    // Counts from 1 among the modules of the same key, so a change can tell repeated keys apart.
    size_t occurrence = 1;
};

struct Matching {
    std::vector<MatchedModule> matched;  // in B's order
    std::vector<size_t> addedB;          // positions in B of modules A lacks, with their occurrence
    // Runs parallel to addedB: entry k is the occurrence of the module at addedB[k].
    std::vector<size_t> addedOccurrence;
    std::vector<size_t> removedA;  // positions in A of modules B lacks, in A's order
    std::vector<size_t> removedOccurrence;
    std::vector<bool> moved;  // per matched module: outside the longest run that keeps its order
};

// The prefix keeps text and number keys apart in one map: the text 5 becomes "t5" and the number 5
// becomes "n5".
std::string KeyOf(const DiffValue& key) {
    return key.kind == DiffValue::Kind::kText ? "t" + key.text : "n" + std::to_string(key.number);
}

// Marks every matched module outside one longest increasing run of A
// positions (taken in B's order): those modules kept their order, the others
// moved. O(n log n), as documents run to many thousand modules.
std::vector<bool> OutsideLongestRun(const std::vector<MatchedModule>& matched) {
    std::vector<size_t> tails;  // tails[k]: index into matched of the run of length k + 1 with the lowest end
    // The module before each one in its best run; -1 marks the start of a run.
    std::vector<long> previous(matched.size(), -1);
    for (size_t i = 0; i < matched.size(); ++i) {
        // The A positions behind tails rise, which the binary search needs. Take A positions 0, 2,
        // 1, 3: after two steps tails is [0, 1]; position 1 replaces the end 2, giving [0, 2];
        // position 3 is appended, giving [0, 2, 3]. The run is 0, 1, 3, so the module from
        // position 2 alone has moved.
        const auto place = std::lower_bound(tails.begin(), tails.end(), matched[i].a,
                                            [&](size_t tail, size_t a) { return matched[tail].a < a; });
        // Read before the push_back below, which may reallocate tails and make place invalid.
        if (place != tails.begin()) previous[i] = static_cast<long>(*(place - 1));
        if (place == tails.end()) {
            tails.push_back(i);
        } else {
            *place = i;
        }
    }
    std::vector<bool> moved(matched.size(), true);
    // Follows the links back from the end of the longest run. With nothing matched, i starts at -1
    // and the loop does not run.
    for (long i = tails.empty() ? -1 : static_cast<long>(tails.back()); i >= 0; i = previous[static_cast<size_t>(i)])
        moved[static_cast<size_t>(i)] = false;
    return moved;
}

// Pairs the n-th module of a key in A with the n-th of that key in B, so repeated keys neither
// collide nor share a partner.
Matching Match(const std::vector<ModuleView>& a, const std::vector<ModuleView>& b) {
    std::map<std::string, std::vector<size_t>> positionsInA;
    // Positions are added in rising order, so entry n - 1 of a list is the n-th occurrence in A.
    for (size_t i = 0; i < a.size(); ++i) positionsInA[KeyOf(a[i].key)].push_back(i);
    std::map<std::string, size_t> seenInB;
    std::vector<bool> matchedA(a.size(), false);
    Matching matching;
    for (size_t j = 0; j < b.size(); ++j) {
        const std::string key = KeyOf(b[j].key);
        const size_t occurrence = ++seenInB[key];
        const auto found = positionsInA.find(key);
        // If A has a key at positions 1 and 4 and B has it three times, the first two in B pair
        // with 1 and 4, and the third is added with occurrence 3.
        if (found != positionsInA.end() && occurrence <= found->second.size()) {
            const size_t i = found->second[occurrence - 1];
            matchedA[i] = true;
            matching.matched.push_back({i, j, occurrence});
        } else {
            matching.addedB.push_back(j);
            matching.addedOccurrence.push_back(occurrence);
        }
    }
    // Matched modules are counted too, so a removed one carries its true occurrence in A: with
    // three in A and one in B, occurrences 2 and 3 are removed.
    std::map<std::string, size_t> seenInA;
    for (size_t i = 0; i < a.size(); ++i) {
        const size_t occurrence = ++seenInA[KeyOf(a[i].key)];
        if (matchedA[i]) continue;
        matching.removedA.push_back(i);
        matching.removedOccurrence.push_back(occurrence);
    }
    // Needs the finished list, as its flags are indexed like matched.
    matching.moved = OutsideLongestRun(matching.matched);
    return matching;
}

DiffSubject ModuleSubject(const ModuleView& module, size_t occurrence) {
    DiffSubject subject;
    subject.kind = DiffSubject::Kind::kModule;
    subject.module = module.key;
    subject.occurrence = occurrence;
    return subject;
}

// Records something added or removed as a unit: kind tells which, and before and after keep their
// defaults.
void Whole(const DiffSubject& subject, const std::string& field, ChangeKind kind, std::vector<Change>& changes) {
    Change change;
    change.subject = subject;
    change.field = field;
    change.kind = kind;
    changes.push_back(std::move(change));
}

void ComparePorts(const DiffSubject& subject, const char* side, const std::vector<PortView>& a,
                  const std::vector<PortView>& b, std::vector<Change>& changes) {
    // A port without a physical side gives an empty value, so gaining one shows as a change even
    // when the new number is 0.
    const auto physical = [](const PortView& port, int64_t value) {
        return port.physical ? DiffValue::Number(value) : DiffValue{};
    };
    for (size_t port = 0; port < std::max(a.size(), b.size()); ++port) {
        const std::string name = std::string(side) + " " + std::to_string(port);
        // Ports are paired by position. With 2 inputs in A and 3 in B, "input 2" is reported once
        // as added, and its bid and physical values are not compared.
        if (port >= a.size() || port >= b.size()) {
            Whole(subject, name, port < b.size() ? ChangeKind::kAdded : ChangeKind::kRemoved, changes);
            continue;
        }
        CompareValue(subject, name + " bid", DiffValue::Number(a[port].bid), DiffValue::Number(b[port].bid), changes);
        CompareValue(subject, name + " phy_id", physical(a[port], a[port].phyId), physical(b[port], b[port].phyId),
                     changes);
        CompareValue(subject, name + " int_type", physical(a[port], a[port].intType),
                     physical(b[port], b[port].intType), changes);
    }
}

std::string ConnectionName(size_t output, const Target& target) {
    return "connection output " + std::to_string(output) + " to " + target.module + " input " +
           std::to_string(target.input);
}

// Per output: the connections only A has, in A's order, then those only B
// has, in B's order; a connection given twice counts twice.
void CompareConnections(const DiffSubject& subject, const ModuleView& a, const ModuleView& b,
                        std::vector<Change>& changes) {
    // Stands in for an output that one side lacks, so all its connections count as added or
    // removed. It lives outside the loop because before and after are references to it.
    const std::vector<Target> none;
    for (size_t output = 0; output < std::max(a.targets.size(), b.targets.size()); ++output) {
        const std::vector<Target>& before = output < a.targets.size() ? a.targets[output] : none;
        const std::vector<Target>& after = output < b.targets.size() ? b.targets[output] : none;
        std::vector<bool> kept;
        std::vector<bool> pairedB;
        PairEqual(before, after, kept, pairedB);
        for (size_t i = 0; i < before.size(); ++i)
            if (!kept[i]) Whole(subject, ConnectionName(output, before[i]), ChangeKind::kRemoved, changes);
        for (size_t j = 0; j < after.size(); ++j)
            if (!pairedB[j]) Whole(subject, ConnectionName(output, after[j]), ChangeKind::kAdded, changes);
    }
}

void CompareModule(const ModuleView& a, const ModuleView& b, const MatchedModule& matched, bool moved,
                   std::vector<Change>& changes) {
    const DiffSubject subject = ModuleSubject(b, matched.occurrence);
    CompareValue(subject, "dsp", DiffValue::Number(a.dsp), DiffValue::Number(b.dsp), changes);
    // Position is reported for moved modules alone. Otherwise one module inserted at the front
    // would make every later one differ.
    if (moved)
        CompareValue(subject, "position", DiffValue::Number(static_cast<int64_t>(matched.a)),
                     DiffValue::Number(static_cast<int64_t>(matched.b)), changes);
    for (size_t i = 0; i < b.fields.size() && i < a.fields.size(); ++i)
        CompareValue(subject, b.fields[i].first, DiffValue::Number(a.fields[i].second),
                     DiffValue::Number(b.fields[i].second), changes);
    ComparePorts(subject, "input", a.inputs, b.inputs, changes);
    ComparePorts(subject, "output", a.outputs, b.outputs, changes);
    if (a.hasConnections || b.hasConnections) CompareConnections(subject, a, b, changes);
}

}  // namespace

void CompareValue(const DiffSubject& subject, const std::string& field, const DiffValue& before,
                  const DiffValue& after, std::vector<Change>& changes) {
    // Equal values leave no trace, so callers can compare everything without testing first.
    if (before == after) return;
    Change change;
    change.subject = subject;
    change.field = field;
    change.before = before;
    change.after = after;
    changes.push_back(std::move(change));
}

void CompareModules(const std::vector<ModuleView>& a, const std::vector<ModuleView>& b,
                    std::vector<Change>& changes) {
    const Matching matching = Match(a, b);
    // Walk B in order; a module is either matched or added.
    size_t nextMatched = 0;
    // Both cursors advance in step with j, since Match filled its lists while walking B in the
    // same order.
    size_t nextAdded = 0;
    for (size_t j = 0; j < b.size(); ++j) {
        if (nextMatched < matching.matched.size() && matching.matched[nextMatched].b == j) {
            const MatchedModule& matched = matching.matched[nextMatched];
            CompareModule(a[matched.a], b[j], matched, matching.moved[nextMatched], changes);
            ++nextMatched;
        } else {
            // An empty field name says that the change concerns the module itself and not one of
            // its values.
            Whole(ModuleSubject(b[j], matching.addedOccurrence[nextAdded++]), "", ChangeKind::kAdded, changes);
        }
    }
    for (size_t k = 0; k < matching.removedA.size(); ++k)
        Whole(ModuleSubject(a[matching.removedA[k]], matching.removedOccurrence[k]), "", ChangeKind::kRemoved,
              changes);
}

}  // namespace cli::tools
