// Every message of the library with its level and code, in one place.
// Levels: 0 warning, 1 error, 2 progress (always code 0).
#pragma once

struct Message {
    int level;
    int code;
    const char* format;
};

namespace msg {
// Entry
inline constexpr Message kDeviceTypeError{1, 1, "device type error."};
inline constexpr Message kProductLine{2, 0, "product type %d subtype %d.\n"};
inline constexpr Message kBuildLine{2, 0, "DLL Build Date:%s,Time %s.\n"};
inline constexpr Message kResourceUnfound{1, 10, "dsp resource file unfound."};
inline constexpr Message kSimulateLine{2, 0, "Simulate the behavior of DSP.\n"};
// The call stopped on an unexpected failure (out of memory and the like)
// rather than let it escape to a C caller. Argument: what failed.
inline constexpr Message kInternalError{1, 14, "internal error: %s, call stopped.\n"};

// Files
inline constexpr Message kOpenFileFail{1, 5, "open file %s fail.\n"};
inline constexpr Message kReadFileEmpty{1, 6, "read file %s empty.\n"};
// An input of more bytes than the library reads (FileAccess::kSizeLimit):
// nothing of it is read. Argument: the path.
inline constexpr Message kReadFileTooLarge{1, 6, "read file %s too large.\n"};
inline constexpr Message kParseFileFail{1, 7, "parse file %s fail.\n"};
// A write, flush or close of the output document, flowchart.db or dsplog.txt
// failed; the file keeps what it held before. Argument: the path.
inline constexpr Message kWriteFileFail{1, 15, "write file %s fail.\n"};
// The output path names the resource file: no phase runs, so the resource
// file is never overwritten. Argument: the output path.
inline constexpr Message kOutputIsResource{1, 16, "output file %s is the resource file, nothing written.\n"};
// A topology, resource or output path names the call's dsplog.txt or
// flowchart.db (however spelled, links followed): the call is refused before
// its log is opened, so no file changes. Arguments: "topology", "resource" or
// "output", the path as given, the file it names.
inline constexpr Message kPathIsCallFile{1, 16, "%s file %s is the call's %s, nothing written.\n"};
// A callback of a running call called the library again: the inner call is
// refused before it touches any file, and the outer call goes on.
inline constexpr Message kReentrantCall{1, 16, "mervane called from its own callback, call refused.\n"};

// Analysis pipeline
inline constexpr Message kTopoVersion{2, 0, "Topo version %d.\n"};
inline constexpr Message kResortModule{2, 0, "resort module...\n"};
inline constexpr Message kAllocResource{2, 0, "alloc resource...\n"};
inline constexpr Message kAddDummy{2, 0, "add dummy...\n"};

// Loops and ordering
inline constexpr Message kLoopDetected{0, 0, "Detected a loop in module input %s#%d.\n"};
inline constexpr Message kModuleUnfound{1, 3, "module %s unfound.\n"};
inline constexpr Message kInputOverflow{1, 4, "module:%s id:%d overflow\n"};
// An ordering walk that a loop without a marked input keeps from ending:
// the walk is stopped. Argument: the module at the front of the work list.
inline constexpr Message kResortEndless{1, 13, "module %s: ordering walk does not end (loop without a marked input), walk stopped.\n"};
// A graph shaped so that a walk would revisit its modules far more often than
// any real topology needs (hours, gigabytes): the walk is stopped. Arguments:
// the walk ("loop detection" or "module ordering"), the module it stopped at.
inline constexpr Message kWalkTooLong{1, 13, "%s stopped at module %s: the graph needs too much work, the analysis is incomplete.\n"};

// CPU allocation
inline constexpr Message kModuleUpperLimit{2, 0, "DSP module %s is upperlimit %f.\n"};
inline constexpr Message kNhsUpperLimit{2, 0, "DSP %d NHS is upperlimit %f.\n"};
inline constexpr Message kDspResource{2, 0, "DSP %d resource %f.\n"};

// Dummy modules
inline constexpr Message kDummyModule{2, 0, "add dummy module %s tx rx num %d %d\n"};

// Numbering
inline constexpr Message kNotInResource{0, 3, "module id %s is not int the dsp resource file.\n"};
inline constexpr Message kDispatched{2, 0, "module %s[%d] dispatched to DSP %d,level num %d.\n"};
inline constexpr Message kBufferText{2, 0, "%s"};

// FPGA routing
inline constexpr Message kDsp1Counts{2, 0, "dsp1 input num=%d, output num=%d.\n"};
inline constexpr Message kDsp2Counts{2, 0, "dsp2 input num=%d, output num=%d.\n"};
inline constexpr Message kDsp3Counts{2, 0, "dsp3 input num=%d, output num=%d.\n"};
inline constexpr Message kFpgaRoute{2, 0, "FPGA route output %d from input %d.\n"};
// A route whose channel numbers the signed 16 bits of the route table do not
// hold: the route keeps the low 16 bits. Arguments: output and input channel
// as counted, then as written.
inline constexpr Message kRouteCut{0, 2, "FPGA route output %lld from input %lld does not fit 16 bits, written as output %d from input %d.\n"};
inline constexpr Message kLinkPort{2, 0, "DSP%d output %s_%d to DSP%d %s_%d.\n"};
inline constexpr Message kFpgaReg5a05{2, 0, "FPGA write regs 0x5a05:0x%04x\n"};
inline constexpr Message kFpgaReg5a06{2, 0, "FPGA write regs 0x5a06:0x%04x\n"};

// Variants
inline constexpr Message kDunmerRefUnfound{1, 9, "Topo_Dunmer %s unfound ref module %s.\n"};
inline constexpr Message kDunmerRefSelf{1, 9, "Topo_Dunmer %s refers to itself as ref module %s.\n"};

// An item whose value falls outside what a table holds: the step skips it.
// Arguments: module id, what is out of range, step name.
inline constexpr Message kItemSkipped{0, 2, "module %s: %s, skipped by %s.\n"};
// A number field whose value as written the document rules read as another
// value (not finite, a fraction for an integer, a text or bool that is not
// the same number). Arguments: module id (or the record's place), the key,
// the value as written, the value used.
inline constexpr Message kNumberChanged{0, 2, "module %s: %s %s read as %s.\n"};

// Flowchart image
inline constexpr Message kNoTopology{1, 8, "no topology in %s, flowchart not built.\n"};
inline constexpr Message kNoModules{1, 8, "no module in %s, flowchart not built.\n"};
inline constexpr Message kRecordCut{0, 2, "module %s: %s, flowchart record cut to fit.\n"};
// More modules than the 16-bit module count holds. Arguments: records
// written, modules of the topology.
inline constexpr Message kImageModulesCut{0, 2, "flowchart holds the first %d of %d modules, the rest left out.\n"};
// A DSP's buffer count beyond the 16 bits of the image header: the header
// keeps the low 16 bits. Arguments: the DSP, the count, the value held.
inline constexpr Message kBufferCountCut{0, 2, "DSP %d buffer count %d does not fit the flowchart's 16 bits, held as %d.\n"};
inline constexpr Message kDspOpenFail{1, 5, "DSP open file 'flowchart.dat' fail.\n"};
inline constexpr Message kCrcError{1, 11, "CRC verify error.\n"};
inline constexpr Message kDataVersion{2, 0, "DSP data version %d.\n"};
inline constexpr Message kSimModule{2, 0, "Module ID %d type %d rxnum %d txnum %d in DSP %d. \n"};
inline constexpr Message kSimInputPort{2, 0, "DSP%d Set Module %d input port%d from %s %d.\n"};
inline constexpr Message kSimOutputPort{2, 0, "DSP%d Set Module %d output port%d to %s %d.\n"};
inline constexpr Message kSimInputTypeError{1, 12, "Module %d input port%d data type error.\n"};
inline constexpr Message kSimOutputTypeError{1, 12, "Module %d output port%d data type error.\n"};
inline constexpr Message kSimCheckError{2, 0, "check flowchart some error!\n"};
inline constexpr Message kSimDspSummary{2, 0, "DSP%d modules num %d, buffer num %d.\n"};
inline constexpr Message kSimPhySummary{2, 0, "DSP%d Phy[%s] InputNum %d, Output Num %d\n"};
}  // namespace msg
