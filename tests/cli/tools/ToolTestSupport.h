// Helpers of the tool tests: running the tool in-process, a compile of a
// small topology in a private folder, and bytes from hex text.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "api/Session.h"
#include "support/TestSupport.h"

namespace tooltest {

struct ToolRun {
    int status = -1;
    std::string out;
    std::string err;
};

inline ToolRun RunTool(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    cli::Io io{out, err, cli::Environment{}};
    ToolRun run;
    run.status = cli::RunCli(args, io);
    run.out = out.str();
    run.err = err.str();
    return run;
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

inline bool HasLine(const std::string& text, const std::string& wanted) {
    for (const std::string& line : Lines(text))
        if (line == wanted) return true;
    return false;
}

// "e3 4c b4" -> {0xe3, 0x4c, 0xb4}; white space between bytes is ignored.
inline std::vector<uint8_t> HexBytes(const std::string& hex) {
    std::vector<uint8_t> bytes;
    std::istringstream in(hex);
    for (std::string byte; in >> byte;) bytes.push_back(static_cast<uint8_t>(std::stoul(byte, nullptr, 16)));
    return bytes;
}

// A topology compiled by the library in a folder of its own: topology.json,
// resource.json, out.json, flowchart.db and dsplog.txt are in Dir().
class CompiledTopology {
public:
    CompiledTopology(const std::string& topology, const std::string& resource, int productType = 14) {
        testsupport::WriteFile(dir.Path() / "topology.json", topology);
        testsupport::WriteFile(dir.Path() / "resource.json", resource);
        api::CompileRequest request;
        request.topology = api::Source::File("topology.json");
        request.resource = api::Source::File("resource.json");
        request.output = "out.json";
        request.productType = productType;
        call = api::Compile(request);
    }
    const std::filesystem::path& Dir() const { return dir.Path(); }
    int Result() const { return call.result; }
    // What the call's analysis reported.
    const AnalysisReport& Report() const { return call.report; }
    // All that the call kept.
    const api::CompileResult& Call() const { return call; }

private:
    testsupport::ScopedWorkDir dir;
    api::CompileResult call;
};

// Modules in a loop across two DSPs: in -> a -> b -> a#1 and b -> c -> meter,
// out. The costs (1, 50, 45, 45, -, 1) put in and a on DSP 0, fill DSP 1 past
// the budget with b, c and out, and leave meter (type 40, not in the resource
// file) on DSP 0. orphan is reached from nowhere.
inline const char kLoopTopology[] = R"({"contents":{"version":3,"list_topo":[{"id":"loop","list_module":[
{"id":"in","type":1,"tx_num":1,"list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"a"}]}]},
{"id":"a","type":30,"rx_num":2,"tx_num":1,"list_port_rx":[{"id":0},{"id":1}],
 "list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"b"}]}]},
{"id":"b","type":31,"rx_num":1,"tx_num":2,"list_port_rx":[{"id":0}],
 "list_port_tx":[{"id":0,"list_next_port":[{"id":1,"m_id":"a"}]},{"id":1,"list_next_port":[{"id":0,"m_id":"c"}]}]},
{"id":"c","type":31,"rx_num":1,"tx_num":1,"list_port_rx":[{"id":0}],
 "list_port_tx":[{"id":0,"list_next_port":[{"id":0,"m_id":"meter"},{"id":0,"m_id":"out"}]}]},
{"id":"meter","type":40,"rx_num":1,"list_port_rx":[{"id":0}]},
{"id":"out","type":16,"rx_num":1,"list_port_rx":[{"id":0}]},
{"id":"orphan","type":30,"rx_num":1,"tx_num":1,"list_port_rx":[{"id":0}],"list_port_tx":[{"id":0}]}
]}]}})";

inline const char kLoopResource[] = R"({"modules":[
{"module_type":1,"cpu_ulitity":1,"level_num":1},{"module_type":30,"cpu_ulitity":50,"level_num":1},
{"module_type":31,"cpu_ulitity":45,"level_num":1},{"module_type":16,"cpu_ulitity":1,"level_num":1},
{"module_type":6,"cpu_ulitity":0},{"module_type":21,"cpu_ulitity":0}]})";

}  // namespace tooltest
