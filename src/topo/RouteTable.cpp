/*
 * Collects pairs in call order; Emit then cuts each to signed 16 bits, appends it to the caller's
 * list and logs it. The table is not emptied, so a second Emit appends the same routes again.
 */
#include "topo/RouteTable.h"

#include <memory>
#include <string>

namespace {

constexpr const char* kStep = "BuildFpgaRoutes";

}  // namespace

void RouteTable::Add(int64_t output, int64_t input) { routes.push_back({output, input, false}); }

void RouteTable::AddRegisterWord(int address, uint16_t word) { routes.push_back({address, word, true}); }

void RouteTable::Emit(ITopo& topo, JsonReflectList<jRoutes>& listRoute) const {
    for (const Route& given : routes) {
        const int16_t output = Low16Signed(given.output);
        const int16_t input = Low16Signed(given.input);
        // An output of 40000 becomes -25536 and is reported; a register word of 40000 is cut the
        // same way without a warning.
        if (!given.registerWord && (output != given.output || input != given.input))
            topo.Report(msg::kRouteCut, static_cast<long long>(given.output), static_cast<long long>(given.input),
                        static_cast<int>(output), static_cast<int>(input));
        auto route = std::make_shared<jRoutes>();
        route->dest = output;
        route->source = input;
        listRoute.getVec().push_back(route);
        topo.Report(msg::kFpgaRoute, static_cast<int>(output), static_cast<int>(input));
    }
}

uint16_t ChannelOffsetOf(ITopo& topo, const ChannelOffsets& offsets, const jModule& module) {
    // Checked before the cast, which would turn a negative tag into a huge index.
    if (module.tag_id < 0 || module.tag_id >= kOffsetTags) {
        topo.WarnSkipped(kStep, module.id, "tag " + std::to_string(module.tag_id) + " has no channel offset");
        return 0;
    }
    return offsets[static_cast<size_t>(module.tag_id)];
}
