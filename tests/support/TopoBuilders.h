// Small builders of topology records for the test fixtures: a module record
// here, and its ports and connections through the builders that the analysis
// steps append with (AppendInput, AppendOutput, AppendConnection).
#pragma once

#include <memory>
#include <string>

#include "cJson/TopoDocument.h"
#include "topo/ModuleTypes.h"
#include "topo/RecordBuilders.h"

namespace topobuilders {

// A module without ports; the caller sets its counts.
inline std::shared_ptr<jModule> NewModule(const std::string& id, int type, int dsp = 0, int tag = 0) {
    auto module = std::make_shared<jModule>();
    module->id = id;
    module->type = type;
    module->dsp_index = dsp;
    module->tag_id = tag;
    return module;
}

}  // namespace topobuilders
