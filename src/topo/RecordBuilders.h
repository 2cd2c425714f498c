// Ports and connections appended to module records, for the steps that add
// modules or rewire connections. The port counts (rx_num, tx_num) are the
// caller's to keep, since each step counts them its own way.
#pragma once

#include <memory>
#include <string>

#include "cJson/TopoDocument.h"

// The port at a position of a port list (a connection's input index, say);
// null when the position lies outside the list.
template <typename Port>
Port* PortAt(const JsonReflectList<Port>& ports, int position) {
    const auto& vec = ports.getVec();
    if (position < 0 || static_cast<size_t>(position) >= vec.size()) return nullptr;
    return vec[static_cast<size_t>(position)].get();
}

inline jInPort& AppendInput(jModule& module, int id) {
    auto port = std::make_shared<jInPort>();
    port->id = id;
    module.list_port_rx.getVec().push_back(port);
    return *port;
}

inline jOutPort& AppendOutput(jModule& module, int id) {
    auto port = std::make_shared<jOutPort>();
    port->id = id;
    module.list_port_tx.getVec().push_back(port);
    return *port;
}

// A connection from `port` into input `inputId` of module `moduleId`.
inline jNextPorts& AppendConnection(jOutPort& port, const std::string& moduleId, int inputId) {
    auto connection = std::make_shared<jNextPorts>();
    connection->m_id = moduleId;
    connection->id = inputId;
    port.list_next_port.getVec().push_back(connection);
    return *connection;
}
