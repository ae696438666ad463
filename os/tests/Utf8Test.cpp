/*
 * Checks conversion between wide strings and UTF-8 in both directions. This covers joining
 * surrogate pairs held as separate wchar_t units, and replacing undecodable input with U+FFFD.
 */
#include "os/Utf8.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf8, WideAndUtf8RoundTrip) {
    struct Case {
        std::wstring Wide;
        std::string Utf8;
    } cases[] = {
        {L"", ""},
        {L"plain", "plain"},
        {L"\u00e9", "\xC3\xA9"},
        {L"\u20ac", "\xE2\x82\xAC"},
        {L"\U0001F600", "\xF0\x9F\x98\x80"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(os::Utf8FromWide(c.Wide), c.Utf8);
        EXPECT_EQ(os::WideFromUtf8(c.Utf8), c.Wide);
    }
}

TEST(Utf8, SurrogatePairFromUtf16IsJoined) {
    const std::wstring pair = {wchar_t(0xD83D), wchar_t(0xDE00)};
    EXPECT_EQ(os::Utf8FromWide(pair), "\xF0\x9F\x98\x80");
    // A high surrogate followed by a non-surrogate becomes one replacement character, and the
    // following character is kept.
    const std::wstring lone = {wchar_t(0xD83D), L'a'};
    EXPECT_EQ(os::Utf8FromWide(lone), "\xEF\xBF\xBD" "a");
}

// Each malformed sequence yields a single U+FFFD rather than one per byte, and decoding resumes
// after it.
TEST(Utf8, MalformedBytesBecomeReplacement) {
    EXPECT_EQ(os::WideFromUtf8("a\xFF" "b"), L"a\uFFFDb");
    EXPECT_EQ(os::WideFromUtf8("\xC3"), L"\uFFFD");          // cut short
    EXPECT_EQ(os::WideFromUtf8("\xC0\xAF"), L"\uFFFD");      // overlong
    EXPECT_EQ(os::WideFromUtf8("\xED\xA0\x80"), L"\uFFFD");  // encoded surrogate
}

}  // namespace
