/*
 * Tests four groups of helpers: the hex number texts, the text cutters around a delimiter, DelayMs
 * through the clock layer's sleep hook, and HexDump. HexDump appends to a string list an optional
 * header and rows of hex bytes, each followed by a tab and a character column.
 */
#include "common/Hextext.h"

#include <gtest/gtest.h>
#include <cwchar>
#include <numeric>
#include <vector>

#include "os/Clock.h"

namespace {

TEST(HexText, NumberTexts) {
    // Fixed-width texts keep only the low bytes of a wider value, so 0x1AB gives 0xAB. The Min
    // variants drop leading zeros but keep one digit. HexDecText shows the 32-bit pattern and then
    // the signed value.
    EXPECT_EQ(HexByteText(0x1AB), L"0xAB");
    EXPECT_EQ(HexByteText(0), L"0x00");
    EXPECT_EQ(HexWordText(0x12345), L"0x2345");
    EXPECT_EQ(HexWordText(0xA), L"0x000A");
    EXPECT_EQ(HexDwordText(0xDEADBEEF), L"0xDEADBEEF");
    EXPECT_EQ(HexDwordText(1), L"0x00000001");
    EXPECT_EQ(HexQwordText(255), L"0x00000000000000FF");
    EXPECT_EQ(HexQwordText(~0ull), L"0xFFFFFFFFFFFFFFFF");
    EXPECT_EQ(HexQwordText2(0x123456789ABCDEF0ull), L"0x123456789ABCDEF0");
    EXPECT_EQ(HexWordTextMin(0), L"0x0");
    EXPECT_EQ(HexWordTextMin(0x00A0), L"0xA0");
    EXPECT_EQ(HexWordTextMin(0x1FFFF), L"0xFFFF");
    EXPECT_EQ(HexDwordTextMin(0), L"0x0");
    EXPECT_EQ(HexDwordTextMin(0x100000), L"0x100000");
    EXPECT_EQ(HexDwordTextMin(0xFFFFFFFF), L"0xFFFFFFFF");
    EXPECT_EQ(HexDecText(-1), L"0xFFFFFFFF (-1)");
    EXPECT_EQ(HexDecText(10), L"0x0000000A (10)");
    EXPECT_EQ(HexDecText(INT32_MIN), L"0x80000000 (-2147483648)");
}

TEST(TextCutting, FirstOccurrenceCaseSensitive) {
    EXPECT_EQ(TextBetween(L"CMDS{a;b}", L"{", L"}"), L"a;b");
    EXPECT_EQ(TextBetween(L"CMDS{a;b}", L"[", L"]"), L"CMDS{a;b}");
    EXPECT_EQ(TextBetween(L"x}y{z", L"{", L"}"), L"z");       // close sought only after open
    EXPECT_EQ(TextBetween(L"ab}c", L"{", L"}"), L"ab");       // open missing: close in the whole text
    // Delimiter searches are case-sensitive. An empty or missing delimiter returns the whole text,
    // and a delimiter at the very start or end leaves an empty side.
    EXPECT_EQ(TextAfter(L"abc", L""), L"abc");
    EXPECT_EQ(TextBefore(L"abc", L""), L"abc");
    EXPECT_EQ(TextBefore(L"abc", L"a"), L"");
    EXPECT_EQ(TextAfter(L"abc", L"c"), L"");
    EXPECT_EQ(TextAfter(L"a::b::c", L"::"), L"b::c");
    EXPECT_EQ(TextBefore(L"a::b::c", L"::"), L"a");
    EXPECT_EQ(TextAfter(L"ABC", L"b"), L"ABC");
}

TEST(DelayMs, SleepsThroughTheClockLayer) {
    u32 slept = 0;
    os::SetSleepForTesting([&](u32 ms) { slept = ms; });
    DelayMs(250);
    os::ResetClockForTesting();
    EXPECT_EQ(slept, 250u);
}

// The bytes count up from 0x41, so the character column reads ABCD… and each byte is easy to find.
std::vector<u8> Bytes(int n) {
    std::vector<u8> v(static_cast<size_t>(n));
    std::iota(v.begin(), v.end(), u8{0x41});
    return v;
}

TEST(HexDump, EmptyData) {
    TStringList lines;
    // Empty data without a header adds nothing; with a header, only the header line is added.
    HexDump(nullptr, 0, lines, false);
    EXPECT_EQ(lines.Count(), 0);
    HexDump(nullptr, 0, lines, true);
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines[0].substr(0, 9), L"         ");  // eight blanks, then the column blank
    EXPECT_EQ(lines[0].substr(9, 2), L"00");
}

TEST(HexDump, HeaderAndRowLayout) {
    const auto data = Bytes(20);
    TStringList lines;
    lines.Add(L"kept");  // nothing is cleared first
    HexDump(data.data(), 20, lines, true);
    ASSERT_EQ(lines.Count(), 4);
    EXPECT_EQ(lines[0], L"kept");
    EXPECT_EQ(lines[1],
              L"   00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F\t0123456789ABCDEF");
    EXPECT_EQ(lines[2],
              L"00 41 42 43 44 45 46 47 48 49 4A 4B 4C 4D 4E 4F 50\tABCDEFGHIJKLMNOP");
    // A short last row pads each missing byte with three blanks in the hex part and one in the
    // character part. All rows therefore share the header's width.
    EXPECT_EQ(lines[3], L"10 51 52 53 54" + std::wstring(12 * 3, L' ') + L"\tQRST" + std::wstring(12, L' '));
    // The hex columns of the header stand above the bytes.
    EXPECT_EQ(lines[1].find(L'\t'), lines[2].find(L'\t'));
    EXPECT_EQ(lines[1].size(), lines[3].size());
}

TEST(HexDump, OffsetWidthFollowsTheLength) {
    struct Case {
        int Length;
        size_t Rows;
        const wchar_t* LastRowStart;
    } cases[] = {
        {1, 1, L"0 41"},
        {16, 1, L"0 41"},
        {17, 2, L"10 51 "},
        {256, 16, L"F0 "},
        {257, 17, L"100 "},
    };
    // The offset column is as wide as the last row's offset in hex. 16 bytes end at offset 0 (one
    // digit), 17 at 0x10 (two) and 257 at 0x100 (three). The header adds one line to each count.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Length);
        const auto data = Bytes(c.Length);
        TStringList lines;
        HexDump(data.data(), c.Length, lines, true);
        ASSERT_EQ(static_cast<size_t>(lines.Count()), c.Rows + 1);
        const std::wstring last = lines[lines.Count() - 1];
        EXPECT_EQ(last.substr(0, std::wcslen(c.LastRowStart)), c.LastRowStart);
    }
}

TEST(HexDump, CharacterColumn) {
    const u8 data[] = {0x20, 0x7E, 0x7F, 0xA9, 0x00, 0x0A, 'z'};
    TStringList lines;
    // Bytes 0x20 to 0x7E show as themselves; 0x7F, 0xA9, 0x00 and 0x0A show as '.'.
    HexDumpRows(data, sizeof data, 7, lines, false);
    ASSERT_EQ(lines.Count(), 1);
    EXPECT_EQ(lines[0], L"20 7E 7F A9 00 0A 7A\t ~....z");
}

TEST(HexDump, RowLengthBelowOneOrNegativeLengthAddsNothing) {
    const auto data = Bytes(40);
    for (int perRow : {0, -1, -16}) {
        TStringList lines;
        HexDumpRows(data.data(), 40, perRow, lines, true);
        EXPECT_EQ(lines.Count(), 0) << perRow;
    }
    TStringList lines;
    HexDumpRows(data.data(), -5, 8, lines, false);
    EXPECT_EQ(lines.Count(), 0);
}

TEST(HexDump, OtherRowLengths) {
    const auto data = Bytes(5);
    TStringList lines;
    HexDumpRows(data.data(), 5, 2, lines, true);
    ASSERT_EQ(lines.Count(), 4);
    // With two bytes per row, the header lists columns 00 01 and, in the character part, their
    // last hex digits. The offset column is one character wide because the last offset is 4.
    EXPECT_EQ(lines[0], L"  00 01\t01");
    EXPECT_EQ(lines[1], L"0 41 42\tAB");
    EXPECT_EQ(lines[3], L"4 45   \tE ");
}

}  // namespace
