// The parse cache shared by the process's interpreters.
#include "interpreter/ParseCache.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The cache is shared by the whole process, so each test clears it on both sides to count entries
// from zero and to leave nothing behind.
class ParseCacheTest : public ::testing::Test {
protected:
    void SetUp() override { script::ClearParseCache(); }
    void TearDown() override { script::ClearParseCache(); }
};

// Identical text yields the same program object, while one differing character adds a second
// entry. A program obtained earlier stays usable after ClearParseCache, and parsing again then
// builds a new object.
TEST_F(ParseCacheTest, ATextIsParsedOnceAndItsProgramOutlivesTheCache) {
    const auto first = script::CachedParse(L"Local1=Add(Local0,4); o(Local1, 212");
    EXPECT_EQ(script::CachedParse(L"Local1=Add(Local0,4); o(Local1, 212"), first);
    EXPECT_NE(script::CachedParse(L"Local1=Add(Local0,4); o(Local1, 213"), first);
    EXPECT_EQ(script::ParseCacheSize(), 2u);

    script::ClearParseCache();
    ASSERT_EQ(first->parts.size(), 1u);  // still whole for whoever runs it
    EXPECT_EQ(first->parts[0].body.size(), 2u);
    EXPECT_NE(script::CachedParse(L"Local1=Add(Local0,4); o(Local1, 212"), first);
}

// Scripts longer than MaxCachedScriptLength are parsed but not stored. Inserting into a full cache
// empties it first, so the size drops from the maximum to 1.
TEST_F(ParseCacheTest, StaysBounded) {
    const std::wstring longScript(script::MaxCachedScriptLength + 1, L';');
    EXPECT_TRUE(script::CachedParse(longScript));
    EXPECT_EQ(script::ParseCacheSize(), 0u) << "long scripts are parsed each time";

    for (size_t i = 0; i < script::MaxCachedScripts; ++i) script::CachedParse(L"Local1=" + std::to_wstring(i));
    EXPECT_EQ(script::ParseCacheSize(), script::MaxCachedScripts);
    script::CachedParse(L"Local2=1");
    EXPECT_EQ(script::ParseCacheSize(), 1u) << "a full cache starts afresh";
}

}  // namespace
