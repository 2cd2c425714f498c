// The records of the topology document. Member order is the key order of
// the written JSON; each key is the member's name.
#pragma once

#include "cJson/json/JsonReflect.h"
#include "cJson/json/JsonReflectList.h"

class jNextPorts : public JsonReflect {
public:
    REFLECT_FIELD(int, id);  // input position in the target's list_port_rx
    REFLECT_FIELD(string, m_id);
};

class jInPort : public JsonReflect {
public:
    REFLECT_FIELD(int, id);
    REFLECT_FIELD(int, loop_checked);
    REFLECT_FIELD(int, bid);
    REFLECT_FIELD(int, phy_id);
    REFLECT_FIELD(int, int_type);
    REFLECT_FIELD(int, match_dsp_index);
};

class jOutPort : public JsonReflect {
public:
    REFLECT_FIELD(int, id);
    REFLECT_FIELD(int, bid);
    REFLECT_FIELD(int, phy_id);
    REFLECT_FIELD(int, int_type);
    REFLECT_FIELD(int, match_dsp_index);
    REFLECT_OBJECT(JsonReflectList<jNextPorts>, list_next_port);
};

class jModule : public JsonReflect {
public:
    REFLECT_FIELD(string, id);
    REFLECT_FIELD(string, token);
    REFLECT_FIELD(string, match_module_id);
    REFLECT_FIELD(int, standalone);
    REFLECT_FIELD(int, nid);
    REFLECT_FIELD(int, level_num);
    REFLECT_FIELD(int, type);
    REFLECT_FIELD(int, tag_id);
    REFLECT_FIELD(int, interface_type);
    REFLECT_FIELD(int, rx_num);
    REFLECT_FIELD(int, tx_num);
    REFLECT_FIELD(int, dsp_index);
    REFLECT_OBJECT(JsonReflectList<jInPort>, list_port_rx);
    REFLECT_OBJECT(JsonReflectList<jOutPort>, list_port_tx);
};

class jRoutes : public JsonReflect {
public:
    REFLECT_FIELD(int, source);
    REFLECT_FIELD(int, dest);
};

class jTopo : public JsonReflect {
public:
    REFLECT_FIELD(string, id);
    REFLECT_OBJECT(JsonReflectList<int>, buffer_num);
    REFLECT_OBJECT(JsonReflectList<jModule>, list_module);
    REFLECT_OBJECT(JsonReflectList<jRoutes>, list_route);
};

class jTopos : public JsonReflect {
public:
    REFLECT_FIELD(string, ipaddr);
    REFLECT_FIELD(int, version);
    REFLECT_OBJECT(JsonReflectList<jTopo>, list_topo);
};

using TopoDocument = jIOT<jTopos>;

// How much of a text a document read took in: nothing when the text is no
// topology document (a JSON object whose key "contents", in any case, holds
// an object; any other text reads as an empty document), part of it when a member of the
// wrong shape stopped the read (the document holds what was read before it),
// or the whole.
enum class DocumentRead { kNothing, kPart, kWhole };
// Reads the tree of a parsed text (null when it did not parse) into the
// document; the observer, when given, watches the read.
DocumentRead ReadTopoDocumentTree(TopoDocument& document, const cJSON* tree, ReadObserver* observer = nullptr);
