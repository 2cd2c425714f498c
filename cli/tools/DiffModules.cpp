/*
 * Turns two lists of module views into changes, appended to the caller's list. Match pairs the
 * modules by key, MarkMoved finds which of them kept their order, and PairInPlace can then pair
 * leftovers that lie between the same unmoved modules. CompareModules walks B with the result,
 * writing the differences of matched modules and the additions, and puts A's removed modules last.
 * Module changes are appended first and classified afterwards by field name, so the names built
 * here and the tests in MeaningOf have to agree.
 */
#include "tools/DiffModules.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>

namespace cli::tools {

namespace {

struct MatchedModule {
    size_t a = 0;  // position in A
    size_t b = 0;  // position in B
    bool moved = false;  // outside the longest run that keeps its order
};

// Each position of B is in either `matched` or `addedB`, and each position of A in either
// `matched` or `removedA`. CompareModules relies on this to report no module twice and to miss
// none.
struct Matching {
    std::vector<MatchedModule> matched;  // in B's order
    std::vector<size_t> addedB;          // positions in B of modules A lacks, in B's order
    std::vector<size_t> removedA;        // positions in A of modules B lacks, in A's order
};

// The prefix keeps a text and a number apart: the id "12" becomes "t12", the number 12 becomes
// "n12".
std::string KeyOf(const DiffValue& key) {
    return key.kind == DiffValue::Kind::kText ? "t" + key.text : "n" + std::to_string(key.number);
}

// The key is what modules are matched by, the name what they are reported under; the two differ
// only where a view sets a name.
const DiffValue& NameOf(const ModuleView& module) {
    return module.name.kind == DiffValue::Kind::kNone ? module.key : module.name;
}

// Per module of one side: the n-th module of its name it is (1 for the first).
std::vector<size_t> Occurrences(const std::vector<ModuleView>& modules) {
    std::map<std::string, size_t> seen;
    std::vector<size_t> occurrences;
    // A new map entry starts at 0, so the first module of a name gets 1: names x, y, x give 1, 1,
    // 2.
    for (const ModuleView& module : modules) occurrences.push_back(++seen[KeyOf(NameOf(module))]);
    return occurrences;
}

// Marks every matched module outside one longest increasing run of A
// positions (taken in B's order): those modules kept their order, the others
// moved. O(n log n), as documents run to many thousand modules.
void MarkMoved(std::vector<MatchedModule>& matched) {
    // For A positions 2, 0, 1, 3 in B's order, the 0 replaces the 2 as the lowest end of a run of
    // length 1, then 1 and 3 extend it. The longest run is 0, 1, 3, and only the module from
    // position 2 counts as moved.
    std::vector<size_t> tails;  // tails[k]: index into matched of the run of length k + 1 with the lowest end
    std::vector<long> previous(matched.size(), -1);
    for (size_t i = 0; i < matched.size(); ++i) {
        // The binary search works because the A positions behind `tails` increase strictly; no two
        // matched modules share a position in A.
        const auto place = std::lower_bound(tails.begin(), tails.end(), matched[i].a,
                                            [&](size_t tail, size_t a) { return matched[tail].a < a; });
        // Links to the end of the run that is one shorter; -1 marks the start of a run and ends
        // the walk below.
        if (place != tails.begin()) previous[i] = static_cast<long>(*(place - 1));
        if (place == tails.end()) {
            tails.push_back(i);
        } else {
            *place = i;
        }
    }
    for (MatchedModule& module : matched) module.moved = true;
    // Walks the longest run backwards through the links and clears its marks. With nothing matched
    // it starts at -1 and does nothing.
    for (long i = tails.empty() ? -1 : static_cast<long>(tails.back()); i >= 0; i = previous[static_cast<size_t>(i)])
        matched[static_cast<size_t>(i)].moved = false;
}

// Pairs the n-th module of a key in B with the n-th of that key in A. If a key occurs three times
// in A and twice in B, the third one of A ends up in `removedA`.
Matching Match(const std::vector<ModuleView>& a, const std::vector<ModuleView>& b) {
    std::map<std::string, std::vector<size_t>> positionsInA;
    for (size_t i = 0; i < a.size(); ++i) positionsInA[KeyOf(a[i].key)].push_back(i);
    std::map<std::string, size_t> seenInB;
    std::vector<bool> matchedA(a.size(), false);
    Matching matching;
    for (size_t j = 0; j < b.size(); ++j) {
        const std::string key = KeyOf(b[j].key);
        const size_t occurrence = ++seenInB[key];
        const auto found = positionsInA.find(key);
        if (found != positionsInA.end() && occurrence <= found->second.size()) {
            const size_t i = found->second[occurrence - 1];
            matchedA[i] = true;
            matching.matched.push_back({i, j});
        } else {
            matching.addedB.push_back(j);
        }
    }
    for (size_t i = 0; i < a.size(); ++i)
        if (!matchedA[i]) matching.removedA.push_back(i);
    // Has to run before PairInPlace, which takes the unmoved modules as its fixed points.
    MarkMoved(matching.matched);
    return matching;
}

// The gap of a position: how many of the sorted anchor positions lie before it.
size_t GapOf(const std::vector<size_t>& anchors, size_t position) {
    // With anchors 2 and 5, position 1 is in gap 0, position 3 in gap 1 and position 7 in gap 2.
    return static_cast<size_t>(std::lower_bound(anchors.begin(), anchors.end(), position) - anchors.begin());
}

// Pairs, in turn, the modules only A has and those only B has that lie
// between the same two modules of the longest run, as diff(1) pairs the
// lines of a changed block.
void PairInPlace(Matching& matching) {
    // Entry k of both lists is the same module, so an equal gap number means the same stretch in A
    // and B. Both are sorted, as GapOf needs, because moved modules are left out and `matched` is
    // in B's order.
    std::vector<size_t> anchorsA;
    std::vector<size_t> anchorsB;
    for (const MatchedModule& module : matching.matched) {
        if (module.moved) continue;
        anchorsA.push_back(module.a);
        anchorsB.push_back(module.b);
    }
    std::map<size_t, std::vector<size_t>> removedByGap;
    for (size_t i : matching.removedA) removedByGap[GapOf(anchorsA, i)].push_back(i);
    std::map<size_t, size_t> pairedInGap;
    std::vector<size_t> added;
    std::set<size_t> pairedA;
    for (size_t j : matching.addedB) {
        const size_t gap = GapOf(anchorsB, j);
        // A gap without removed modules gets an empty list here, so its added modules stay added.
        const std::vector<size_t>& candidates = removedByGap[gap];
        size_t& next = pairedInGap[gap];
        if (next < candidates.size()) {
            pairedA.insert(candidates[next]);
            // `moved` stays false, so no position change is reported for such a pair. If A is P,
            // X, Q and B is P, Y, Z, Q, with P and Q matched, X is paired with Y and Z remains
            // added.
            matching.matched.push_back({candidates[next++], j});
        } else {
            added.push_back(j);
        }
    }
    matching.addedB = std::move(added);
    std::vector<size_t> removed;
    for (size_t i : matching.removedA)
        if (!pairedA.count(i)) removed.push_back(i);
    matching.removedA = std::move(removed);
    // The new pairs were appended at the end. CompareModules advances through `matched` with a
    // single index, so without B's order it would pass over pairs and report their modules as
    // added.
    std::sort(matching.matched.begin(), matching.matched.end(),
              [](const MatchedModule& x, const MatchedModule& y) { return x.b < y.b; });
}

// The meaning of a change of a module, by its field.
ChangeClass MeaningOf(const Change& change, bool linkDummy) {
    const std::string& field = change.field;
    const auto endsWith = [&](const char* end) {
        const size_t length = std::char_traits<char>::length(end);
        return field.size() >= length && field.compare(field.size() - length, length, end) == 0;
    };
    // Tested first, so whatever happens to a link dummy, even its arrival or a change of DSP, gets
    // this one meaning.
    if (linkDummy) return ChangeClass::kLinkDummy;
    // Only WholeModule leaves the field empty, and it passes either kAdded or kRemoved.
    if (field.empty()) return change.kind == ChangeKind::kAdded ? ChangeClass::kModuleAdded : ChangeClass::kModuleRemoved;
    if (field == "dsp") return ChangeClass::kMove;
    if (field == "position") return ChangeClass::kOrder;
    if (field == "nid" || field == "number") return ChangeClass::kModuleNumber;
    // The suffix tests cannot catch a connection, whatever the module id in it says, because its
    // name ends in an input number. A port that came or went, such as "input 2", matches no test
    // and ends as kOther.
    if (endsWith(" bid")) return ChangeClass::kBufferNumber;
    if (endsWith(" phy_id") || endsWith(" int_type")) return ChangeClass::kPhysicalPort;
    if (field.rfind("connection ", 0) == 0) return ChangeClass::kConnection;
    return ChangeClass::kOther;
}

void SetMeaning(std::vector<Change>& changes, size_t from, bool linkDummy) {
    for (size_t k = from; k < changes.size(); ++k) changes[k].meaning = MeaningOf(changes[k], linkDummy);
}

DiffSubject ModuleSubject(const ModuleView& module, size_t occurrence) {
    DiffSubject subject;
    subject.kind = DiffSubject::Kind::kModule;
    subject.module = NameOf(module);
    subject.occurrence = occurrence;
    return subject;
}

// For something that exists on one side only: a module, a port or a connection. Both values stay
// empty, since `kind` says it all.
void Whole(const DiffSubject& subject, const std::string& field, ChangeKind kind, std::vector<Change>& changes) {
    Change change;
    change.subject = subject;
    change.field = field;
    change.kind = kind;
    changes.push_back(std::move(change));
}

void ComparePorts(const DiffSubject& subject, const char* side, const std::vector<PortView>& a,
                  const std::vector<PortView>& b, std::vector<Change>& changes) {
    // Gives nothing for a port without physical values, so gaining them reads as nothing to a
    // number, not as a change from 0.
    const auto physical = [](const PortView& port, int64_t value) {
        return port.physical ? DiffValue::Number(value) : DiffValue{};
    };
    for (size_t port = 0; port < std::max(a.size(), b.size()); ++port) {
        const std::string name = std::string(side) + " " + std::to_string(port);
        // A port only one side has is reported once by name, without its bid or physical values.
        // Two inputs against three give a single "input 2" added.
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

// Target module and input are part of the name, so a rewired connection appears as one removed and
// one added.
std::string ConnectionName(size_t output, const Target& target) {
    return "connection output " + std::to_string(output) + " to " + target.module + " input " +
           std::to_string(target.input);
}

// Per output: the connections only A has, in A's order, then those only B
// has, in B's order; a connection given twice counts twice.
void CompareConnections(const DiffSubject& subject, const ModuleView& a, const ModuleView& b,
                        std::vector<Change>& changes) {
    // Stands for the outputs one side lacks, so all connections of an extra output are reported as
    // added or removed.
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

void CompareModule(const ModuleView& a, const ModuleView& b, const MatchedModule& matched, size_t occurrence,
                   std::vector<Change>& changes) {
    const size_t first = changes.size();
    // Named after B, so a record whose number changed is reported under its new number.
    const DiffSubject subject = ModuleSubject(b, occurrence);
    CompareValue(subject, "dsp", DiffValue::Number(a.dsp), DiffValue::Number(b.dsp), changes);
    // Positions also shift when a module is inserted further up; reporting them only for moved
    // modules keeps one insertion from marking every module after it.
    if (matched.moved)
        CompareValue(subject, "position", DiffValue::Number(static_cast<int64_t>(matched.a)),
                     DiffValue::Number(static_cast<int64_t>(matched.b)), changes);
    for (size_t i = 0; i < b.fields.size() && i < a.fields.size(); ++i)
        CompareValue(subject, b.fields[i].first, DiffValue::Number(a.fields[i].second),
                     DiffValue::Number(b.fields[i].second), changes);
    ComparePorts(subject, "input", a.inputs, b.inputs, changes);
    ComparePorts(subject, "output", a.outputs, b.outputs, changes);
    if (a.hasConnections || b.hasConnections) CompareConnections(subject, a, b, changes);
    // Being a dummy on either side is enough. This has to stay last, as it classifies all that was
    // appended since `first`.
    SetMeaning(changes, first, a.linkDummy || b.linkDummy);
}

void WholeModule(const ModuleView& module, size_t occurrence, ChangeKind kind, std::vector<Change>& changes) {
    const size_t first = changes.size();
    Whole(ModuleSubject(module, occurrence), "", kind, changes);
    SetMeaning(changes, first, module.linkDummy);
}

}  // namespace

// Equal values add nothing. Otherwise the change keeps the defaults kChanged and kOther, and
// callers that want a narrower meaning set it afterwards.
void CompareValue(const DiffSubject& subject, const std::string& field, const DiffValue& before,
                  const DiffValue& after, std::vector<Change>& changes) {
    if (before == after) return;
    Change change;
    change.subject = subject;
    change.field = field;
    change.before = before;
    change.after = after;
    changes.push_back(std::move(change));
}

void CompareModules(const std::vector<ModuleView>& a, const std::vector<ModuleView>& b, std::vector<Change>& changes,
                    Unmatched unmatched) {
    Matching matching = Match(a, b);
    if (unmatched == Unmatched::kPairedInPlace) PairInPlace(matching);
    // Counted over the full lists, matched modules included, so the number says which module of
    // that name it is in its own input.
    const std::vector<size_t> occurrencesA = Occurrences(a);
    const std::vector<size_t> occurrencesB = Occurrences(b);
    // Walk B in order; a module is either matched or added.
    size_t nextMatched = 0;
    for (size_t j = 0; j < b.size(); ++j) {
        // `matched` is in B's order, so its next entry either belongs to position j or to a later
        // one; in the second case B's module has no partner.
        if (nextMatched < matching.matched.size() && matching.matched[nextMatched].b == j) {
            const MatchedModule& matched = matching.matched[nextMatched++];
            CompareModule(a[matched.a], b[j], matched, occurrencesB[j], changes);
        } else {
            WholeModule(b[j], occurrencesB[j], ChangeKind::kAdded, changes);
        }
    }
    // These have no place in B, so they follow at the end in A's order, with the occurrence
    // counted in A.
    for (size_t i : matching.removedA) WholeModule(a[i], occurrencesA[i], ChangeKind::kRemoved, changes);
}

}  // namespace cli::tools
