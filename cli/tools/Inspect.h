// The image inspector: verifies the CRC of a flowchart image, decodes its
// header and every record, groups the records per DSP, and tells precisely
// where an image is cut or does not hold together. It reads only the bytes
// the image has, and decodes no more records than the header counts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Cli.h"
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

struct InspectedRecord {
    size_t index = 0;   // position in the image
    size_t offset = 0;  // where it starts
    size_t length = 0;
    flowchart::ModuleRecord record;
};

struct Inspection {
    size_t length = 0;
    bool hasCrc = false;  // the image holds the CRC field
    uint32_t storedCrc = 0;
    uint32_t computedCrc = 0;  // over the whole image with the CRC field as zero
    // Bytes of the header present (up to 32); header fields beyond them are 0.
    size_t headerBytes = 0;
    flowchart::ImageHeader header;
    std::vector<InspectedRecord> records;  // no more than the header counts
    bool endsExactly = false;  // the last record read ends at the image end
    std::vector<ImageProblem> problems;

    bool CrcOk() const { return hasCrc && storedCrc == computedCrc; }
    bool HasErrors() const;
    // Whether the header field at [offset, offset + width) is in the image.
    bool HeaderHas(size_t offset, size_t width) const { return offset + width <= headerBytes; }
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
