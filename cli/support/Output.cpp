#include "support/Output.h"

#include <cstdio>

namespace cli {

namespace {

const char kReset[] = "\x1b[0m";

const char* LevelColor(int level) {
    switch (level) {
        case 0:
            return "\x1b[1;33m";  // bold yellow
        case 1:
            return "\x1b[1;31m";  // bold red
        default:
            return "\x1b[2m";  // dim: progress lines are the bulk and matter least
    }
}

// Length of the well-formed UTF-8 sequence at text[i], or 0 when the bytes
// there are not one (stray continuation byte, overlong form, surrogate, beyond
// U+10FFFF, cut short).
size_t Utf8SequenceLength(const std::string& text, size_t i) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (size_t k = 2; k < length; ++k)
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
    return length;
}

std::string HexByte(const char* prefix, unsigned char value) {
    char text[12];
    std::snprintf(text, sizeof text, "%s%02x", prefix, value);
    return text;
}

}  // namespace

bool ParseColorMode(const std::string& text, ColorMode& mode) {
    if (text == "auto") {
        mode = ColorMode::Auto;
    } else if (text == "always") {
        mode = ColorMode::Always;
    } else if (text == "never") {
        mode = ColorMode::Never;
    } else {
        return false;
    }
    return true;
}

bool UseColor(ColorMode mode, const Environment& environment) {
    switch (mode) {
        case ColorMode::Always:
            return true;
        case ColorMode::Never:
            return false;
        case ColorMode::Auto:
            break;
    }
    return environment.stdoutIsTerminal && !environment.noColor && !environment.dumbTerminal;
}

std::string LevelName(int level) {
    switch (level) {
        case 0:
            return "warning";
        case 1:
            return "error";
        case 2:
            return "info";
        default:
            return "level " + std::to_string(level);
    }
}

std::string LevelLabel(int level, bool color) {
    return color ? std::string(LevelColor(level)) + LevelName(level) + ":" + kReset : LevelName(level) + ":";
}

namespace {

// The text of a message on one line: the last line breaks dropped, inner
// ones folded into spaces, other control characters as \xNN; with a space
// in front when anything is left.
std::string ShownText(const std::string& text) {
    std::string shown;
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == '\n' || text[end - 1] == '\r')) --end;
    if (end > 0) shown += ' ';
    for (size_t i = 0; i < end; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n') {
            shown += ' ';
        } else if (c == '\r') {
            // part of a CR LF pair, or stray: nothing to show
        } else if ((c < 0x20 && c != '\t') || c == 0x7F) {
            shown += HexByte("\\x", c);
        } else {
            shown += static_cast<char>(c);
        }
    }
    return shown;
}

}  // namespace

std::string HumanLine(int level, int code, const std::string& text, bool color) {
    std::string line;
    if (color) line += LevelColor(level);
    line += LevelName(level);
    if (level != 2) line += "[" + std::to_string(code) + "]";
    line += ":";
    if (color) line += kReset;
    return line + ShownText(text);
}

std::string NoteLine(int code, const std::string& text, const std::string& why) {
    return "note[" + std::to_string(code) + "]:" + ShownText(text) + " (" + why + ")";
}

std::string JsonString(const std::string& text) {
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        const size_t length = Utf8SequenceLength(text, i);
        if (length == 0) {
            quoted += "\xEF\xBF\xBD";  // U+FFFD for a byte that is not UTF-8
            ++i;
            continue;
        }
        if (length > 1) {
            quoted.append(text, i, length);
        } else if (c == '"') {
            quoted += "\\\"";
        } else if (c == '\\') {
            quoted += "\\\\";
        } else if (c == '\n') {
            quoted += "\\n";
        } else if (c == '\r') {
            quoted += "\\r";
        } else if (c == '\t') {
            quoted += "\\t";
        } else if (c < 0x20) {
            quoted += HexByte("\\u00", c);
        } else {
            quoted += static_cast<char>(c);
        }
        i += length;
    }
    quoted += '"';
    return quoted;
}

std::string JsonLine(int level, int code, const std::string& text) {
    return "{\"level\":" + JsonString(LevelName(level)) + ",\"code\":" + std::to_string(code) +
           ",\"text\":" + JsonString(text) + "}";
}

}  // namespace cli
