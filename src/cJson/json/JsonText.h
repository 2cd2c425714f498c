// The JSON text of this library: cJSON's unformatted layout with the number
// rule below, and how a number reads back from that text.
#pragma once

#include <memory>
#include <string>

struct cJSON;

namespace jsontext {

// A number with the value d and cJSON's int part i: "0" for 0; the decimal i
// when d is that integer within the double epsilon and inside the 32-bit
// range; "%.0f" for other integral values below 1e60; "%e" below 1e-6 or
// above 1e9; "%f" otherwise. Non-finite values have no JSON form and print
// as null, as cJSON prints them.
void AppendNumber(double d, int i, std::string& out);
// A string between quotes; quote, backslash and the control characters
// escaped; the text ends at its first zero byte.
void AppendString(const char* text, std::string& out);
// The unformatted text of a node and everything below it.
void AppendNode(const cJSON* node, std::string& out);

// A number as it reads back from its printed text: value and int part as
// cJSON parses that text. `present` is false when the text is null (a
// non-finite value).
struct ReadBack {
    double value = 0;
    int intPart = 0;
    bool present = false;
};
ReadBack ReadBackNumber(double d, int i);

// cJSON's int part of a double (saturated at the 32-bit limits, 0 for NaN).
int IntPartOf(double value);

// The kinds of node that reading tells apart.
enum class Kind { Null, False, True, Number, String, Array, Object };

// The kind of a node as reading sees it: Null for no node at all. Below the
// top level of a parsed text (`nested`) a node reads as its printed text
// reads back, so a non-finite number there is Null.
Kind KindOf(const cJSON* node, bool nested);
// The value and int part of a number node as reading sees it (the printed
// text read back when nested).
ReadBack NumberOf(const cJSON* node, bool nested);
const cJSON* FirstChild(const cJSON* node);
const cJSON* NextSibling(const cJSON* node);
// The first member whose key equals key ignoring ASCII case; null if none.
const cJSON* Member(const cJSON* object, const char* key);
// The members of one object for keys asked in the order in which they
// usually stand there (a record's members, as the library writes them):
// each is found where the last one found ends, instead of by a search from
// the first member. Gives what Member gives.
class MemberFinder {
public:
    explicit MemberFinder(const cJSON* object);
    // `sharesKey`: a key asked earlier equals this one ignoring case (a
    // member found for it may then be the first for this key too).
    const cJSON* Find(const char* key, bool sharesKey);

private:
    const cJSON* object;
    // The member after the last one found in order: each member before it
    // was found for an earlier key, which equals no later key that shares
    // none, so that none of them is the first for such a key.
    const cJSON* next;
};
// A string node's text (it ends at its first zero byte).
const char* StringOf(const cJSON* node);

// A parsed text, deleted with the tree. Empty text gives an empty object;
// text that does not parse gives no tree.
using Tree = std::unique_ptr<cJSON, void (*)(cJSON*)>;
Tree Parse(const std::string& text);
// The same, setting `end` to the offset just after the value that was
// parsed (0 when nothing parsed, and for the empty text).
Tree Parse(const std::string& text, size_t& end);

}  // namespace jsontext
