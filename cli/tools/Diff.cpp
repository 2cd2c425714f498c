/*
 * Compares two topology documents or two flowchart images and reports the differences as a
 * summary, a full list or JSON, and as an HTML page on request. RunDiff checks the option pairs
 * before it opens a file, then loads the inputs, and then checks the rules that depend on their
 * kind. The list of changes is built once, and the summary, the page and the printed output draw
 * on it. The sides and the page hold pointers to RunDiff's locals, which must therefore outlive
 * them.
 */
#include "tools/Diff.h"

#include <cstdio>

#include "support/Args.h"
#include "report/Report.h"
#include "support/CommandOptions.h"
#include "tools/DiffSummary.h"
#include "tools/Graph.h"
#include "tools/JsonWriter.h"
#include "tools/ToolCommands.h"
#include "tools/TopoView.h"

namespace cli::tools {

namespace {

const char kCommand[] = "diff";

enum class InputKind { kDocument, kImage };

// kind tells which of the other two members to read. LoadInput tries the document first, so only
// kind, not the state of document, says that an image was found.
struct DiffInput {
    InputKind kind = InputKind::kDocument;
    TopoDocument document;
    flowchart::DecodedImage image;
};

bool StartsLikeJson(const std::string& bytes) {
    // compare looks at no more bytes than there are, so a text shorter than three bytes is unequal
    // and the search starts at 0.
    const size_t start = bytes.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;  // a byte-order mark
    const size_t first = bytes.find_first_not_of(" \t\r\n", start);
    // Only the first byte after the blanks decides; an empty or all-blank text gives npos and is
    // not JSON.
    return first != std::string::npos && (bytes[first] == '{' || bytes[first] == '[');
}

// A document is what the library's reader takes as one; an image is binary
// at least as long as the header. A text that looks like JSON but does not
// read is an image only when its CRC says so.
bool LoadInput(const std::string& path, DiffInput& input, std::string& problem) {
    std::string bytes;
    if (!ReadWholeFile(path, bytes, problem)) return false;
    const DocumentRead read = api::ReadDocumentText(bytes, input.document);
    // Refused here so that a half-read document neither gets compared, with its lost members
    // showing up as differences, nor falls through to the image test.
    if (read == DocumentRead::kPart) {
        problem = path + " reads only in part as a topology document (a member of the wrong shape)";
        return false;
    }
    if (read == DocumentRead::kWhole) {
        input.kind = InputKind::kDocument;
        return true;
    }
    const auto* image = reinterpret_cast<const uint8_t*>(bytes.data());
    // The length test must come first, as it keeps input shorter than a header away from
    // VerifyImage and DecodeImage. Binary input passes without its CRC being checked, so an image
    // with a wrong CRC can still be compared.
    if (bytes.size() >= flowchart::kHeaderSize &&
        (!StartsLikeJson(bytes) || flowchart::VerifyImage(image, bytes.size()))) {
        input.kind = InputKind::kImage;
        input.image = flowchart::DecodeImage(image, bytes.size());
        return true;
    }
    problem = path + " is neither a topology document nor a flowchart image";
    return false;
}

// The form for people: an empty text appears as a pair of quotes, so that the line does not seem
// to lack a value.
std::string ValueText(const DiffValue& value) {
    switch (value.kind) {
        case DiffValue::Kind::kNone:
            return "none";
        case DiffValue::Kind::kText:
            return value.text.empty() ? "\"\"" : value.text;
        case DiffValue::Kind::kNumber:
            break;
    }
    if (!value.hex) return std::to_string(value.number);
    char text[24];
    // At least eight digits: 26 gives 0x0000001a. A negative number shows its 64-bit pattern, 16
    // digits for -1, which with the prefix and the end mark takes 19 of the 24 bytes.
    std::snprintf(text, sizeof text, "0x%08llx", static_cast<unsigned long long>(value.number));
    return text;
}

const char* SubjectName(DiffSubject::Kind kind) {
    switch (kind) {
        case DiffSubject::Kind::kDocument:
            return "document";
        case DiffSubject::Kind::kTopology:
            return "topology";
        case DiffSubject::Kind::kImage:
            return "image";
        case DiffSubject::Kind::kHeader:
            return "header";
        case DiffSubject::Kind::kDsp:
            return "dsp";
        case DiffSubject::Kind::kModule:
            return "module";
        case DiffSubject::Kind::kRoute:
            break;
    }
    return "route";
}

std::string SubjectText(const DiffSubject& subject) {
    switch (subject.kind) {
        case DiffSubject::Kind::kDsp:
            return "dsp " + std::to_string(subject.dsp);
        case DiffSubject::Kind::kModule:
            // The first occurrence stays bare and later ones get a suffix: module 7, then module
            // 7#2.
            return "module " + ValueText(subject.module) +
                   (subject.occurrence > 1 ? "#" + std::to_string(subject.occurrence) : "");
        case DiffSubject::Kind::kRoute:
            return "route dest " + std::to_string(subject.dest) + " source " + std::to_string(subject.source);
        default:
            break;
    }
    return SubjectName(subject.kind);
}

const char* ChangeName(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::kChanged:
            return "changed";
        case ChangeKind::kAdded:
            return "added";
        case ChangeKind::kRemoved:
            break;
    }
    return "removed";
}

// Numbers go out as plain JSON integers even when hex is set, which matters to ValueText alone.
void WriteValue(JsonWriter& json, const DiffValue& value) {
    switch (value.kind) {
        case DiffValue::Kind::kNone:
            json.Null();
            return;
        case DiffValue::Kind::kText:
            json.String(value.text);
            return;
        case DiffValue::Kind::kNumber:
            json.Int(value.number);
            return;
    }
}

// Adds fields to the object that the caller has open and neither begins nor ends one.
void WriteSubject(JsonWriter& json, const DiffSubject& subject) {
    json.Field("subject", SubjectName(subject.kind));
    switch (subject.kind) {
        case DiffSubject::Kind::kDsp:
            json.Field("dsp", subject.dsp);
            break;
        case DiffSubject::Kind::kModule:
            // A module's id may be a number or a text, so it goes through WriteValue, not Field.
            json.Key("module");
            WriteValue(json, subject.module);
            json.Field("occurrence", subject.occurrence);
            break;
        case DiffSubject::Kind::kRoute:
            json.Field("dest", static_cast<long long>(subject.dest));
            json.Field("source", static_cast<long long>(subject.source));
            break;
        default:
            break;
    }
}

}  // namespace

DiffValue DiffValue::Number(int64_t value, bool hex) {
    DiffValue number;
    number.kind = Kind::kNumber;
    number.number = value;
    number.hex = hex;
    return number;
}

DiffValue DiffValue::Text(std::string value) {
    DiffValue text;
    text.kind = Kind::kText;
    text.text = std::move(value);
    return text;
}

// hex is left out of the comparison, being a matter of display: 26 equals 26 whether shown as
// decimal or as 0x0000001a. Values of different kinds are unequal, so the number 7 is not the text
// "7".
bool DiffValue::operator==(const DiffValue& other) const {
    if (kind != other.kind) return false;
    if (kind == Kind::kNumber) return number == other.number;
    return kind == Kind::kNone || text == other.text;
}

// A change from 3 to 5 in field f of module 7 reads "module 7: f 3 -> 5"; an added module with no
// field reads "module 7: added". The values of an added or removed item are not shown here, though
// WriteChange does write them.
std::string ChangeLine(const Change& change) {
    std::string line = SubjectText(change.subject) + ":";
    if (!change.field.empty()) line += " " + change.field;
    if (change.kind == ChangeKind::kChanged) {
        line += " " + ValueText(change.before) + " -> " + ValueText(change.after);
    } else {
        line += std::string(" ") + ChangeName(change.kind);
    }
    // Ids come from the files: no control character reaches the terminal.
    return PrintableId(line) + "\n";
}

std::string DiffText(const std::vector<Change>& changes) {
    std::string text;
    for (const Change& change : changes) text += ChangeLine(change);
    return text;
}

void WriteChange(JsonWriter& json, const Change& change) {
    json.BeginObject();
    WriteSubject(json, change.subject);
    json.Key("field");
    // An empty field means that the change concerns the subject as a whole; it is written as null
    // so that the key is present in every change.
    if (change.field.empty()) {
        json.Null();
    } else {
        json.String(change.field);
    }
    json.Field("change", ChangeName(change.kind)).Key("before");
    WriteValue(json, change.before);
    json.Key("after");
    WriteValue(json, change.after);
    json.Field("meaning", MeaningName(change.meaning));
    json.EndObject();
}

std::string DiffJson(const std::vector<Change>& changes, const DiffSummary& summary, const std::string& kind,
                     const std::string& pathA, const std::string& pathB) {
    JsonWriter json;
    json.BeginObject().Field("kind", kind).Field("a", pathA).Field("b", pathB);
    // An empty list is not enough: changed loads also make the two differ. RunDiff uses the same
    // condition for its exit status, and the two must stay in step.
    json.Field("same", changes.empty() && !summary.LoadChanged()).Key("changes").BeginArray();
    for (const Change& change : changes) WriteChange(json, change);
    json.EndArray().Key("summary");
    WriteDiffSummary(json, summary, changes);
    json.EndObject();
    return json.Text();
}

namespace {

// The resource files of A's and B's compiles, empty for none, or a usage
// problem.
bool ResourcePaths(const ParsedArgs& parsed, std::string& pathA, std::string& pathB, std::string& problem) {
    const bool both = parsed.Has("resource");
    const bool eachA = parsed.Has("resource-a");
    const bool eachB = parsed.Has("resource-b");
    if (both && (eachA || eachB)) {
        problem = "give --resource for both compiles, or --resource-a and --resource-b, not both";
        return false;
    }
    // True when exactly one of the pair was given. Past this test either both are there or neither
    // is.
    if (eachA != eachB) {
        problem = "--resource-a and --resource-b go together (--resource gives one file for both)";
        return false;
    }
    // With --resource both paths are the same, and RunDiff loads the file once for each side.
    pathA = both ? parsed.Value("resource") : parsed.Value("resource-a");
    pathB = both ? parsed.Value("resource") : parsed.Value("resource-b");
    return true;
}

bool LoadResource(const std::string& path, ExportModules& resource, std::string& problem) {
    // An empty path counts as success and leaves resource untouched; LoadFile's result is taken as
    // a failure when it is 0.
    if (path.empty() || resource.LoadFile(path) != 0) return true;
    problem = "cannot read the resource file " + path;
    return false;
}

// LoadInput with images refused; problem is set on either way out with false.
bool LoadDocument(const std::string& path, DiffInput& input, std::string& problem) {
    if (!LoadInput(path, input, problem)) return false;
    if (input.kind == InputKind::kDocument) return true;
    problem = path + " is an image, not the analysed document of a compile";
    return false;
}

}  // namespace

// The status follows diff(1): 0 for no difference, 1 for a difference, 2 for trouble. That is why
// unreadable files and a failed report return kExitUsage here, since kExitFailure would read as
// "they differ".
int RunDiff(const std::vector<std::string>& args, Io& io) {
    ParsedArgs parsed;
    std::string problem;
    if (!ParseArgs(args, DiffOptionSpecs(), parsed, problem)) return UsageError(io, kCommand, problem);
    if (parsed.positionals.size() != 2)
        return UsageError(io, kCommand, "expects two files to compare (mervane diff A B [--all] [--json])");
    std::string resourceA;
    std::string resourceB;
    if (!ResourcePaths(parsed, resourceA, resourceB, problem)) return UsageError(io, kCommand, problem);
    const bool withDocuments = parsed.Has("document-a");
    if (withDocuments != parsed.Has("document-b"))
        return UsageError(io, kCommand, "--document-a and --document-b go together");
    const std::string& pathA = parsed.positionals[0];
    const std::string& pathB = parsed.positionals[1];
    DiffInput a;
    DiffInput b;
    // The || stops at the first file that fails, so problem speaks of A when both are bad.
    if (!LoadInput(pathA, a, problem) || !LoadInput(pathB, b, problem)) {
        io.err << "mervane diff: " << problem << "\n";
        return kExitUsage;
    }
    if (a.kind != b.kind) {
        io.err << "mervane diff: " << pathA << " is " << (a.kind == InputKind::kImage ? "an image" : "a document")
               << " and " << pathB << " is " << (b.kind == InputKind::kImage ? "an image" : "a document")
               << "; compare two documents or two images\n";
        return kExitUsage;
    }
    const bool images = a.kind == InputKind::kImage;
    // This rule and the next need the kind of the inputs, so they can't move up to the other
    // option checks.
    if (!images && withDocuments)
        return UsageError(io, kCommand, "--document-a and --document-b go with two images, and A and B are documents");
    // Looking at resourceA is enough, as ResourcePaths lets a resource through only for both
    // sides.
    if (images && !withDocuments && !resourceA.empty())
        return UsageError(io, kCommand,
                          "the loads come from the analysed documents: with two images, give --document-a and "
                          "--document-b too");
    DiffInput documentA;
    DiffInput documentB;
    ExportModules catalogueA;
    ExportModules catalogueB;
    // Companion documents are loaded only when given; otherwise documentA and documentB stay as
    // constructed. The first failure ends the chain and leaves its own text in problem.
    if ((withDocuments && (!LoadDocument(parsed.Value("document-a"), documentA, problem) ||
                           !LoadDocument(parsed.Value("document-b"), documentB, problem))) ||
        !LoadResource(resourceA, catalogueA, problem) || !LoadResource(resourceB, catalogueB, problem)) {
        io.err << "mervane diff: " << problem << "\n";
        return kExitUsage;
    }
    // With two images the topologies come from the companion documents, with two documents from
    // the inputs themselves.
    const jTopo* topoA = api::FirstTopology(images ? documentA.document : a.document);
    const jTopo* topoB = api::FirstTopology(images ? documentB.document : b.document);
    const std::vector<Change> changes =
        images ? DiffImages(a.image, b.image, topoA, topoB) : DiffDocuments(a.document, b.document);
    // A null catalogue says that no resource file was given, which an empty catalogue would not
    // tell apart from a file without modules.
    const DiffSide sideA{topoA, resourceA.empty() ? nullptr : &catalogueA, images ? &a.image : nullptr};
    const DiffSide sideB{topoB, resourceB.empty() ? nullptr : &catalogueB, images ? &b.image : nullptr};
    const DiffSummary summary = SummariseDiff(changes, sideA, sideB, !images);
    // The page comes in addition to the printed output and before it, so a report that can't be
    // written ends the command with nothing on out.
    if (parsed.Has("report")) {
        report::DiffReportInput page;
        page.changes = &changes;
        page.summary = &summary;
        page.kind = images ? "images" : "documents";
        page.pathA = pathA;
        page.pathB = pathB;
        page.topoA = topoA;
        page.topoB = topoB;
        page.catalogueB = resourceB.empty() ? nullptr : &catalogueB;
        page.dotProgram = FindDot();
        if (!report::WriteReport(parsed.Value("report"), report::DiffReportHtml(page), problem)) {
            io.err << "mervane diff: " << problem << "\n";
            return kExitUsage;
        }
    }
    // --json wins when --all is given too; the JSON holds every change anyway.
    if (parsed.Has("json")) {
        io.out << DiffJson(changes, summary, images ? "images" : "documents", pathA, pathB) << "\n";
    } else if (parsed.Has("all")) {
        io.out << LoadChangeText(summary) << DiffText(changes);
    } else {
        io.out << DiffSummaryText(summary, changes);
    }
    // As diff(1): output that cannot be written is trouble, not a difference.
    if (!io.out.flush()) return kExitUsage;
    return changes.empty() && !summary.LoadChanged() ? kExitOk : kExitFailure;
}

}  // namespace cli::tools
