// The DSP resource file: the module catalogue that costs modules and gives
// them their level counts.
#pragma once

#include <string>

#include "cJson/json/JsonReflect.h"
#include "cJson/json/JsonReflectList.h"
#include "checks/FieldCheck.h"

class ModuleEntry : public JsonReflect {
public:
    REFLECT_FIELD(string, module_name);
    REFLECT_FIELD(int, module_type);
    REFLECT_FIELD(string, module_create);
    REFLECT_FIELD(float, cpu_ulitity);
    REFLECT_FIELD(int, multiChannel);
    REFLECT_FIELD(int, level_num);
};

class ExportModules : public JsonReflect {
public:
    REFLECT_FIELD(string, project_filename);
    REFLECT_FIELD(string, topo_filename);
    REFLECT_FIELD(string, fpga_filename);
    REFLECT_FIELD(string, dsp_filename);
    REFLECT_FIELD(string, default_preset_filename);
    REFLECT_FIELD(string, topo_output_binany_filename);
    REFLECT_FIELD(string, preset_output_binary_filename);
    REFLECT_OBJECT(JsonReflectList<ModuleEntry>, modules);

    // Reads the file (text mode) and parses it; returns the number of
    // characters read, 0 for a missing, unreadable or empty file, one that is
    // no regular file, or one of more than FileAccess::kSizeLimit bytes. When
    // parseFailed is given it is set when the text is not a JSON object or
    // a member could not be read from it (modules that is not an array, an
    // entry of it that is not an object). When check is given it receives
    // what the reading found, to the depth asked for.
    int LoadFile(std::string path, bool* parseFailed = nullptr, FieldCheck* check = nullptr,
                 CheckDepth depth = CheckDepth::kNumberChanges);
    // The same for a text already read and parsed into tree (null when it
    // did not parse).
    void LoadTree(const std::string& text, const cJSON* tree, bool* parseFailed = nullptr,
                  FieldCheck* check = nullptr, CheckDepth depth = CheckDepth::kNumberChanges);
};

// First entry of the catalogue whose module_type equals type, or null (also
// for no catalogue at all).
const ModuleEntry* FindModuleEntry(const ExportModules* catalogue, int type);
