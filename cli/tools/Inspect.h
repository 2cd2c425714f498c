// The image inspector: verifies the CRC of a flowchart image, decodes its
// header and every record, groups the records per DSP, and tells precisely
// where an image is cut or does not hold together. It reads only the bytes
// the image has, and decodes no more records than the header counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/Io.h"
#include "flowchart/FlowchartImage.h"

namespace cli::tools {

enum class Severity {
    kError,    // the image is cut, damaged or contradicts itself
    kWarning,  // the image holds together but something in it is odd
};

struct ImageProblem {
    Severity severity = Severity::kError;
    size_t offset = 0;  // byte offset in the image
    long record = -1;   // record number (0 = first after the header), or -1
    std::string text;   // one line, without line end
};

using InspectedRecord = flowchart::DecodedRecord;

// The decoding with what the inspector makes of it.
struct Inspection : flowchart::DecodedImage {
    std::vector<ImageProblem> problems;

    bool HasErrors() const;
};

Inspection InspectImage(const uint8_t* image, size_t length);

// Human text, each line ending in a line break; `name` names the file.
std::string InspectionText(const Inspection& inspection, const std::string& name);
// One line of JSON without line end.
std::string InspectionJson(const Inspection& inspection, const std::string& name);

// `mervane inspect flowchart.db [--json]`: exit 0 for an image without
// errors, 1 for one with errors or a file that cannot be read.
int RunInspect(const std::vector<std::string>& args, Io& io);

}  // namespace cli::tools
