/*
 * Prints cJSON trees as unformatted JSON and predicts how the printed numbers read back.
 * AppendNode and AppendChildren call each other down the tree, appending to one output string, and
 * leave scalars to AppendNumber and AppendString. KindOf and NumberOf give a reader the view of a
 * node that printing and parsing it again would give, without printing the whole tree. Parse makes
 * the owned tree, and MemberFinder looks up its members while moving a position forward through
 * one object.
 */
#include "cJson/json/JsonText.h"

#include <cctype>
#include <cfloat>
#include <climits>
#include <cmath>

#include <cjson/cJSON.h>

#include "cJson/reflect/TextNumbers.h"

namespace jsontext {
namespace {

// cJSON keeps flags such as cJSON_IsReference above the low byte of the type, so they must be
// masked off before comparing kinds.
constexpr int kKindMask = 0xFF;

// Whether the number prints as its int part.
bool PrintsAsInt(double d, int i) {
    // The tolerance is absolute: 1e-17 with int part 0 prints as 0. For 3000000000 the int part is
    // saturated at 2147483647, so the difference is large and the number takes another form.
    return std::fabs(static_cast<double>(i) - d) <= DBL_EPSILON && d <= INT_MAX && d >= INT_MIN;
}

void AppendChildren(const cJSON* node, bool withKeys, std::string& out) {
    for (const cJSON* child = node->child; child; child = child->next) {
        if (child != node->child) out += ',';
        if (withKeys) {
            AppendString(child->string, out);
            out += ':';
        }
        AppendNode(child, out);
    }
}

}  // namespace

int IntPartOf(double value) {
    // NaN fails both comparisons below and would reach the cast, which is undefined for NaN and
    // for values out of int range.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

// The order of the tests matters: 3000000000 is integral and prints in full before the 1e9 test
// could give it an exponent, while 2500000000.5 gets there and prints as 2.500000e+09. Negative
// zero equals 0 and loses its sign.
void AppendNumber(double d, int i, std::string& out) {
    if (!std::isfinite(d)) {
        out += "null";
    } else if (d == 0) {
        out += '0';
    } else if (PrintsAsInt(d, i)) {
        out += std::to_string(i);
    } else if (std::fabs(std::floor(d) - d) <= DBL_EPSILON && std::fabs(d) < 1.0e60) {
        out += FormatDouble("%.0f", d);
    } else if (std::fabs(d) < 1.0e-6 || std::fabs(d) > 1.0e9) {
        out += FormatDouble("%e", d);
    } else {
        out += FormatDouble("%f", d);
    }
}

void AppendString(const char* text, std::string& out) {
    out += '"';
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*p) {
        // Runs of bytes that need no escape go in at once.
        const unsigned char* run = p;
        while (*p >= 0x20 && *p != '"' && *p != '\\') ++p;
        out.append(reinterpret_cast<const char*>(run), static_cast<size_t>(p - run));
        // The run also stops at the terminating zero; without this break it would be escaped and
        // the loop would step past the end of the text.
        if (!*p) break;
        switch (*p) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default: out += FormatText("\\u%04x", static_cast<unsigned>(*p)); break;
        }
        ++p;
    }
    out += '"';
}

void AppendNode(const cJSON* node, std::string& out) {
    switch (node->type & kKindMask) {
        case cJSON_False: out += "false"; break;
        case cJSON_True: out += "true"; break;
        case cJSON_Number: AppendNumber(node->valuedouble, node->valueint, out); break;
        case cJSON_String: AppendString(node->valuestring, out); break;
        case cJSON_Raw: out += node->valuestring ? node->valuestring : ""; break;
        case cJSON_Array:
            out += '[';
            AppendChildren(node, false, out);
            out += ']';
            break;
        case cJSON_Object:
            out += '{';
            AppendChildren(node, true, out);
            out += '}';
            break;
        default: out += "null"; break;
    }
}

ReadBack ReadBackNumber(double d, int i) {
    // The default ReadBack has present false, which stands for the printed null.
    if (!std::isfinite(d)) return ReadBack{};
    // 0 and the numbers printed as their int part read back as that integer.
    if (d == 0) return ReadBack{0.0, 0, true};
    if (PrintsAsInt(d, i)) return ReadBack{static_cast<double>(i), i, true};
    // The other forms read back as cJSON's parser reads them.
    std::string text;
    // Digits can be lost here: 0.1234567 prints as 0.123457 and reads back as that.
    AppendNumber(d, i, text);
    cJSON* parsed = cJSON_ParseWithLength(text.data(), text.size());
    ReadBack back;
    if (parsed && cJSON_IsNumber(parsed)) back = ReadBack{parsed->valuedouble, parsed->valueint, true};
    cJSON_Delete(parsed);
    return back;
}

Kind KindOf(const cJSON* node, bool nested) {
    if (!node) return Kind::Null;
    switch (node->type & kKindMask) {
        case cJSON_False: return Kind::False;
        case cJSON_True: return Kind::True;
        case cJSON_Number: return (nested && !std::isfinite(node->valuedouble)) ? Kind::Null : Kind::Number;
        case cJSON_String: return Kind::String;
        case cJSON_Array: return Kind::Array;
        case cJSON_Object: return Kind::Object;
        default: return Kind::Null;
    }
}

// The node must be a number, so ask KindOf first; at the top level even an infinite value comes
// back as present.
ReadBack NumberOf(const cJSON* node, bool nested) {
    if (nested) return ReadBackNumber(node->valuedouble, node->valueint);
    return ReadBack{node->valuedouble, node->valueint, true};
}

const cJSON* FirstChild(const cJSON* node) { return node ? node->child : nullptr; }
const cJSON* NextSibling(const cJSON* node) { return node ? node->next : nullptr; }

const cJSON* Member(const cJSON* object, const char* key) { return cJSON_GetObjectItem(object, key); }

namespace {

// Key equality as cJSON's search has it; equal bytes need no case lookup.
bool SameKey(const char* a, const char* b) {
    for (;; ++a, ++b) {
        if (*a != *b && std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
        // Reached only when both characters match, so a zero here means both keys end together.
        if (*a == '\0') return true;
    }
}

}  // namespace

MemberFinder::MemberFinder(const cJSON* object) : object(object), next(object ? object->child : nullptr) {}

const cJSON* MemberFinder::Find(const char* key, bool sharesKey) {
    if (!sharesKey && key && next && next->string && SameKey(next->string, key)) {
        const cJSON* found = next;
        next = next->next;
        return found;
    }
    // A miss leaves next where it was: with members a and c, asking for b searches in vain, and c
    // is still found in order.
    return Member(object, key);
}

const char* StringOf(const cJSON* node) { return node->valuestring ? node->valuestring : ""; }

Tree Parse(const std::string& text) {
    size_t end = 0;
    return Parse(text, end);
}

Tree Parse(const std::string& text, size_t& end) {
    // cJSON skips a leading byte-order mark and white space and ignores what
    // follows the first complete value.
    end = 0;
    if (text.empty()) return Tree(cJSON_CreateObject(), cJSON_Delete);
    const char* parseEnd = nullptr;
    cJSON* root = cJSON_ParseWithLengthOpts(text.data(), text.size(), &parseEnd, false);
    // cJSON also sets parseEnd on failure, to the place of the error, so the root is tested to
    // keep end at 0.
    if (root && parseEnd) end = static_cast<size_t>(parseEnd - text.data());
    return Tree(root, cJSON_Delete);
}

}  // namespace jsontext
