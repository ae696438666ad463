#pragma once
// Appends a hex number text ("0x" and upper-case digits, as HexDwordText and
// its kin of common/Hextext.h print it) to a line without building
// temporaries: statements in polling loops set their line on every pass.
#include "base/Strings.h"
#include "base/Types.h"

namespace script {

// `digits`: 2, 4 or 8 for a byte, word or dword text; 1 for as few as needed.
inline void AppendHex(UnicodeString& text, u32 value, int digits) {
    static constexpr wchar_t Digits[] = L"0123456789ABCDEF";
    int n = 8;
    while (n > digits && ((value >> ((n - 1) * 4)) & 0xF) == 0) --n;
    wchar_t buffer[10] = {L'0', L'x'};
    for (int i = 0; i < n; ++i) buffer[2 + i] = Digits[(value >> ((n - 1 - i) * 4)) & 0xF];
    text.append(buffer, static_cast<size_t>(n + 2));
}

// The width text of a value read or written with `width` bits (8, 16, 32).
inline void AppendWidthHex(UnicodeString& text, u32 value, int width) {
    AppendHex(text, width == 8 ? (value & 0xFF) : width == 16 ? (value & 0xFFFF) : value, width / 4);
}

}  // namespace script
