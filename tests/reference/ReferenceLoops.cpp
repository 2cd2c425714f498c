#include "reference/ReferenceLoops.h"


#include "reference/IndexedIds.h"
#include "topo/RecordBuilders.h"

namespace reference {

namespace {
constexpr uint32_t kBitsPerWord = 64;
}

uint32_t FullUpstreamSets::Intern(const std::string& id) {
    auto inserted = numbers.emplace(id, static_cast<uint32_t>(rows.size()));
    if (inserted.second) rows.emplace_back();
    return inserted.first->second;
}

void FullUpstreamSets::Propagate(const std::string& feeder, const std::string& target) {
    const uint32_t from = Intern(feeder);
    const uint32_t to = Intern(target);
    Row& row = rows[to];
    const size_t word = from / kBitsPerWord;
    if (row.size() <= word) row.resize(word + 1, 0);
    row[word] |= uint64_t{1} << (from % kBitsPerWord);
    if (from == to) return;
    const Row& upstream = rows[from];
    if (row.size() < upstream.size()) row.resize(upstream.size(), 0);
    for (size_t i = 0; i < upstream.size(); ++i) row[i] |= upstream[i];
}

bool FullUpstreamSets::Contains(const std::string& of, const std::string& id) const {
    auto set = numbers.find(of);
    auto member = numbers.find(id);
    if (set == numbers.end() || member == numbers.end()) return false;
    const Row& row = rows[set->second];
    const size_t word = member->second / kBitsPerWord;
    return word < row.size() && ((row[word] >> (member->second % kBitsPerWord)) & 1u) != 0;
}

void FullUpstreamSets::Clear() {
    numbers.clear();
    rows.clear();
}

// Takes the first id off the work list; for each connection of each output
// port, in order: an input out of range is reported, a marked input skipped,
// a connection into a module upstream of the current one marks the input as
// closing a loop, and any other moves the target to the back of the list and
// hands it the current module and everything upstream of it.
void DetectLoopsLiterally(ITopo& topo, WalkBudget& budget, FullUpstreamSets& sets, ModuleMap& modules, IdList work) {
    budget.Fit(modules);
    IndexedIds queue(work);  // the work list, with its ids looked up rather than searched
    auto stop = [&](const std::string& at) {
        if (budget.FirstStop()) topo.Report(msg::kWalkTooLong, "loop detection", at.c_str());
    };
    while (!queue.Empty()) {
        const std::string x = queue.Front();
        if (budget.Exhausted()) return stop(x);
        queue.PopFront();
        const jModule* module = FindInMap(modules, x);
        if (!module) {
            topo.Report(msg::kModuleUnfound, x.c_str());
            continue;
        }
        budget.Spend(1);
        for (const auto& port : module->list_port_tx.getVec()) {
            if (!port) continue;
            for (const auto& next : port->list_next_port.getVec()) {
                if (!next || budget.Exhausted()) continue;
                budget.Spend(1);
                const std::string& d = next->m_id;
                const jModule* target = FindInMap(modules, d);
                if (!target) continue;
                jInPort* input = PortAt(target->list_port_rx, next->id);
                if (!input) {
                    topo.Report(msg::kInputOverflow, d.c_str(), next->id);
                    continue;
                }
                if (input->loop_checked != 0) continue;
                if (sets.Contains(x, d)) {
                    topo.Report(msg::kLoopDetected, d.c_str(), next->id);
                    input->loop_checked = 1;
                    continue;
                }
                queue.MoveToBack(d);
                sets.Propagate(x, d);
            }
        }
        if (budget.Exhausted()) return stop(x);
    }
}

}  // namespace reference
