// SHA-256 of a text, base64-encoded, as a Content-Security-Policy names the
// inline script and style it lets run ('sha256-...').
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace cli::report {

std::array<uint8_t, 32> Sha256(const std::string& bytes);
std::string Base64(const uint8_t* bytes, size_t length);
// "'sha256-BASE64'" of the text.
std::string CspHash(const std::string& text);

}  // namespace cli::report
