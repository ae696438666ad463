#pragma once
// Conversions between the programs' wide text and the UTF-8 of Linux paths
// and terminals. Malformed input becomes U+FFFD, never an error.
#include <string>
#include <string_view>

namespace os {

// Wide text (UTF-32, or UTF-16 surrogate pairs held in wchar_t) to UTF-8.
std::string Utf8FromWide(std::wstring_view text);

// UTF-8 to wide text.
std::wstring WideFromUtf8(std::string_view text);

}  // namespace os
