/*
 * Every hex text comes from one digit builder, Hex, which writes digits lowest first and reverses
 * them behind "0x". The fixed-width getters mask the value and pass a minimum digit count. The
 * dump functions reuse it without the prefix for offsets and bytes.
 */
#include "common/Hextext.h"

#include <cstdio>
#include <cwchar>

#include "os/Clock.h"

namespace {

const wchar_t HexDigits[] = L"0123456789ABCDEF";

// "0x" and `digits` upper-case hex digits of value (0 digits: as few as needed).
UnicodeString Hex(u64 value, int digits) {
    // Sixteen digits cover every u64, and the do-while gives at least one digit, so 0 becomes
    // "0x0". Example: Hex(0xAB, 4) stores B, A, 0, 0 and reads back "0x00AB".
    wchar_t buf[17];
    int n = 0;
    do {
        buf[n++] = HexDigits[value & 0xF];
        value >>= 4;
    } while (value != 0 && n < 16);
    while (n < digits) buf[n++] = L'0';
    UnicodeString out = L"0x";
    while (n > 0) out += buf[--n];
    return out;
}

// Upper-case hex digits of value, zero-padded to `width`.
UnicodeString HexDigitsOf(u64 value, int width) { return Hex(value, width).substr(2); }

}  // namespace

UnicodeString HexByteText(u32 value) { return Hex(value & 0xFF, 2); }
UnicodeString HexWordText(u32 value) { return Hex(value & 0xFFFF, 4); }
UnicodeString HexDwordText(u32 value) { return Hex(value, 8); }
UnicodeString HexQwordText(u64 value) { return Hex(value, 16); }
UnicodeString HexQwordText2(u64 value) { return HexQwordText(value); }
UnicodeString HexWordTextMin(u32 value) { return Hex(value & 0xFFFF, 1); }
UnicodeString HexDwordTextMin(u32 value) { return Hex(value, 1); }

UnicodeString HexDecText(i32 value) {
    return Hex(static_cast<u32>(value), 8) + L" (" + std::to_wstring(value) + L")";
}

UnicodeString TextAfter(const UnicodeString& text, const UnicodeString& separator) {
    if (separator.empty()) return text;
    const size_t p = text.find(separator);
    return p == UnicodeString::npos ? text : text.substr(p + separator.size());
}

UnicodeString TextBefore(const UnicodeString& text, const UnicodeString& separator) {
    if (separator.empty()) return text;
    const size_t p = text.find(separator);
    return p == UnicodeString::npos ? text : text.substr(0, p);
}

UnicodeString TextBetween(const UnicodeString& text, const UnicodeString& open,
                          const UnicodeString& close) {
    // When `open` is absent the whole text is searched for `close`: with "[" and "]", "a[b]c"
    // gives "b" and "ab]c" gives "ab".
    return TextBefore(TextAfter(text, open), close);
}

void DelayMs(u32 milliseconds) { os::Sleep(milliseconds); }

void HexDump(const void* data, i32 length, TStrings& lines, bool header) {
    HexDumpRows(data, length, 16, lines, header);
}

void HexDumpRows(const void* data, i32 length, i32 perRow, TStrings& lines, bool header) {
    if (perRow < 1) return;
    if (length < 0 || !data) length = 0;
    const auto* bytes = static_cast<const u8*>(data);

    // Offset width: the hex digits of length - 1 as a 32-bit value.
    const int width = static_cast<int>(HexDwordTextMin(static_cast<u32>(length) - 1).size()) - 2;

    if (header) {
        UnicodeString row(static_cast<size_t>(width), L' ');
        // Column numbers wrap at 256 to two hex digits; the text columns after the tab show only
        // the last digit, i % 16.
        for (i32 i = 0; i < perRow; ++i) row += L" " + HexDigitsOf(static_cast<u32>(i) & 0xFF, 2);
        row += L'\t';
        for (i32 i = 0; i < perRow; ++i) row += HexDigits[i % 16];
        lines.Add(row);
    }

    for (i64 start = 0; start < length; start += perRow) {
        UnicodeString row;
        // Offsets are zero-padded to width. 256 bytes give 255, "0xFF", width 2, so rows start "00
        // ", "10 "; zero bytes wrap to 0xFFFFFFFF and width 8.
        if (header) row = HexDigitsOf(static_cast<u64>(start), width) + L" ";
        for (i32 c = 0; c < perRow; ++c) {
            if (c > 0) row += L' ';
            const i64 index = start + c;
            // A short last row keeps its shape: missing bytes become two spaces here and one space
            // in the text part.
            row += index < length ? HexDigitsOf(bytes[index], 2) : UnicodeString(L"  ");
        }
        row += L'\t';
        for (i32 c = 0; c < perRow; ++c) {
            const i64 index = start + c;
            if (index >= length) {
                row += L' ';
            } else {
                const u8 b = bytes[index];
                // Only printable ASCII appears as itself; every other byte shows as '.'.
                row += (b >= 0x20 && b <= 0x7E) ? static_cast<wchar_t>(b) : L'.';
            }
        }
        lines.Add(row);
    }
}
