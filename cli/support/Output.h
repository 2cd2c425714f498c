// How the tool prints the library's messages: one line per message, for a
// person (level word, code, optional colour) or for a script (one JSON
// object per line).
#pragma once

#include <string>

#include "support/Io.h"

namespace cli {

enum class ColorMode { Auto, Always, Never };

// "auto", "always" or "never".
bool ParseColorMode(const std::string& text, ColorMode& mode);
// Auto colours only a terminal, and not when NO_COLOR is set or TERM is dumb;
// always and never are what the user asked for.
bool UseColor(ColorMode mode, const Environment& environment);

// "warning", "error" and "info" for levels 0, 1 and 2; any other level is
// printed as "level N".
std::string LevelName(int level);

// "warning:" or "error:" (LevelName and a colon), coloured when asked.
std::string LevelLabel(int level, bool color);

// "error[5]: open file a.json fail." - warnings and errors carry their code,
// info lines do not. Line breaks inside the text become spaces and other
// control characters are shown as \xNN, so that one message is one line and
// no text from a topology file can drive the terminal. No line end.
std::string HumanLine(int level, int code, const std::string& text, bool color);

// "note[2]: module m: ..., flowchart record cut to fit. (WHY)" - a warning
// of the call that follows from the product's own rules, shown as a HumanLine
// is but as a note, uncoloured like the summary's notes, with the reason why
// it is none. No line end.
std::string NoteLine(int code, const std::string& text, const std::string& why);

// {"level":"error","code":5,"text":"open file a.json fail.\n"} - the text
// exactly as the library gave it. No line end.
std::string JsonLine(int level, int code, const std::string& text);

// text as a quoted JSON string. Bytes that are not UTF-8 become U+FFFD, so
// the line stays valid JSON whatever a topology file holds.
std::string JsonString(const std::string& text);

}  // namespace cli
