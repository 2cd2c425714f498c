// Text-to-number and number-to-text conversions shared by the reflection
// and the JSON layer. They are written here rather than taken from the C
// library so that every platform gives the same bytes.
#pragma once

#include <cstdarg>
#include <string>

// Reads text the way atoi does (leading white space, one sign, digits, stop at
// the first other character), saturating at the 32-bit limits.
int TextToInt(const char* text);
// Reads text the way atof does.
double TextToDouble(const char* text);
// printf-style formatting into a string of any length. An encoding error
// gives empty text. FormatTextV leaves args in an indeterminate state, as
// vsnprintf does: the caller still calls va_end on it.
std::string FormatTextV(const char* format, va_list args);
std::string FormatText(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
// Formats one double ("%f", "%e", "%.0f") with '.' as the decimal point,
// whatever locale the host program has set.
std::string FormatDouble(const char* format, double value);
