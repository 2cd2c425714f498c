// The second phase of a call: flowchart.db from the analysed topology file,
// which is read back so that the image holds exactly what the file says.
#include <algorithm>
#include <memory>

#include "cJson/json/JsonText.h"
#include "entry/ITopo.h"
#include "flowchart/FlowchartImage.h"

int ITopo::BuildFlowchart(std::string path) {
    std::string mstr;
    if (!ReadInputFile(path, mstr)) return -1;

    // On the heap, so that a call record can keep it.
    auto document = std::make_unique<TopoDocument>();
    // A partial read still yields what it could.
    const DocumentRead read = ReadTopoDocument(*document, mstr, jsontext::Parse(mstr).get(), nullptr);
    const int result = WriteDocumentImage(*document, path);
    if (callRecord) {
        callRecord->analysed = std::move(document);
        callRecord->analysedRead = read;
    }
    return result;
}

int ITopo::WriteDocumentImage(TopoDocument& document, const std::string& path) {
    auto& topos = document.contents.list_topo.getVec();
    if (topos.empty() || !topos.front()) {
        Report(msg::kNoTopology, path.c_str());
        return -1;
    }
    jTopo& topo = *topos.front();
    if (topo.list_module.getVec().empty()) {
        Report(msg::kNoModules, path.c_str());
        return -1;
    }
    return WriteFlowchart(topo.buffer_num, topo.list_module);
}

// The header holds each DSP's buffer count in 16 bits: a count numbered
// from a large buffer_num of the input wraps, and the DSP would set up the
// wrong number of buffers.
void ITopo::WarnBufferCountsCut(const std::vector<int>& bufferNum) {
    const size_t counts = std::min(bufferNum.size(), static_cast<size_t>(flowchart::kHeaderBufferCounts));
    for (size_t dsp = 0; dsp < counts; ++dsp) {
        const int count = bufferNum[dsp];
        if (count >= 0 && count <= 0xFFFF) continue;
        Report(msg::kBufferCountCut, static_cast<int>(dsp), count, static_cast<int>(static_cast<uint32_t>(count) & 0xFFFFu));
    }
}

int ITopo::WriteFlowchart(JsonReflectList<int>& bufferNum, JsonReflectList<jModule>& listModule) {
    if (listModule.getVec().empty()) return -1;

    flowchart::BuiltImage image = flowchart::BuildImage(bufferNum.getVec(), listModule.getVec());
    WarnBufferCountsCut(bufferNum.getVec());
    for (const auto& cut : image.cuts) Report(msg::kRecordCut, cut.moduleId.c_str(), cut.what.c_str());
    if (image.modulesWritten < image.modulesGiven) {
        Report(msg::kImageModulesCut, static_cast<int>(image.modulesWritten), static_cast<int>(image.modulesGiven));
    }

    // Reported when it fails; the result stays 0 either way.
    const bool written = ReplaceOutputFile(InCallFolder(flowchart::kImageFileName), image.bytes.data(),
                                           image.bytes.size(), flowchart::kImageFileName);
    if (callRecord) callRecord->imageWritten = written;
    if (analysisReport) analysisReport->image = std::move(image.bytes);
    return 0;
}
