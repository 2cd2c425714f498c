// Ports and connections appended to module records, for the steps that add
// modules or rewire connections. The port counts (rx_num, tx_num) are the
// caller's to keep, since each step counts them its own way.
#pragma once

#include <memory>
#include <string>

#include "cJson/TopoDocument.h"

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
