/*
 * Swaps control bytes for '?' one for one; the unsigned cast spares UTF-8 bytes above 0x7F.
 */
#include "checks/PrintableText.h"

namespace checks {

std::string PrintableId(const std::string& id) {
    std::string shown = id;
    for (char& c : shown) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) c = '?';
    }
    return shown;
}

}  // namespace checks
