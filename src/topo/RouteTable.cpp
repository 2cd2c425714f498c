/*
 * Collects pairs of channels cut to 16 bits and turns them into route records in the order they
 * were added; a separate lookup finds a module's channel offset by its tag.
 */
#include "topo/RouteTable.h"

#include <memory>
#include <string>

namespace {

constexpr const char* kStep = "BuildFpgaRoutes";

}  // namespace

void RouteTable::Add(int64_t output, int64_t input) { pairs.emplace_back(Low16Signed(output), Low16Signed(input)); }

void RouteTable::Emit(ITopo& topo, JsonReflectList<jRoutes>& listRoute) const {
    // The pairs stay in the table, so a second call appends the same routes again.
    for (const auto& [output, input] : pairs) {
        auto route = std::make_shared<jRoutes>();
        route->dest = output;
        route->source = input;
        listRoute.getVec().push_back(route);
        topo.Report(msg::kFpgaRoute, static_cast<int>(output), static_cast<int>(input));
    }
}

uint16_t ChannelOffsetOf(ITopo& topo, const ChannelOffsets& offsets, const jModule& module) {
    // Tested before the cast, because a tag of -1 would become a huge index.
    if (module.tag_id < 0 || module.tag_id >= kOffsetTags) {
        topo.WarnSkipped(kStep, module.id, "tag " + std::to_string(module.tag_id) + " has no channel offset");
        return 0;
    }
    return offsets[static_cast<size_t>(module.tag_id)];
}
