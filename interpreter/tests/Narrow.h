#pragma once
// Test helper: a wide script text as plain ASCII for gtest's messages.
#include <string>

namespace interpreter_testing {

inline std::string Narrow(const wchar_t* text) {
    std::string out;
    for (; text && *text; ++text) out.push_back(*text < 0x80 ? static_cast<char>(*text) : '?');
    return out;
}

}  // namespace interpreter_testing
