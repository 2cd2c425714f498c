#include "testkit/TopologyGenerator.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "entry/ProductTable.h"

namespace topogen {
namespace {

// splitmix64: small, fast, and the same sequence everywhere (the standard
// distributions differ between standard libraries, so none is used).
class Random {
public:
    explicit Random(uint64_t seed) : state(seed) {}
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 .. bound-1; bound > 0.
    int Below(int bound) { return static_cast<int>(Next() % static_cast<uint64_t>(bound)); }
    bool Percent(int percent) { return Below(100) < percent; }
    template <typename T>
    const T& Pick(const std::vector<T>& items) { return items[static_cast<size_t>(Below(static_cast<int>(items.size())))]; }

private:
    uint64_t state;
};

// Module types and what the analysis makes of them.
enum Type : int {
    kMicInput = 1, kNetInput = 2, kPlayer = 3, kLineInput = 4, kAecSource = 5, kDummyInput = 6, kUsbInput = 7,
    kEqualiser = 9, kLineOutput = 16, kUsbOutput = 17, kRecorder = 18, kNetOutput = 19, kAecReference = 20,
    kDummyOutput = 21, kMonitor = 22, kPeq = 30, kCompressor = 31, kGate = 32, kMatrixMixer = 36, kAutomixer = 40,
    kDelay = 60, kAec = 100,
};

struct CatalogueType {
    int type;
    const char* name;
    float weight;  // share of the CPU unit per cost step
    bool multiChannel;
    int levelNum;
};

const std::vector<CatalogueType>& Catalogue() {
    static const std::vector<CatalogueType> types = {
        {kMicInput, "mic_input", 0.5f, false, 2},       {kNetInput, "net_input", 0.5f, false, 1},
        {kPlayer, "player", 1.5f, false, 1},            {kLineInput, "line_input", 0.5f, false, 1},
        {kAecSource, "aec_source", 1.0f, false, 1},     {kDummyInput, "dummy_input", 0.0f, false, 0},
        {kUsbInput, "usb_input", 0.5f, false, 1},       {kEqualiser, "equaliser", 4.0f, true, 10},
        {kLineOutput, "line_output", 0.5f, false, 1},   {kUsbOutput, "usb_output", 0.5f, false, 1},
        {kRecorder, "recorder", 1.5f, true, 1},         {kNetOutput, "net_output", 0.5f, false, 1},
        {kAecReference, "aec_reference", 0.5f, false, 1}, {kDummyOutput, "dummy_output", 0.0f, false, 0},
        {kMonitor, "monitor", 0.5f, false, 1},          {kPeq, "peq", 3.0f, true, 5},
        {kCompressor, "compressor", 2.0f, false, 3},    {kGate, "gate", 1.0f, false, 2},
        {kMatrixMixer, "matrix_mixer", 0.5f, false, 1}, {kAutomixer, "automixer", 2.0f, true, 2},
        {kDelay, "delay", 1.0f, false, 1},              {kAec, "aec", 2.0f, false, 8},
    };
    return types;
}

const CatalogueType& CatalogueOf(int type) {
    for (const auto& entry : Catalogue())
        if (entry.type == type) return entry;
    return Catalogue().front();
}

// How a product family wires its echo cancellers.
enum class AecStyle {
    Chain,      // an AEC source (type 5) with the chain below it down to the AEC module
    Reference,  // the AEC module names its reference module (type 20) by match_module_id
    Redirect,   // a reference module names the AEC module; only the first reference is honoured
    Inline,     // one AEC module in the graph, fed on its inputs 0 to 3
};

struct Row {
    int dspNum;
    AecStyle aec;
    bool loopDetection;  // without it a loop stops the ordering walk
};

// How the analysis of a family meets the generated graph; a class not listed
// wires its AEC stage as the base analyser does and detects loops.
struct FamilyShape {
    AnalyserClass analyser;
    AecStyle aec;
    bool loopDetection;
};

constexpr FamilyShape kFamilyShapes[] = {
    {AnalyserClass::Eskel, AecStyle::Inline, false},      {AnalyserClass::Dunmer, AecStyle::Reference, true},
    {AnalyserClass::Halvern, AecStyle::Redirect, true},   {AnalyserClass::Falun, AecStyle::Redirect, true},
    {AnalyserClass::FalunGest, AecStyle::Redirect, true},
};

// The DSP count comes from the product table; a type that the table lacks is
// shaped for the base analyser on two DSPs.
Row RowOf(int productType, int subtype) {
    const ProductChoice product = SelectProduct(productType, subtype);
    Row row{product.analyser == AnalyserClass::None ? 2 : product.settings.dspNum, AecStyle::Chain, true};
    for (const FamilyShape& shape : kFamilyShapes) {
        if (shape.analyser != product.analyser) continue;
        row.aec = shape.aec;
        row.loopDetection = shape.loopDetection;
    }
    return row;
}

struct Connection {
    int target;  // module index
    int input;   // input port id of the target
};

struct Module {
    std::string id;
    std::string token;
    std::string match;
    int type = 0;
    int tag = 0;
    int inputs = 0;
    std::vector<std::vector<Connection>> outputs;
    bool inAecChain = false;  // placed on an AEC DSP number, outside the fill
};

// An output port that more connections may leave from.
struct Tail {
    int module;
    int output;
};

struct Section {
    std::vector<int> sources;
    std::vector<int> strips;
    int mixer = -1;
    std::vector<int> posts;
    std::vector<int> sinks;
};

class Builder {
public:
    explicit Builder(uint64_t seed) : random(seed) {}

    Random random;
    std::vector<Module> modules;

    int Add(std::string id, int type, int tag = 0) {
        Module module;
        module.token = CatalogueOf(type).name + std::string(" ") + std::to_string(modules.size());
        module.id = std::move(id);
        module.type = type;
        module.tag = tag;
        modules.push_back(std::move(module));
        return static_cast<int>(modules.size()) - 1;
    }
    int AddOutput(int module) {
        modules[module].outputs.emplace_back();
        return static_cast<int>(modules[module].outputs.size()) - 1;
    }
    // One wire into a fresh input of the target: every input has one feeder.
    int Connect(Tail from, int target) {
        const int input = modules[target].inputs++;
        modules[from.module].outputs[from.output].push_back({target, input});
        return input;
    }
    Tail NewOutput(int module) { return {module, AddOutput(module)}; }
    int Size() const { return static_cast<int>(modules.size()); }

    // Source tags run over the card slots that every routing table knows.
    int NextTag(int type) {
        int& count = tagCounts[type % kTagCounters];
        return count++ % 8;
    }

private:
    static constexpr int kTagCounters = 128;
    int tagCounts[kTagCounters] = {};
};

const std::vector<int> kSourceTypes = {kMicInput, kMicInput, kLineInput, kPlayer, kNetInput, kUsbInput};
const std::vector<int> kStripTypes = {kPeq, kPeq, kCompressor, kGate, kEqualiser, kDelay};
const std::vector<int> kPostTypes = {kPeq, kCompressor, kDelay, kEqualiser};
const std::vector<int> kSinkTypes = {kLineOutput, kLineOutput, kUsbOutput, kRecorder, kMonitor, kNetOutput};

std::string SectionId(int section, const char* kind, int n) {
    return "s" + std::to_string(section) + "_" + kind + std::to_string(n);
}

// Tiny documents: a source alone, a source into a sink, or with one module between.
Section BuildTinySection(Builder& b, int index, int size) {
    Section section;
    const int source = b.Add(SectionId(index, "in", 0), kMicInput, b.NextTag(kMicInput));
    section.sources.push_back(source);
    if (size == 1) return section;
    Tail tail = b.NewOutput(source);
    if (size == 3) {
        const int strip = b.Add(SectionId(index, "peq", 0), kPeq);
        b.Connect(tail, strip);
        tail = b.NewOutput(strip);
        section.strips.push_back(strip);
    }
    const int sink = b.Add(SectionId(index, "out", 0), kLineOutput, b.NextTag(kLineOutput));
    b.Connect(tail, sink);
    section.sinks.push_back(sink);
    return section;
}

// Chains modules of the given types onto the tails, round robin; sometimes
// one tail feeds two chains (fan-out) or two tails merge (fan-in).
void GrowChains(Builder& b, std::vector<Tail>& tails, int count, const std::vector<int>& types, int index,
                const char* kind, std::vector<int>& made) {
    size_t next = 0;
    for (int i = 0; i < count; ++i) {
        const int module = b.Add(SectionId(index, kind, i), b.random.Pick(types));
        made.push_back(module);
        next %= tails.size();
        b.Connect(tails[next], module);
        if (tails.size() >= 2 && b.random.Percent(15)) {
            const size_t other = (next + 1) % tails.size();
            b.Connect(tails[other], module);
            tails.erase(tails.begin() + static_cast<std::ptrdiff_t>(other));
            if (other < next) --next;
        }
        const Tail out = b.NewOutput(module);
        if (b.random.Percent(20)) {
            tails.insert(tails.begin() + static_cast<std::ptrdiff_t>(next) + 1, out);  // the old tail stays: fan-out
            next += 2;
        } else {
            tails[next] = out;
            ++next;
        }
    }
}

Section BuildSection(Builder& b, int index, int size) {
    if (size < 4) return BuildTinySection(b, index, size);
    Section section;
    const int sources = std::clamp(size / 15, 1, 4);
    const int sinks = std::clamp(size / 12, 1, 6);
    const int processing = size - sources - sinks - 1;
    const int strips = (processing * 2 + 2) / 3;
    const int posts = processing - strips;

    std::vector<Tail> tails;
    for (int i = 0; i < sources; ++i) {
        const int type = b.random.Pick(kSourceTypes);
        const int source = b.Add(SectionId(index, "in", i), type, b.NextTag(type));
        section.sources.push_back(source);
        const int outputs = 1 + b.random.Below(2);
        for (int k = 0; k < outputs; ++k) tails.push_back(b.NewOutput(source));
    }
    GrowChains(b, tails, strips, kStripTypes, index, "ch", section.strips);

    const int mixerType = b.random.Percent(60) ? kMatrixMixer : kAutomixer;
    section.mixer = b.Add(SectionId(index, "mix", 0), mixerType);
    // At most eight strip tails into the mixer; the rest go to sinks directly.
    std::vector<Tail> direct;
    for (size_t i = 0; i < tails.size(); ++i) {
        if (i < 8) {
            b.Connect(tails[i], section.mixer);
        } else {
            direct.push_back(tails[i]);
        }
    }
    tails.clear();
    const int mixerOutputs = 1 + b.random.Below(3);
    for (int k = 0; k < mixerOutputs; ++k) tails.push_back(b.NewOutput(section.mixer));
    if (posts > 0) GrowChains(b, tails, posts, kPostTypes, index, "post", section.posts);
    tails.insert(tails.end(), direct.begin(), direct.end());

    for (int i = 0; i < sinks; ++i) {
        const int type = b.random.Pick(kSinkTypes);
        section.sinks.push_back(b.Add(SectionId(index, "out", i), type, b.NextTag(type)));
    }
    // Every tail ends in a sink; a sink that no tail reaches listens to the mixer.
    for (size_t i = 0; i < tails.size(); ++i) b.Connect(tails[i], section.sinks[i % section.sinks.size()]);
    for (size_t i = tails.size(); i < section.sinks.size(); ++i) b.Connect({section.mixer, 0}, section.sinks[i]);
    return section;
}

// Section sizes summing to total, each at least 4 unless total is smaller.
std::vector<int> SectionSizes(Random& random, int total) {
    std::vector<int> sizes;
    while (total > 0) {
        int size = 20 + random.Below(100);
        if (total < size + 4) size = total;
        sizes.push_back(size);
        total -= size;
    }
    return sizes;
}

// Sections of one zone pass a mix on to the next one, so that links and
// loops reach across sections while the graph stays shallow.
constexpr int kZone = 4;

void LinkZones(Builder& b, const std::vector<Section>& sections) {
    for (size_t s = 1; s < sections.size(); ++s) {
        if (s % kZone == 0 || sections[s - 1].mixer < 0 || sections[s].mixer < 0) continue;
        b.Connect({sections[s - 1].mixer, 0}, sections[s].mixer);
    }
}

void AddSelfLoop(Builder& b, int module) { b.Connect(b.NewOutput(module), module); }

void AddLoops(Builder& b, const std::vector<Section>& sections, int loops) {
    std::vector<size_t> usable;
    for (size_t s = 0; s < sections.size(); ++s)
        if (!sections[s].strips.empty()) usable.push_back(s);
    if (usable.empty()) return;
    for (int l = 0; l < loops; ++l) {
        const size_t s = usable[static_cast<size_t>(l) % usable.size()];
        const Section& section = sections[s];
        const int kind = l % 3;
        const bool hasPost = !section.posts.empty() && section.mixer >= 0;
        if (kind == 2 && hasPost && s % kZone != 0 && sections[s - 1].mixer >= 0) {
            // Back into the mixer of the section that feeds this one.
            b.Connect(b.NewOutput(b.random.Pick(section.posts)), sections[s - 1].mixer);
        } else if (kind != 1 && hasPost) {
            b.Connect(b.NewOutput(b.random.Pick(section.posts)), section.mixer);
        } else {
            AddSelfLoop(b, b.random.Pick(section.strips));
        }
    }
}

// Where an AEC module sends its outputs: into a section's mixer and a sink.
void FeedSection(Builder& b, int aec, const Section& section) {
    const int outputs = 2;
    for (int k = 0; k < outputs; ++k) b.AddOutput(aec);
    if (section.mixer >= 0) b.Connect({aec, 0}, section.mixer);
    if (!section.sinks.empty()) b.Connect({aec, 1}, section.sinks.front());
}

// An AEC source and the chain below it, down to the AEC module, whose inputs
// 0 to 3 the chain fills (the analysis adds 4 to 7).
void AddSourceChain(Builder& b, int k, const Row& row, bool cycle, const Section& target) {
    const int tagRange = 12 - std::max(row.dspNum, 0);
    const std::string n = std::to_string(k);
    const int source = b.Add("far" + n, kAecSource, k % tagRange);
    for (int p = 0; p < 4; ++p) b.AddOutput(source);
    const int pre = b.Add("aecpre" + n, kPeq);
    b.Connect({source, 0}, pre);
    Tail intoAec = b.NewOutput(pre);
    int extra = -1;
    if (cycle) {
        extra = b.Add("aecpost" + n, kCompressor);
        b.Connect(intoAec, extra);
        intoAec = b.NewOutput(extra);
    }
    const int aec = b.Add("aec" + n, kAec, k);
    b.Connect(intoAec, aec);
    for (int p = 1; p < 4; ++p) b.Connect({source, p}, aec);
    if (cycle) b.Connect(b.NewOutput(extra), pre);  // below the AEC source only
    for (int m : {source, pre, extra, aec})
        if (m >= 0) b.modules[m].inAecChain = true;
    FeedSection(b, aec, target);
}

// An AEC module in a section's signal path, fed by its first source.
int AddInlineAec(Builder& b, int k, const Section& section) {
    const int aec = b.Add("aec" + std::to_string(k), kAec, k);
    const int source = section.sources.front();
    for (int p = 0; p < 2; ++p) b.Connect(b.NewOutput(source), aec);
    FeedSection(b, aec, section);
    return aec;
}

int AddReference(Builder& b, int k, const Section& section) {
    const int reference = b.Add("ref" + std::to_string(k), kAecReference, k % 8);
    const int source = section.sources.back();
    for (int p = 0; p < 2; ++p) b.Connect(b.NewOutput(source), reference);
    return reference;
}

int ChainCost(AecStyle style, bool cycle, int k) {
    switch (style) {
        case AecStyle::Chain:
            return cycle ? 4 : 3;
        case AecStyle::Reference:
            return 2;
        case AecStyle::Redirect:
            return k == 0 ? 2 : 1;
        case AecStyle::Inline:
            return 1;
    }
    return 1;
}

void AddAecChains(Builder& b, const Row& row, const std::vector<Section>& sections, int chains, bool cycles) {
    std::vector<const Section*> hosts;
    for (const auto& section : sections)
        if (section.mixer >= 0) hosts.push_back(&section);
    if (hosts.empty()) return;
    for (int k = 0; k < chains; ++k) {
        const Section& host = *hosts[static_cast<size_t>(k) % hosts.size()];
        switch (row.aec) {
            case AecStyle::Chain:
                AddSourceChain(b, k, row, cycles, host);
                break;
            case AecStyle::Reference: {
                const int aec = AddInlineAec(b, k, host);
                b.modules[aec].match = b.modules[AddReference(b, k, host)].id;
                break;
            }
            case AecStyle::Redirect: {
                const int aec = AddInlineAec(b, k, host);
                // The analysis honours the first reference module only.
                if (k == 0) b.modules[AddReference(b, k, host)].match = b.modules[aec].id;
                break;
            }
            case AecStyle::Inline:
                AddInlineAec(b, k, host);
                break;
        }
    }
}

// The cost steps the analysis charges a module, as its cost rule counts them.
float CostSteps(const Module& module) {
    const CatalogueType& entry = CatalogueOf(module.type);
    const int outputs = static_cast<int>(module.outputs.size());
    if (module.type == kMatrixMixer) return entry.weight * static_cast<float>(module.inputs * outputs);
    if (entry.multiChannel) return entry.weight * static_cast<float>(std::max(module.inputs, outputs));
    return entry.weight;
}

// The CPU cost of one weight step: the fill needs a little more than every DSP holds.
float CpuUnit(const std::vector<Module>& modules, const Row& row, bool crossDspLoad) {
    if (!crossDspLoad) return 0.0f;
    float steps = 0.0f;
    for (const auto& module : modules)
        if (!module.inAecChain && module.type != kAec) steps += CostSteps(module);
    const float budget = 82.0f * static_cast<float>(std::max(row.dspNum, 1));
    return steps > 0.0f ? budget * 1.3f / steps : 0.0f;
}

void AppendNumber(std::string& text, const char* key, long value) {
    text += "\"";
    text += key;
    text += "\":";
    text += std::to_string(value);
}

void AppendString(std::string& text, const char* key, const std::string& value) {
    text += "\"";
    text += key;
    text += "\":\"";
    text += value;  // generated ids and tokens need no escapes
    text += "\"";
}

void AppendModule(std::string& text, const Module& module, const std::vector<Module>& modules) {
    text += "{";
    AppendString(text, "id", module.id);
    text += ",";
    AppendString(text, "token", module.token);
    if (!module.match.empty()) {
        text += ",";
        AppendString(text, "match_module_id", module.match);
    }
    text += ",";
    AppendNumber(text, "type", module.type);
    text += ",";
    AppendNumber(text, "tag_id", module.tag);
    text += ",";
    AppendNumber(text, "rx_num", module.inputs);
    text += ",";
    AppendNumber(text, "tx_num", static_cast<long>(module.outputs.size()));
    if (module.inputs > 0) {
        text += ",\"list_port_rx\":[";
        for (int i = 0; i < module.inputs; ++i) {
            text += i ? ",{" : "{";
            AppendNumber(text, "id", i);
            text += "}";
        }
        text += "]";
    }
    if (!module.outputs.empty()) {
        text += ",\"list_port_tx\":[";
        for (size_t p = 0; p < module.outputs.size(); ++p) {
            text += p ? ",{" : "{";
            AppendNumber(text, "id", static_cast<long>(p));
            text += ",\"list_next_port\":[";
            for (size_t c = 0; c < module.outputs[p].size(); ++c) {
                const Connection& connection = module.outputs[p][c];
                text += c ? ",{" : "{";
                AppendNumber(text, "id", connection.input);
                text += ",";
                AppendString(text, "m_id", modules[static_cast<size_t>(connection.target)].id);
                text += "}";
            }
            text += "]}";
        }
        text += "]";
    }
    text += "}";
}

std::string TopologyText(const std::vector<Module>& modules) {
    std::string text = R"({"contents":{"ipaddr":"192.168.1.100","version":2,"list_topo":[{"id":"generated",)"
                       R"("buffer_num":[0,0,0],"list_module":[)";
    text.reserve(modules.size() * 200);
    for (size_t i = 0; i < modules.size(); ++i) {
        if (i) text += ",";
        AppendModule(text, modules[i], modules);
    }
    text += "],\"list_route\":[]}]}}";
    return text;
}

std::string CostText(float cost) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.6g", static_cast<double>(cost));
    return buffer;
}

std::string ResourceText(float unit) {
    std::string text =
        R"({"project_filename":"generated.proj","topo_filename":"topology.json","fpga_filename":"fpga.bin",)"
        R"("dsp_filename":"dsp.ldr","default_preset_filename":"default_preset.json",)"
        R"("topo_output_binany_filename":"flowchart.db","preset_output_binary_filename":"preset.db","modules":[)";
    bool first = true;
    for (const auto& entry : Catalogue()) {
        // The AEC module's cost rule subtracts 4 from the catalogue value.
        const float cost = entry.type == kAec ? 4.0f + entry.weight * unit : entry.weight * unit;
        text += first ? "{" : ",{";
        first = false;
        AppendString(text, "module_name", entry.name);
        text += ",";
        AppendNumber(text, "module_type", entry.type);
        text += ",";
        AppendString(text, "module_create", std::string("Create_") + entry.name);
        text += ",\"cpu_ulitity\":" + CostText(cost) + ",";
        AppendNumber(text, "multiChannel", entry.multiChannel ? 1 : 0);
        text += ",";
        AppendNumber(text, "level_num", entry.levelNum);
        text += "}";
    }
    text += "]}";
    return text;
}

// The random shape. Modules are made in list order and fed by modules made
// before them: the first feeder mostly one of the last few made (so chains
// grow deep), the others anywhere before. AEC sources stand among the first
// tenth of the list, each feeding the next two modules made and, on its
// outputs 1 to 3, an AEC module a little later; so nearly everything after
// a source lies below it. A loop is a short strip below a module that feeds
// it again, as drawn loops are: small cycles, no component spanning the
// graph. Sinks close the list.
class RandomShape {
public:
    RandomShape(Builder& builder, const Row& row) : b(builder), row(row) {}

    void Build(int total, int aecSources, int loops) {
        const int sinks = std::max(1, total / 20);
        const int sources = std::max(1, total / 50);
        aecSources = std::clamp(aecSources, 0, std::max(0, (total - sinks - sources) / 4));
        const int body = total - sinks - sources - 2 * aecSources;
        for (int s = 0; s < sources; ++s) {
            const int type = b.random.Pick(kSourceTypes);
            feeders.push_back(AddWithOutputs("in" + std::to_string(s), type, b.NextTag(type)));
        }
        const int early = std::max(1, body / 10);
        int placed = 0;
        int loopsMade = 0;
        for (int i = 0; i < body;) {
            // The sources below position `early`, spread evenly over it.
            const int due = i < early ? static_cast<int>(int64_t{i + 1} * aecSources / early) : aecSources;
            while (placed < due) AddAecSource(placed++);
            const int module = AddProcessing(i++);
            // The loops spread evenly over the list.
            if (loopsMade < loops && int64_t{i} * loops >= int64_t{loopsMade + 1} * body) {
                i = AddLoop(module, i, body);
                ++loopsMade;
            }
            FinishAecModules();
        }
        for (const PendingAec& pending : pendingAec) AddAecModule(feeders.back(), pending.source);
        pendingAec.clear();
        for (int s = 0; s < sinks; ++s) {
            const int type = b.random.Pick(kSinkTypes);
            const int sink = b.Add("out" + std::to_string(s), type, b.NextTag(type));
            b.Connect(RandomOutput(AnyFeeder()), sink);
        }
    }

private:
    struct PendingAec {
        int source;
        int madeAfter;  // processing modules still to make before its AEC module
    };

    int AddWithOutputs(const std::string& id, int type, int tag) {
        const int module = b.Add(id, type, tag);
        const int outputs = 1 + b.random.Below(2);
        for (int k = 0; k < outputs; ++k) b.AddOutput(module);
        return module;
    }
    Tail RandomOutput(int module) {
        return {module, b.random.Below(static_cast<int>(b.modules[static_cast<size_t>(module)].outputs.size()))};
    }
    int AnyFeeder() { return b.random.Pick(feeders); }
    int RecentFeeder() {
        const int window = std::min<int>(64, static_cast<int>(feeders.size()));
        return feeders[feeders.size() - 1 - static_cast<size_t>(b.random.Below(window))];
    }
    void Feed(int from, int module) { b.Connect(RandomOutput(from), module); }

    void AddAecSource(int k) {
        const int tagRange = 12 - std::max(row.dspNum, 0);
        const int source = b.Add("far" + std::to_string(k), kAecSource, k % tagRange);
        for (int p = 0; p < 4; ++p) b.AddOutput(source);
        sourceTargets += 2;
        pendingSources.push_back(source);
        pendingAec.push_back({source, 1 + b.random.Below(8)});
    }

    int AddProcessing(int i) {
        const int module = AddWithOutputs("m" + std::to_string(i), b.random.Pick(kStripTypes), 0);
        if (sourceTargets > 0) {
            // The next two modules hang below the newest AEC source.
            b.Connect({pendingSources.back(), 0}, module);
            if (--sourceTargets % 2 == 0) pendingSources.pop_back();
        }
        Feed(b.random.Percent(60) ? RecentFeeder() : AnyFeeder(), module);
        const int more = b.random.Below(4) + (b.random.Percent(40) ? 1 : 0);
        for (int k = 0; k < more; ++k) Feed(AnyFeeder(), module);
        feeders.push_back(module);
        return module;
    }

    void FinishAecModules() {
        for (size_t k = 0; k < pendingAec.size();) {
            if (--pendingAec[k].madeAfter > 0) {
                ++k;
                continue;
            }
            const int source = pendingAec[k].source;
            pendingAec.erase(pendingAec.begin() + static_cast<std::ptrdiff_t>(k));
            AddAecModule(feeders.back(), source);
        }
    }
    // The AEC module of a source: input 0 from a module below the source,
    // inputs 1 to 3 from the source's outputs 1 to 3.
    void AddAecModule(int below, int source) {
        const int k = aecModules++;
        const int aec = AddWithOutputs("aec" + std::to_string(k), kAec, k);
        Feed(below, aec);
        for (int p = 1; p < 4; ++p) b.Connect({source, p}, aec);
        feeders.push_back(aec);
    }

    // A strip of one to six modules below `head`, each fed by the one
    // before only, the last feeding `head` again: nothing else reaches into
    // the strip, so the cycle holds the strip and the head alone. Returns
    // the next module number.
    int AddLoop(int head, int next, int body) {
        int last = head;
        for (int length = 1 + b.random.Below(6); length > 0 && next < body; --length) {
            const int module = AddWithOutputs("m" + std::to_string(next++), b.random.Pick(kStripTypes), 0);
            Feed(last, module);
            feeders.push_back(module);
            last = module;
        }
        if (last != head) b.Connect(b.NewOutput(last), head);
        return next;
    }

    Builder& b;
    const Row& row;
    std::vector<int> feeders;      // modules that later ones may be fed by: no sink, no AEC source
    std::vector<int> pendingSources;
    std::vector<PendingAec> pendingAec;
    int sourceTargets = 0;
    int aecModules = 0;
};

Generated GenerateRandom(const Options& options, const Row& row) {
    const int total = std::max(options.modules, 8);
    Builder b(options.seed);
    const int loops = options.loops < 0 ? 1 + total / 1000 : options.loops;
    RandomShape(b, row).Build(total, options.aecSources, row.loopDetection ? loops : 0);
    Generated generated;
    generated.topology = TopologyText(b.modules);
    generated.resource = ResourceText(CpuUnit(b.modules, row, options.crossDspLoad));
    return generated;
}

}  // namespace

Generated Generate(const Options& options) {
    const Row row = RowOf(options.productType, options.subtype);
    if (options.shape == Shape::Random) return GenerateRandom(options, row);
    const int total = std::max(options.modules, 1);
    Builder b(options.seed);

    int loops = options.loops < 0 ? 1 + total / 400 : options.loops;
    if (!row.loopDetection) loops = 0;
    const bool cycles = options.aecCycles && row.loopDetection && row.aec == AecStyle::Chain;
    int chains = options.aecChains < 0 ? 1 + total / 2000 : options.aecChains;
    if (row.aec == AecStyle::Inline) chains = std::min(chains, 1);
    // The chains need a section with a mixer to feed; drop those that do not fit.
    int reserved = 0;
    int fitting = 0;
    for (int k = 0; k < chains; ++k) {
        const int cost = ChainCost(row.aec, cycles, k);
        if (total - reserved - cost < 4) break;
        reserved += cost;
        ++fitting;
    }
    chains = fitting;

    std::vector<Section> sections;
    const std::vector<int> sizes = SectionSizes(b.random, total - reserved);
    for (size_t s = 0; s < sizes.size(); ++s) sections.push_back(BuildSection(b, static_cast<int>(s), sizes[s]));
    LinkZones(b, sections);
    AddLoops(b, sections, loops);
    AddAecChains(b, row, sections, chains, cycles);

    Generated generated;
    generated.topology = TopologyText(b.modules);
    generated.resource = ResourceText(CpuUnit(b.modules, row, options.crossDspLoad));
    generated.loops = loops;
    generated.aecCycles = cycles && chains > 0;
    return generated;
}

}  // namespace topogen
