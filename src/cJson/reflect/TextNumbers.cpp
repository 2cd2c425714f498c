#include "cJson/reflect/TextNumbers.h"

#include <clocale>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

bool IsCSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// The decimal separator of the C library's current locale. Our texts always
// use '.', whatever locale the host program has set.
char LocaleDecimalPoint() {
    const struct lconv* conv = std::localeconv();
    return (conv && conv->decimal_point && conv->decimal_point[0]) ? conv->decimal_point[0] : '.';
}

// Whether every conversion of the format is a plain %s, %d or %%, without
// flags, width or precision: what nearly every message of the analysis uses.
bool OnlyPlainConversions(const char* format) {
    for (const char* c = format; *c; ++c) {
        if (*c != '%') continue;
        ++c;
        if (*c != 's' && *c != 'd' && *c != '%') return false;
    }
    return true;
}

// The text of a message as it is made: on the stack while it fits, so that
// the string is made once, at its length.
class PlainText {
public:
    void Append(const char* data, size_t size) {
        if (!spilled && used + size <= sizeof small) {
            std::memcpy(small + used, data, size);
            used += size;
            return;
        }
        if (!spilled) {
            large.assign(small, used);
            spilled = true;
        }
        large.append(data, size);
    }
    void Append(const char* text) { Append(text, std::strlen(text)); }
    void AppendDecimal(int value) {
        char digits[12];
        char* end = digits + sizeof digits;
        char* first = end;
        // Counted on the magnitude as unsigned, so that INT_MIN has one.
        uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
        do {
            *--first = static_cast<char>('0' + magnitude % 10u);
            magnitude /= 10u;
        } while (magnitude != 0u);
        if (value < 0) *--first = '-';
        Append(first, static_cast<size_t>(end - first));
    }
    std::string Take() { return spilled ? std::move(large) : std::string(small, used); }

private:
    char small[256];
    size_t used = 0;
    bool spilled = false;
    std::string large;
};

// The same text as vsnprintf gives for such a format, without its cost: a
// step logs one line per module, and at a hundred thousand modules the C
// library's parsing of the format is a fair share of the call.
std::string FormatPlain(const char* format, va_list args) {
    PlainText text;
    const char* literal = format;
    for (const char* c = format; *c; ++c) {
        if (*c != '%') continue;
        text.Append(literal, static_cast<size_t>(c - literal));
        ++c;
        if (*c == 'd') {
            text.AppendDecimal(va_arg(args, int));
        } else if (*c == 's') {
            const char* value = va_arg(args, const char*);
            text.Append(value ? value : "(null)");  // as the C library writes a null string
        } else {
            text.Append("%", 1);
        }
        literal = c + 1;
    }
    text.Append(literal);
    return text.Take();
}

}  // namespace

int TextToInt(const char* text) {
    if (!text) return 0;
    while (IsCSpace(*text)) ++text;
    bool negative = false;
    // Just one sign is consumed, so "+-5" stops at the '-' and gives 0.
    if (*text == '+' || *text == '-') negative = (*text++ == '-');
    // Accumulate as a negative number so that INT_MIN is reachable.
    const int64_t limit = negative ? -static_cast<int64_t>(std::numeric_limits<int32_t>::min())
                                   : std::numeric_limits<int32_t>::max();
    int64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text) {
        value = value * 10 + (*text - '0');
        // Clamping after each digit keeps the next multiplication within 64 bits. For
        // "-2147483649" the limit is 2147483648, so the last digit clamps and the result is
        // -2147483648.
        if (value > limit) {
            value = limit;
            // Keep consuming digits; the value stays saturated.
        }
    }
    return static_cast<int>(negative ? -value : value);
}

double TextToDouble(const char* text) {
    if (!text) return 0.0;
    const char point = LocaleDecimalPoint();
    if (point == '.') return std::strtod(text, nullptr);
    std::string local(text);
    for (char& c : local)
        if (c == '.') c = point;
    return std::strtod(local.c_str(), nullptr);
}

std::string FormatTextV(const char* format, va_list args) {
    if (OnlyPlainConversions(format)) return FormatPlain(format, args);
    va_list copy;
    va_copy(copy, args);
    char small[256];
    int needed = std::vsnprintf(small, sizeof small, format, args);
    std::string text;
    if (needed < 0) {
        va_end(copy);
        return text;
    }
    if (static_cast<size_t>(needed) < sizeof small) {
        text.assign(small, static_cast<size_t>(needed));
    } else {
        text.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(&text[0], text.size(), format, copy);
        text.resize(static_cast<size_t>(needed));
    }
    va_end(copy);
    return text;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = FormatTextV(format, args);
    va_end(args);
    return text;
}

std::string FormatDouble(const char* format, double value) {
    std::string text = FormatText(format, value);
    const char point = LocaleDecimalPoint();
    if (point != '.') {
        for (char& c : text)
            if (c == point) c = '.';
    }
    return text;
}
