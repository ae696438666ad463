/*
 * Tests ReadRegistryValue against values written under the local-machine hive: plain strings,
 * missing keys and values, raw values of every length around RegistryValueSize, keys with denied
 * rights, and null key, value and buffer arguments. Each test first fills the fixture's buffer
 * with a sentinel byte. Any byte the reader writes then shows up, including the guard byte one
 * past RegistryValueSize.
 */
#include "common/Registry.h"

#include <algorithm>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

#include "os/Error.h"
#include "os/testing/ScopedSysroot.h"

namespace {

constexpr const char* UninstallKey =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\{F132AF7F-7BCA-4EDE-8A7C-958108FE7DBC}";

// gtest builds a new fixture object for each test, so every test gets its own ScopedSysroot for as
// long as it runs.
class ReadRegistryValueTest : public ::testing::Test {
protected:
    os::testing::ScopedSysroot sysroot;
    // One byte more than the reader may use, to catch writes past its size.
    u8 buffer[RegistryValueSize + 1];

    void Fill(u8 b) { std::fill(std::begin(buffer), std::end(buffer), b); }
    // True only if every byte, the guard byte at index RegistryValueSize included, still holds b.
    bool Untouched(u8 b) const {
        return std::all_of(std::begin(buffer), std::end(buffer), [b](u8 x) { return x == b; });
    }
    // Reads under HKEY_LOCAL_MACHINE into buffer. extra defaults to full access, so tests that
    // pass nothing use the widest rights.
    bool Read(const char* key, const char* value, os::RegSam extra = os::KEY_ALL_ACCESS) {
        return ReadRegistryValue(os::HKEY_LOCAL_MACHINE, key, value, buffer, extra);
    }
};

TEST_F(ReadRegistryValueTest, ReadsAStringValueAsTheCallerDoes) {
    os::RegistrySetString(os::HKEY_LOCAL_MACHINE, UninstallKey, "DisplayVersion", "6.0.9239.1");
    Fill(0);
    EXPECT_TRUE(Read(UninstallKey, "DisplayVersion"));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "6.0.9239.1");
}

TEST_F(ReadRegistryValueTest, MissingKeyOrValueLeavesTheBufferAlone) {
    os::RegistrySetString(os::HKEY_LOCAL_MACHINE, UninstallKey, "DisplayName", "Audio");
    Fill(0xEE);
    EXPECT_FALSE(Read("SOFTWARE\\Nothing", "DisplayName"));
    EXPECT_TRUE(Untouched(0xEE));
    EXPECT_FALSE(Read(UninstallKey, "DisplayVersion"));
    EXPECT_TRUE(Untouched(0xEE));
}

TEST_F(ReadRegistryValueTest, EveryValueReadIsTerminatedWithinTheBuffer) {
    struct Case {
        const char* Name;
        std::vector<u8> Bytes;
        bool Read;
    } cases[] = {
        {"stored without zero", {'a', 'b', 'c'}, true},
        {"dword", {1, 2, 3, 4}, true},
        {"empty", {}, true},
        {"full with zero", std::vector<u8>(RegistryValueSize - 1, 'x'), true},
        {"full without zero", std::vector<u8>(RegistryValueSize, 'x'), false},
        {"too long", std::vector<u8>(RegistryValueSize + 1, 'x'), false},
    };
    // The "full with zero" case gets RegistryValueSize - 1 'x' bytes plus this zero,
    // RegistryValueSize bytes in all, so it fills the buffer exactly with its own terminator.
    // "full without zero" has the same length but leaves no room for one, and must fail.
    cases[3].Bytes.push_back(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        os::RegistrySetValue(os::HKEY_LOCAL_MACHINE, "Values", c.Name, os::REG_BINARY, c.Bytes);
        Fill(0xEE);
        ASSERT_EQ(Read("Values", c.Name), c.Read);
        if (!c.Read) {
            EXPECT_TRUE(Untouched(0xEE));
            continue;
        }
        EXPECT_EQ(std::vector<u8>(buffer, buffer + c.Bytes.size()), c.Bytes);
        // The terminator lies right after the data, or on the last usable byte when the data fills
        // it: "abc" gives index 3, and "full with zero" gives RegistryValueSize - 1, the zero it
        // stored itself.
        EXPECT_EQ(buffer[std::min<size_t>(c.Bytes.size(), RegistryValueSize - 1)], 0);
        EXPECT_EQ(buffer[RegistryValueSize], 0xEE);
    }
}

TEST_F(ReadRegistryValueTest, OpensForReadingOnly) {
    os::RegistrySetString(os::HKEY_LOCAL_MACHINE, UninstallKey, "DisplayName", "Audio");
    // A key that refuses write access still reads, whatever rights the caller passes.
    os::RegistrySetKeyDenied(os::HKEY_LOCAL_MACHINE, UninstallKey, os::KEY_SET_VALUE | os::DELETE_ACCESS);
    Fill(0);
    EXPECT_TRUE(Read(UninstallKey, "DisplayName", os::KEY_ALL_ACCESS | os::KEY_WOW64_32KEY));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "Audio");
    // A key that refuses reading does not.
    os::RegistrySetKeyDenied(os::HKEY_LOCAL_MACHINE, UninstallKey, os::KEY_QUERY_VALUE);
    Fill(0xEE);
    // With query rights denied, even an extra of 0 fails, and the buffer stays as it was filled.
    EXPECT_FALSE(Read(UninstallKey, "DisplayName", 0));
    EXPECT_TRUE(Untouched(0xEE));
}

TEST_F(ReadRegistryValueTest, NullArguments) {
    os::RegistrySetString(os::HKEY_LOCAL_MACHINE, "", "AtRoot", "r");
    os::RegistrySetString(os::HKEY_LOCAL_MACHINE, "K", "", "default");
    Fill(0);
    // A null key reads a value at the root of the hive; a null value name reads the key's default,
    // empty-named value.
    EXPECT_TRUE(Read(nullptr, "AtRoot"));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "r");
    EXPECT_TRUE(Read("K", nullptr));
    EXPECT_STREQ(reinterpret_cast<char*>(buffer), "default");
    // A null buffer fails even though the key and its default value exist.
    EXPECT_FALSE(ReadRegistryValue(os::HKEY_LOCAL_MACHINE, "K", nullptr, nullptr, 0));
}

}  // namespace
