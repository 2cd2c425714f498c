/*
 * Runs one input twice, first with the library's analysers and then with those made by
 * CreateReferenceAnalyser, and turns the two records into one line of text about the first
 * mismatch. CompareCalls makes the calls and hands both records to FirstDifference, which checks
 * the result, then the messages, then the files. An empty string means equal at each level, so a
 * later check runs only while the earlier ones have found nothing.
 */
#include "differential/DifferentialCall.h"

#include <algorithm>
#include <sstream>

#include "differential/ReferenceAnalyser.h"

namespace differential {
namespace {

std::string Describe(const fuzzcall::Received& message) {
    std::ostringstream out;
    out << "{" << message.level << ", " << message.code << ", \"" << message.text << "\"}";
    return out.str();
}

// Printable bytes around a position: control bytes and others beyond ASCII
// as \xNN.
std::string Excerpt(const std::string& text, size_t at) {
    // The test keeps the unsigned subtraction from wrapping near the start. For at = 100 the
    // excerpt covers bytes 60 to 139, with the differing byte 40 bytes in.
    const size_t from = at < 40 ? 0 : at - 40;
    const std::string part = text.substr(from, 80);
    std::string shown;
    // Unsigned, so that a byte such as 0xe9 gives the digit indexes 14 and 9 rather than a
    // negative index.
    for (unsigned char c : part) {
        if (c >= 0x20 && c < 0x7f) {
            shown += static_cast<char>(c);
        } else {
            static const char kHex[] = "0123456789abcdef";
            shown += "\\x";
            shown += kHex[c >> 4];
            shown += kHex[c & 15];
        }
    }
    return shown;
}

std::string MessageDifference(const CallRecord& library, const CallRecord& reference) {
    const size_t common = std::min(library.messages.size(), reference.messages.size());
    for (size_t i = 0; i < common; ++i) {
        const auto& a = library.messages[i];
        const auto& b = reference.messages[i];
        if (a.level != b.level || a.code != b.code || a.text != b.text)
            return "message " + std::to_string(i) + ": library " + Describe(a) + ", reference " + Describe(b);
    }
    // All shared positions match here, so only the lengths can differ. With 3 and 5 messages,
    // common is 3 and message 3 of the longer list is reported.
    if (library.messages.size() == reference.messages.size()) return std::string();
    const bool libraryLonger = library.messages.size() > reference.messages.size();
    const auto& extra = libraryLonger ? library.messages[common] : reference.messages[common];
    return "message " + std::to_string(common) + ": only the " + (libraryLonger ? "library" : "reference") +
           " gives " + Describe(extra);
}

}  // namespace

std::string FirstDifferingByte(const std::string& what, const std::optional<std::string>& library,
                               const std::optional<std::string>& reference) {
    // A file that is absent on one side and empty on the other counts as a difference.
    if (!library && !reference) return std::string();
    if (!library || !reference)
        return what + ": only the " + (library ? "library" : "reference") + " call wrote it";
    const std::string& a = *library;
    const std::string& b = *reference;
    if (a == b) return std::string();
    // Stops at the end of the shorter text: "abc" against "abcd" gives byte 3. That position
    // equals the shorter size, which substr in Excerpt still accepts.
    const auto mismatch = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
    const size_t at = static_cast<size_t>(mismatch.first - a.begin());
    return what + " differs at byte " + std::to_string(at) + " (sizes " + std::to_string(a.size()) + " and " +
           std::to_string(b.size()) + ")\n  library:   " + Excerpt(a, at) + "\n  reference: " + Excerpt(b, at);
}

std::string FirstDifference(const CallRecord& library, const CallRecord& reference) {
    if (library.result != reference.result)
        return "result: library " + std::to_string(library.result) + ", reference " + std::to_string(reference.result);
    std::string difference = MessageDifference(library, reference);
    if (difference.empty()) difference = FirstDifferingByte(fuzzcall::kLogFile, library.log, reference.log);
    if (difference.empty()) difference = FirstDifferingByte("the output document", library.output, reference.output);
    if (difference.empty()) difference = FirstDifferingByte(fuzzcall::kFlowchartFile, library.flowchart, reference.flowchart);
    return difference;
}

std::string CompareCalls(const fuzzcall::PrivateFolder& folder, const fuzzcall::Product& product,
                         const fuzzcall::Inputs& inputs) {
    const CallRecord library = fuzzcall::RunCall(folder, product, inputs);
    const CallRecord reference = fuzzcall::RunCall(folder, product, inputs, CreateReferenceAnalyser);
    return FirstDifference(library, reference);
}

}  // namespace differential
