// mervane._engine: the Python package's way into the session API. Each call
// takes bytes and numbers from the package's Python side, runs the library
// with the interpreter lock released (the library itself lets one compile run
// at a time), keeps everything the call gives in C++ and converts it to
// Python objects only once the call is over, so that no Python code runs
// inside the library. An interrupt that arrives during a call is raised when
// the call returns. Results in the tools' JSON forms are the tools' own text,
// so that the package and `mervane ... --json` cannot drift apart; diff and
// graph run the tool's own commands in this process.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cjson/cJSON.h>

#include <climits>
#include <map>
#include <memory>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "Cli.h"
#include "api/Products.h"
#include "api/Session.h"
#include "report/Report.h"
#include "tools/CompileCounts.h"
#include "tools/Graph.h"
#include "tools/JsonWriter.h"
#include "tools/Summary.h"
#include "tools/Validate.h"

namespace {

using cli::tools::JsonWriter;

// Owns a reference; releases it unless handed on.
class Owned {
public:
    explicit Owned(PyObject* object = nullptr) : object(object) {}
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
    ~Owned() { Py_XDECREF(object); }
    PyObject* get() const { return object; }
    PyObject* release() { return std::exchange(object, nullptr); }

private:
    PyObject* object;
};

// None, or the bytes of a bytes object. False with a TypeError set otherwise.
bool OptionalBytes(PyObject* value, const char* what, std::optional<std::string>& bytes) {
    if (value == Py_None) return true;
    if (!PyBytes_Check(value)) {
        PyErr_Format(PyExc_TypeError, "%s must be bytes or None", what);
        return false;
    }
    bytes.emplace(PyBytes_AS_STRING(value), static_cast<size_t>(PyBytes_GET_SIZE(value)));
    return true;
}

bool RequiredBytes(PyObject* value, const char* what, std::string& bytes) {
    std::optional<std::string> given;
    if (!OptionalBytes(value, what, given)) return false;
    if (!given) {
        PyErr_Format(PyExc_TypeError, "%s must be bytes", what);
        return false;
    }
    bytes = std::move(*given);
    return true;
}

// A file given by its path, or a text in memory; `name` is the caller's name
// of it, which findings give.
bool SourceOf(PyObject* path, PyObject* text, const char* name, api::Source& source) {
    std::optional<std::string> pathBytes, textBytes;
    if (!OptionalBytes(path, "a path", pathBytes) || !OptionalBytes(text, "a text", textBytes)) return false;
    if (textBytes) {
        source = api::Source::Text(std::move(*textBytes), name);
    } else if (pathBytes) {
        source = api::Source::File(std::move(*pathBytes), name);
    } else {
        PyErr_SetString(PyExc_TypeError, "a source needs a path or a text");
        return false;
    }
    return true;
}

PyObject* BytesOf(const std::string& text) {
    return PyBytes_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

PyObject* BytesOrNone(bool present, const std::string& text) {
    if (!present) Py_RETURN_NONE;
    return BytesOf(text);
}

// Runs `work` with the interpreter lock released. False with a Python error
// set when it threw, or when a signal came meanwhile and its handler raised:
// the interrupt is the caller's answer then, and the work's result goes.
template <typename Work>
bool RunReleased(Work&& work) {
    bool outOfMemory = false;
    std::string failure;
    Py_BEGIN_ALLOW_THREADS
    try {
        work();
    } catch (const std::bad_alloc&) {
        outOfMemory = true;
    } catch (const std::exception& error) {
        failure = error.what();
        if (failure.empty()) failure = "unknown failure";
    } catch (...) {
        failure = "unknown failure";
    }
    Py_END_ALLOW_THREADS
    if (PyErr_CheckSignals() < 0) return false;
    if (outOfMemory) {
        PyErr_NoMemory();
        return false;
    }
    if (!failure.empty()) {
        PyErr_Format(PyExc_RuntimeError, "the library failed: %s", failure.c_str());
        return false;
    }
    return true;
}

// The path of each cut loop, by its input (module, position). The call's own
// report does not trace the loops, so a topology with cut loops is analysed
// once more in memory, as validate analyses it, which traces them.
using LoopPathsByInput = std::map<std::pair<std::string, int>, std::vector<std::string>>;

LoopPathsByInput TracedLoopPaths(const api::CompileRequest& compile) {
    api::CheckRequest check;
    check.topology = compile.topology;
    check.resource = compile.resource;
    check.product = std::make_pair(compile.productType, compile.subtype);
    const api::CheckResult checked = api::Check(check);
    LoopPathsByInput paths;
    if (!checked.report) return paths;
    for (const ReportedLoopCut& cut : checked.report->loopsCut) paths[{cut.module, cut.input}] = cut.path;
    return paths;
}

// The parts of the analysis report that the compile's summary holds only as
// warning texts: the loops cut, each with its path, and the modules left out.
std::string ReportExtrasJson(const AnalysisReport& report, const LoopPathsByInput& loopPaths) {
    JsonWriter json;
    json.BeginObject().Key("loops_cut").BeginArray();
    for (const ReportedLoopCut& cut : report.loopsCut) {
        json.BeginObject().Field("module", cut.module).Field("input", cut.input).Field("source", cut.source);
        json.Field("source_output", cut.sourceOutput).Key("via").BeginArray();
        for (const std::string& id : cut.via) json.String(id);
        json.EndArray().Key("path").BeginArray();
        const auto traced = loopPaths.find({cut.module, cut.input});
        for (const std::string& id : traced == loopPaths.end() ? cut.path : traced->second) json.String(id);
        json.EndArray().EndObject();
    }
    json.EndArray().Key("left_out").BeginArray();
    for (const std::string& id : report.leftOut) json.String(id);
    json.EndArray().EndObject();
    return json.Text();
}

PyObject* MessagesOf(const std::vector<api::CallMessage>& messages) {
    Owned list(PyList_New(static_cast<Py_ssize_t>(messages.size())));
    if (!list.get()) return nullptr;
    for (size_t i = 0; i < messages.size(); ++i) {
        const api::CallMessage& message = messages[i];
        PyObject* item = Py_BuildValue("(iiy#)", message.level, message.code, message.text.data(),
                                       static_cast<Py_ssize_t>(message.text.size()));
        if (!item) return nullptr;
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item);
    }
    return list.release();
}

// The whole result of a compile, kept for the report page that a Result may
// be asked for afterwards.
constexpr char kResultCapsule[] = "mervane._engine.CompileResult";

void DeleteResult(PyObject* capsule) {
    delete static_cast<api::CompileResult*>(PyCapsule_GetPointer(capsule, kResultCapsule));
}

// compile(topology_path, topology_text, topology_name, resource_path,
//         resource_text, resource_name, product, subtype, output, folder)
// -> (returned, messages, document, image, log, summary, findings, report
//     extras, kept result); paths and names as bytes, the names as the
//     findings give them
PyObject* Compile(PyObject*, PyObject* args) {
    PyObject *topologyPath, *topologyText, *resourcePath, *resourceText, *output, *folder;
    const char *topologyName, *resourceName;
    int product, subtype;
    if (!PyArg_ParseTuple(args, "OOyOOyiiOO", &topologyPath, &topologyText, &topologyName, &resourcePath,
                          &resourceText, &resourceName, &product, &subtype, &output, &folder))
        return nullptr;
    api::CompileRequest request;
    std::optional<std::string> outputPath;
    std::string callFolder;
    if (!SourceOf(topologyPath, topologyText, topologyName, request.topology) ||
        !SourceOf(resourcePath, resourceText, resourceName, request.resource) ||
        !OptionalBytes(output, "the output path", outputPath) || !RequiredBytes(folder, "the call folder", callFolder))
        return nullptr;
    request.productType = product;
    request.subtype = subtype;
    request.output = outputPath.value_or("");
    request.callFolder = callFolder;
    request.withFindings = true;

    auto compiled = std::make_unique<api::CompileResult>();  // large: off the stack
    std::string summary, findings, extras;
    bool summarised = false;
    if (!RunReleased([&] {
            *compiled = api::Compile(request);
            const AnalysisReport& report = compiled->report;
            extras = ReportExtrasJson(report, report.loopsCut.empty() ? LoopPathsByInput() : TracedLoopPaths(request));
            if (compiled->findings) findings = cli::tools::FindingsJson(*compiled->findings);
            // As `mervane compile` prints it: for a call that returned 0 and
            // wrote its analysed topology.
            if (compiled->result != 0 || !compiled->outputWritten) return;
            cli::tools::CompileSummary built;
            std::string problem;
            summarised = cli::tools::SummariseCompile(*compiled, request.output, built, problem);
            if (summarised) summary = cli::tools::SummaryJson(built);
        }))
        return nullptr;

    const api::CompileResult& result = *compiled;
    const Owned parts[] = {
        Owned(MessagesOf(result.messages)),
        Owned(BytesOrNone(result.outputWritten, result.outputText)),
        Owned(BytesOrNone(result.imageWritten, std::string(result.Image().begin(), result.Image().end()))),
        Owned(BytesOrNone(result.logWritten, result.log)),
        Owned(BytesOrNone(summarised, summary)),
        Owned(BytesOrNone(result.findings.has_value(), findings)),
        Owned(BytesOf(extras)),
    };
    for (const Owned& part : parts)
        if (!part.get()) return nullptr;
    Owned kept(PyCapsule_New(compiled.get(), kResultCapsule, DeleteResult));
    if (!kept.get()) return nullptr;
    compiled.release();
    return Py_BuildValue("(iOOOOOOOO)", result.result, parts[0].get(), parts[1].get(), parts[2].get(), parts[3].get(),
                         parts[4].get(), parts[5].get(), parts[6].get(), kept.get());
}

// report_html(kept result, topology name, resource name, output name,
//             product, subtype, resource path, resource text) -> the page of
// `mervane compile --report` as bytes; the resource (path or text, either
// may be None) gives the module type names.
PyObject* ReportHtml(PyObject*, PyObject* args) {
    PyObject *capsule, *resourcePath, *resourceText;
    const char *topologyName, *resourceName, *outputName;
    int product, subtype;
    if (!PyArg_ParseTuple(args, "OyyyiiOO", &capsule, &topologyName, &resourceName, &outputName, &product, &subtype,
                          &resourcePath, &resourceText))
        return nullptr;
    const auto* result = static_cast<const api::CompileResult*>(PyCapsule_GetPointer(capsule, kResultCapsule));
    if (!result) return nullptr;
    std::optional<std::string> path, text;
    if (!OptionalBytes(resourcePath, "the resource path", path) || !OptionalBytes(resourceText, "the resource text", text))
        return nullptr;
    std::string html;
    if (!RunReleased([&] {
            ExportModules catalogue;
            bool named = false;
            if (path) {
                named = api::LoadCatalogue(*path, catalogue) != 0;
            } else if (text) {
                cJSON* tree = cJSON_Parse(text->c_str());
                catalogue.LoadTree(*text, tree);
                named = tree != nullptr;
                cJSON_Delete(tree);
            }
            cli::report::CompileReportInput input;
            input.result = result;
            input.topology = topologyName;
            input.resource = resourceName;
            input.output = outputName;
            input.productType = product;
            input.subtype = subtype;
            // The counts of compile's "done" line (the Python call prints no
            // warning on an analysed topology).
            cli::tools::CompileSummary summary;
            std::string problem;
            const bool summarised = result->result == 0 && result->outputWritten &&
                                    cli::tools::SummariseCompile(*result, outputName, summary, problem);
            const cli::tools::CompileCounts counts =
                cli::tools::CountCompile(*result, summarised ? &summary : nullptr, false);
            input.errors = counts.errors;
            input.warnings = counts.warnings;
            input.catalogue = named ? &catalogue : nullptr;
            input.dotProgram = cli::tools::FindDot();
            html = cli::report::CompileReportHtml(input);
        }))
        return nullptr;
    return BytesOf(html);
}

// validate(topology_path, topology_text, topology_name, resource_path,
//          resource_text, resource_name, product, subtype) -> findings JSON;
// product None: no analysis, resource path and text None: no resource.
PyObject* Validate(PyObject*, PyObject* args) {
    PyObject *topologyPath, *topologyText, *resourcePath, *resourceText, *product;
    const char *topologyName, *resourceName;
    int subtype;
    if (!PyArg_ParseTuple(args, "OOyOOyOi", &topologyPath, &topologyText, &topologyName, &resourcePath,
                          &resourceText, &resourceName, &product, &subtype))
        return nullptr;
    api::CheckRequest request;
    if (!SourceOf(topologyPath, topologyText, topologyName, request.topology)) return nullptr;
    if (resourcePath != Py_None || resourceText != Py_None) {
        request.resource.emplace();
        if (!SourceOf(resourcePath, resourceText, resourceName, *request.resource)) return nullptr;
    }
    if (product != Py_None) {
        const long type = PyLong_AsLong(product);
        if (type == -1 && PyErr_Occurred()) return nullptr;
        if (type < INT_MIN || type > INT_MAX) {
            PyErr_SetString(PyExc_OverflowError, "the product type is outside the range of a C int");
            return nullptr;
        }
        request.product = std::make_pair(static_cast<int>(type), subtype);
    }
    std::string findings;
    if (!RunReleased([&] { findings = cli::tools::FindingsJson(api::Check(request).findings); })) return nullptr;
    return BytesOf(findings);
}

// run_tool(arguments) -> (exit code, out, err): one command of the
// command-line tool, run in this process on byte arguments, its two streams
// kept. For the tools whose outputs the package hands on as the tool gives
// them (diff, graph).
PyObject* RunTool(PyObject*, PyObject* args) {
    PyObject* list;
    if (!PyArg_ParseTuple(args, "O!", &PyList_Type, &list)) return nullptr;
    std::vector<std::string> arguments;
    for (Py_ssize_t i = 0; i < PyList_GET_SIZE(list); ++i) {
        std::string argument;
        if (!RequiredBytes(PyList_GET_ITEM(list, i), "an argument", argument)) return nullptr;
        arguments.push_back(std::move(argument));
    }
    std::ostringstream out, err;
    int code = cli::kExitUsage;
    if (!RunReleased([&] {
            cli::Io io{out, err, cli::Environment{}};
            code = cli::RunCli(arguments, io);
        }))
        return nullptr;
    return Py_BuildValue("(iNN)", code, BytesOf(out.str()), BytesOf(err.str()));
}

PyObject* IsSupported(PyObject*, PyObject* args) {
    int product, subtype;
    if (!PyArg_ParseTuple(args, "ii", &product, &subtype)) return nullptr;
    return PyBool_FromLong(api::ProductSettingsOf(product, subtype).has_value());
}

// products() -> [(type, subtypes, analyser, dsp count)], the table's order.
PyObject* Products(PyObject*, PyObject*) {
    const std::vector<api::ProductListing> listings = api::ProductListings();
    Owned list(PyList_New(0));
    if (!list.get()) return nullptr;
    for (const api::ProductListing& row : listings) {
        Owned item(Py_BuildValue("(issi)", row.type, row.subtypes.c_str(), row.analyser, row.settings.dspNum));
        if (!item.get() || PyList_Append(list.get(), item.get()) < 0) return nullptr;
    }
    return list.release();
}

PyMethodDef kMethods[] = {
    {"compile", Compile, METH_VARARGS, "One compile through the session API."},
    {"report_html", ReportHtml, METH_VARARGS, "The report page of a kept compile result."},
    {"validate", Validate, METH_VARARGS, "The document checks of mervane validate, as its JSON."},
    {"run_tool", RunTool, METH_VARARGS, "One command of the command-line tool, with its exit code and streams."},
    {"is_supported", IsSupported, METH_VARARGS, "Whether a product type and subtype select an analyser."},
    {"products", Products, METH_NOARGS, "The product table."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef kModule = {PyModuleDef_HEAD_INIT, "mervane._engine",
                       "The Mervane library's session API for the mervane package.", -1, kMethods,
                       nullptr, nullptr, nullptr, nullptr};

}  // namespace

PyMODINIT_FUNC PyInit__engine() { return PyModule_Create(&kModule); }
