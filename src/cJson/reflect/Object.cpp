/*
 * Prints an object's address and names its run-time class, demangled under GNU-compatible
 * compilers and otherwise the raw type name without a leading "class ".
 */
#include "cJson/reflect/Object.h"

#include <typeinfo>

#include "cJson/reflect/TextNumbers.h"

#if defined(__GNUC__)
#include <cxxabi.h>

#include <cstdlib>
#endif

std::string Object::toString() const { return FormatText("%p", static_cast<const void*>(this)); }

std::string Object::className() const {
    const char* raw = typeid(*this).name();
#if defined(__GNUC__)
    int status = 0;
    char* demangled = abi::__cxa_demangle(raw, nullptr, nullptr, &status);
    if (status == 0 && demangled) {
        std::string name(demangled);
        std::free(demangled);
        return name;
    }
    // Reached when demangling failed; free accepts null, and the raw name is used instead.
    std::free(demangled);
#endif
    std::string name(raw);
    const std::string prefix = "class ";
    if (name.compare(0, prefix.size(), prefix) == 0) name.erase(0, prefix.size());
    return name;
}
