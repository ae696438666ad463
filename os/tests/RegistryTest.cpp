/*
 * Tests a registry kept in files under a per-test sysroot: typed values written by the RegistrySet
 * helpers and read back through RegKey, case-insensitive key paths, denied rights per key,
 * enumeration order, deletion, and damaged files. HKEY_LOCAL_MACHINE\Hardware is kept in a hive
 * file in the machine folder, and everything else in the store file at RegistryFilePath.
 * RegistryDamage names the first unreadable line of either file.
 */
#include "os/Registry.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "os/Error.h"
#include "os/Sysroot.h"
#include "os/testing/ScopedSysroot.h"

namespace {

using namespace os;

class RegistryTest : public ::testing::Test {
protected:
    // Each test gets its own sysroot, so no test sees another's keys or files.
    os::testing::ScopedSysroot sysroot;

    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(RegistryTest, TypedValuesReadBackAsStored) {
    ASSERT_EQ(RegistrySetString(HKEY_LOCAL_MACHINE, "Software\\Vendor\\App", "Name", "Lights"), ERROR_SUCCESS);
    ASSERT_EQ(RegistrySetDword(HKEY_LOCAL_MACHINE, "Software\\Vendor\\App", "Count", 0x12345678), ERROR_SUCCESS);
    ASSERT_EQ(RegistrySetQword(HKEY_LOCAL_MACHINE, "Software\\Vendor\\App", "Big", 0x1122334455667788ull),
              ERROR_SUCCESS);
    const std::vector<u8> blob = {0, 1, 0xFF, '\n', '%', ' '};
    ASSERT_EQ(RegistrySetValue(HKEY_LOCAL_MACHINE, "Software\\Vendor\\App", "Blob", REG_BINARY, blob),
              ERROR_SUCCESS);

    RegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\Vendor\\App", KEY_READ), ERROR_SUCCESS);
    // Expected raw bytes per value: REG_SZ includes its terminating zero (7 bytes for "Lights"),
    // and REG_DWORD and REG_QWORD come back little-endian, so 0x12345678 reads as 78 56 34 12.
    struct Case {
        const char* Name;
        u32 Type;
        std::vector<u8> Bytes;
    } cases[] = {
        {"Name", REG_SZ, {'L', 'i', 'g', 'h', 't', 's', 0}},
        {"Count", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {"Big", REG_QWORD, {0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
        {"Blob", REG_BINARY, blob},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // 64 bytes is more than any value here needs, so each query succeeds and size shrinks to
        // the stored length.
        u8 buf[64] = {};
        u32 size = sizeof buf;
        u32 type = 0;
        ASSERT_EQ(key.QueryValue(c.Name, &type, buf, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.Type);
        EXPECT_EQ(std::vector<u8>(buf, buf + size), c.Bytes);
    }
}

TEST_F(RegistryTest, NamesAreCaseInsensitiveAndEmptyPartsIgnored) {
    RegistrySetDword(HKEY_CURRENT_USER, "A\\B", "Value", 1);
    RegKey key;
    // Leading, doubled and trailing backslashes make empty path parts that are skipped, and
    // lower-case a\b still finds the key made as A\B.
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "\\a\\\\b\\", KEY_READ), ERROR_SUCCESS);
    u32 size = 0;
    EXPECT_EQ(key.QueryValue("VALUE", nullptr, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, 4u);
    // Roots are separate trees.
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "A\\B", KEY_READ), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, FailuresOfOpenAndQuery) {
    RegistrySetString(HKEY_LOCAL_MACHINE, "Present", "Text", "0123456789");
    RegKey key;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Missing", KEY_READ), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(key.IsOpen());
    // A failed Open leaves the RegKey closed, so a query on it reports ERROR_INVALID_HANDLE rather
    // than a missing value.
    EXPECT_EQ(key.QueryValue("Text", nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);

    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Present", KEY_READ), ERROR_SUCCESS);
    u8 buf[8];
    std::fill(std::begin(buf), std::end(buf), 0xEE);
    u32 size = sizeof buf;
    EXPECT_EQ(key.QueryValue("Nothing", nullptr, buf, &size), ERROR_FILE_NOT_FOUND);
    // Too small: the length needed comes back, the buffer is left alone.
    EXPECT_EQ(key.QueryValue("Text", nullptr, buf, &size), ERROR_MORE_DATA);
    // "0123456789" needs 11 bytes with its terminating zero, more than the 8-byte buffer holds.
    EXPECT_EQ(size, 11u);
    for (u8 b : buf) EXPECT_EQ(b, 0xEE);
    EXPECT_EQ(key.QueryValue("Text", nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
}

TEST_F(RegistryTest, DeniedRightsRefuseTheOpen) {
    RegistrySetString(HKEY_LOCAL_MACHINE, "Guarded", "Text", "x");
    ASSERT_EQ(RegistrySetKeyDenied(HKEY_LOCAL_MACHINE, "Guarded", KEY_SET_VALUE), ERROR_SUCCESS);
    RegKey key;
    // KEY_SET_VALUE is denied, so asking for KEY_ALL_ACCESS, which includes it, fails, while
    // KEY_READ succeeds even with the KEY_WOW64_32KEY flag added.
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Guarded", KEY_ALL_ACCESS), ERROR_ACCESS_DENIED);
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Guarded", KEY_READ | KEY_WOW64_32KEY), ERROR_SUCCESS);

    // KEY_READ includes KEY_QUERY_VALUE, so denying it blocks a read-only open.
    ASSERT_EQ(RegistrySetKeyDenied(HKEY_LOCAL_MACHINE, "Guarded", KEY_QUERY_VALUE), ERROR_SUCCESS);
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Guarded", KEY_READ), ERROR_ACCESS_DENIED);
    // Denying 0 lets KEY_ALL_ACCESS open again, so each call sets the denied rights anew rather
    // than adding to them.
    ASSERT_EQ(RegistrySetKeyDenied(HKEY_LOCAL_MACHINE, "Guarded", 0), ERROR_SUCCESS);
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Guarded", KEY_ALL_ACCESS), ERROR_SUCCESS);
}

TEST_F(RegistryTest, OperationsNeedTheRightsTheKeyWasOpenedWith) {
    RegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\New", KEY_QUERY_VALUE), ERROR_SUCCESS);
    const u32 v = 5;
    // The key was created with only KEY_QUERY_VALUE, so writing a value and enumerating subkeys
    // are refused by the handle's own rights, although the key itself denies nothing.
    EXPECT_EQ(key.SetValue("v", REG_DWORD, &v, 4), ERROR_ACCESS_DENIED);
    std::string name;
    EXPECT_EQ(key.EnumKey(0, name), ERROR_ACCESS_DENIED);

    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Software\\New", KEY_ALL_ACCESS), ERROR_SUCCESS);
    EXPECT_EQ(key.SetValue("v", REG_DWORD, &v, 4), ERROR_SUCCESS);
    u32 got = 0;
    u32 size = 4;
    EXPECT_EQ(key.QueryValue("v", nullptr, &got, &size), ERROR_SUCCESS);
    EXPECT_EQ(got, 5u);
}

TEST_F(RegistryTest, EnumerationOrders) {
    for (const char* sub : {"Root\\beta", "Root\\Alpha", "Root\\gamma\\deep", "Root\\Delta"}) {
        RegistryCreateKey(HKEY_LOCAL_MACHINE, sub);
    }
    RegistrySetDword(HKEY_LOCAL_MACHINE, "Root", "zeta", 1);
    RegistrySetDword(HKEY_LOCAL_MACHINE, "Root", "Alpha", 2);
    // Value names compare case-insensitively: setting ZETA overwrites the existing zeta, which
    // keeps its first spelling and its place ahead of Alpha.
    RegistrySetDword(HKEY_LOCAL_MACHINE, "Root", "ZETA", 3);  // replaces "zeta" in place

    RegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Root", KEY_READ), ERROR_SUCCESS);
    std::vector<std::string> keys;
    std::string name;
    for (u32 i = 0; key.EnumKey(i, name) == ERROR_SUCCESS; ++i) keys.push_back(name);
    // Subkeys enumerate sorted without regard to case (Alpha, beta, Delta, gamma), and only direct
    // children are listed: gamma\deep appears only as gamma.
    EXPECT_EQ(keys, (std::vector<std::string>{"Alpha", "beta", "Delta", "gamma"}));

    std::vector<std::string> values;
    for (u32 i = 0; key.EnumValue(i, name) == ERROR_SUCCESS; ++i) values.push_back(name);
    // Values enumerate in the order they were first set, not sorted.
    EXPECT_EQ(values, (std::vector<std::string>{"zeta", "Alpha"}));
    EXPECT_EQ(key.EnumValue(2, name), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, DeletedKeyIsGoneForOpenHandlesToo) {
    RegistrySetDword(HKEY_LOCAL_MACHINE, "Top\\Sub\\Leaf", "v", 1);
    RegistrySetDword(HKEY_LOCAL_MACHINE, "Top\\Subway", "v", 1);
    RegKey leaf;
    ASSERT_EQ(leaf.Open(HKEY_LOCAL_MACHINE, "Top\\Sub\\Leaf", KEY_READ), ERROR_SUCCESS);
    ASSERT_EQ(RegistryDeleteKey(HKEY_LOCAL_MACHINE, "top\\sub"), ERROR_SUCCESS);
    u32 size = 0;
    // The leaf handle was opened before the deletion; its queries now report ERROR_KEY_DELETED
    // instead of finding the old value.
    EXPECT_EQ(leaf.QueryValue("v", nullptr, nullptr, &size), ERROR_KEY_DELETED);
    RegKey other;
    // Top\Subway shares the prefix Top\Sub but is a sibling, so it survives.
    EXPECT_EQ(other.Open(HKEY_LOCAL_MACHINE, "Top\\Subway", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(RegistryDeleteKey(HKEY_LOCAL_MACHINE, "Top\\Sub"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegistryDeleteValue(HKEY_LOCAL_MACHINE, "Top\\Subway", "v"), ERROR_SUCCESS);
    EXPECT_EQ(other.QueryValue("v", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, DeleteKeyRemovesSubkeysPastSiblingsThatSortBetween) {
    // "Sub1", "Sub.x" and "Sub-old" sort between "Sub" and "Sub\..." in name order.
    for (const char* sub : {"Top\\Sub\\Leaf\\Deep", "Top\\Sub1", "Top\\Sub.x", "Top\\Sub-old"}) {
        ASSERT_EQ(RegistryCreateKey(HKEY_LOCAL_MACHINE, sub), ERROR_SUCCESS);
    }
    ASSERT_EQ(RegistryDeleteKey(HKEY_LOCAL_MACHINE, "Top\\Sub"), ERROR_SUCCESS);
    RegKey key;
    for (const char* gone : {"Top\\Sub", "Top\\Sub\\Leaf", "Top\\Sub\\Leaf\\Deep"}) {
        EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, gone, KEY_READ), ERROR_FILE_NOT_FOUND) << gone;
    }
    for (const char* kept : {"Top\\Sub1", "Top\\Sub.x", "Top\\Sub-old"}) {
        EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, kept, KEY_READ), ERROR_SUCCESS) << kept;
    }
}

TEST_F(RegistryTest, StoreFileIsOwnerOnlyAndKeepsOddNames) {
    // The store file keeps one entry per line, so a newline, a space, a percent sign and UTF-8
    // bytes in a name must come back unchanged both in a key path and in a value name.
    const std::string odd = "with space%and\nline\xC3\xA9";
    ASSERT_EQ(RegistrySetString(HKEY_LOCAL_MACHINE, "Odd key\\" + odd, odd, "v"), ERROR_SUCCESS);
    ASSERT_EQ(RegistrySetValue(HKEY_LOCAL_MACHINE, "Odd key", "", REG_NONE, {}), ERROR_SUCCESS);
    struct stat st{};
    ASSERT_EQ(::stat(RegistryFilePath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    RegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, ("Odd key\\" + odd).c_str(), KEY_READ), ERROR_SUCCESS);
    char buf[8] = {};
    u32 size = sizeof buf;
    EXPECT_EQ(key.QueryValue(odd.c_str(), nullptr, buf, &size), ERROR_SUCCESS);
    EXPECT_STREQ(buf, "v");
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Odd key", KEY_READ), ERROR_SUCCESS);
    u32 type = 99;
    EXPECT_EQ(key.QueryValue(nullptr, &type, nullptr, &size), ERROR_SUCCESS);  // the default value
    EXPECT_EQ(type, REG_NONE);
    EXPECT_EQ(size, 0u);
}

TEST_F(RegistryTest, DamagedStoreIsReadAsFarAsPossibleAndNeverRewritten) {
    {
        std::ofstream out(RegistryFilePath());
        // The second line holds the value 1 as the little-endian bytes 01000000; the third has a
        // non-hex digit; the fourth has no recognisable form; and the last value follows a key
        // whose root does not exist.
        out << "key =HKEY_LOCAL_MACHINE\\Good\n"
            << "value =v 4 :01000000\n"
            << "value =broken 4 :0G\n"
            << "nonsense line\n"
            << "key =NO_SUCH_ROOT\\X\n"
            << "value =stray 4 :02000000\n";
    }
    const std::string before = ReadFile(RegistryFilePath());
    RegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Good", KEY_READ), ERROR_SUCCESS);
    u32 v = 0;
    u32 size = 4;
    EXPECT_EQ(key.QueryValue("v", nullptr, &v, &size), ERROR_SUCCESS);
    EXPECT_EQ(v, 1u);
    // The unreadable value and the one under the unknown root are dropped, while the good entry
    // before them still loads.
    EXPECT_EQ(key.QueryValue("broken", nullptr, &v, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(key.QueryValue("stray", nullptr, &v, &size), ERROR_FILE_NOT_FOUND);

    // Once damage is found, a write fails with ERROR_BADDB and the file stays byte-for-byte the
    // same, so what could not be read is not lost.
    EXPECT_EQ(RegistrySetDword(HKEY_LOCAL_MACHINE, "Good", "w", 2), ERROR_BADDB);
    EXPECT_EQ(ReadFile(RegistryFilePath()), before);
    // The first line that cannot be read is named with its file.
    EXPECT_EQ(RegistryDamage(), RegistryFilePath() + " line 3: the line cannot be read");
}

TEST_F(RegistryTest, DamageOfTheHiveIsNamedToo) {
    EXPECT_EQ(RegistryDamage(), "");
    std::filesystem::create_directory(MachineFolder());
    std::ofstream(HardwareHivePath()) << "key =HKEY_LOCAL_MACHINE\\Hardware\\A\nbroken\n";
    EXPECT_EQ(RegistryDamage(), HardwareHivePath() + " line 2: the line cannot be read");
}

// HKEY_LOCAL_MACHINE\Hardware lives in the machine's hive; the store file
// keeps the rest, and Hardware keys left in it from before are not seen.
TEST_F(RegistryTest, HardwareKeysLiveInTheMachinesHive) {
    ASSERT_EQ(RegistrySetDword(HKEY_LOCAL_MACHINE, "Software\\App", "A", 1), ERROR_SUCCESS);
    ASSERT_EQ(RegistrySetDword(HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT", "B", 2), ERROR_SUCCESS);
    // A Hardware key set through the ordinary call goes to the hive file, and the store file never
    // mentions Hardware.
    EXPECT_NE(ReadFile(HardwareHivePath()).find("RSDT"), std::string::npos);
    EXPECT_EQ(ReadFile(RegistryFilePath()).find("Hardware"), std::string::npos);

    RegKey key;
    std::string name;
    // Enumerating the root merges both files in sorted order: Hardware comes from the hive and
    // Software from the store.
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "", KEY_READ), ERROR_SUCCESS);
    EXPECT_EQ(key.EnumKey(0, name), ERROR_SUCCESS);
    EXPECT_EQ(name, "Hardware");
    EXPECT_EQ(key.EnumKey(1, name), ERROR_SUCCESS);
    EXPECT_EQ(name, "Software");

    // A new machine brings a hive of its own: nothing of the old one stays.
    std::filesystem::remove_all(MachineFolder());
    std::filesystem::create_directory(MachineFolder());
    // WriteHardwareHive writes the hive file directly; since the folder was replaced, RSDT from
    // the previous hive is no longer found.
    ASSERT_EQ(WriteHardwareHive(HardwareHivePath(), "Hardware\\ACPI\\DSDT", "C", REG_DWORD, {3, 0, 0, 0}),
              ERROR_SUCCESS);
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT", KEY_READ), ERROR_FILE_NOT_FOUND);
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\DSDT", KEY_READ), ERROR_SUCCESS);
    u32 v = 0, size = 4;
    EXPECT_EQ(key.QueryValue("C", nullptr, &v, &size), ERROR_SUCCESS);
    EXPECT_EQ(v, 3u);
    EXPECT_EQ(WriteHardwareHive(HardwareHivePath(), "Software\\X", "C", REG_DWORD, {}), ERROR_INVALID_PARAMETER);

    // A Hardware key in the store file (from before the hive) is not seen.
    const std::string old = ReadFile(RegistryFilePath()) + "key =HKEY_LOCAL_MACHINE\\Hardware\\Old\n";
    std::ofstream(RegistryFilePath()) << old;
    EXPECT_EQ(key.Open(HKEY_LOCAL_MACHINE, "Hardware\\Old", KEY_READ), ERROR_FILE_NOT_FOUND);
}

}  // namespace
