/*
 * Tests TSmbiosBase on the simulated board through both of its routes. One reads a table found
 * from an entry point in low memory; the other takes tables published through the firmware
 * interface. SmbiosTest lets the board profile describe the structures. SmbiosRawTest builds raw
 * bytes, pokes the table and an entry point into memory, and turns off the firmware interface so
 * that the memory route is taken. Each Instance call after a Release reads the tables again.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "driver/Readwrite.h"
#include "os/Firmware.h"
#include "platform/Smbiosbase.h"
#include "platform/tests/PlatformFixture.h"
#include "sim/tables/Smbios.h"

using namespace platformtest;
namespace st = sim::tables;

using SmbiosTest = PlatformTest;

TEST_F(SmbiosTest, StrayAnchorIsSkipped) {
    // The trailing spaces and the full stop let the test see how the baseboard product is trimmed
    // and how the model name is derived.
    MakeMachine("board-product   Board X.  ");
    std::vector<u8> stray(31, 0);
    std::memcpy(stray.data(), "_SM_", 4);
    // The anchor matches, but a non-zero byte in an otherwise zero structure breaks its checksum,
    // so the scan must pass over this copy at 0xE0010 and keep looking.
    stray[4] = 0x55;  // wrong sum
    Poke(0xE0010, stray);
    TSmbiosBase* s = TSmbiosBase::Instance();
    EXPECT_TRUE(s->IsTableValid());
    EXPECT_FALSE(s->IsFromFirmwareTable());
    EXPECT_EQ(s->GetEntryPointAddress(), 0xF0000u);
    EXPECT_EQ(s->GetVersion(), 0x28u);
    // The product loses only its surrounding spaces, while the model name also drops the final
    // full stop.
    EXPECT_EQ(s->GetBaseboardProduct(), L"Board X.");
    EXPECT_EQ(s->GetModelName(), L"Board X");
}

TEST_F(SmbiosTest, FirmwareRouteBuildsAnEntryPoint) {
    MakeMachine("smbios-entry provider-only");
    TSmbiosBase* s = TSmbiosBase::Instance();
    ASSERT_TRUE(s->IsTableValid());
    EXPECT_TRUE(s->IsFromFirmwareTable());
    // On the firmware route there is no physical entry point, and the address reads as all ones.
    EXPECT_EQ(s->GetEntryPointAddress(), 0xFFFFFFFFu);
    const u8* ep = s->GetEntryPoint();
    EXPECT_EQ(std::memcmp(ep, "RSMB", 4), 0);
    // The built entry point must pass both checksums: over 31 bytes as a whole, and over the 15
    // bytes that start at offset 0x10.
    EXPECT_TRUE(TSmbiosBase::IsChecksumValid(ep, 31));
    EXPECT_TRUE(TSmbiosBase::IsChecksumValid(ep + 0x10, 15));
    EXPECT_EQ(s->GetModelName(), L"Bracken Test");
}

TEST_F(SmbiosTest, TableOver64KbIsKeptWholeByTheFirmwareRoute) {
    // 300 type-200 structures of about 250 bytes, then the baseboard's twin.
    std::string firmware = "smbios-entry provider-only\n";
    MakeMachine(firmware);
    st::SmbiosSpec spec;
    spec.boardProduct = "Board Far";
    // Each type-200 structure is a 4-byte header, 240 bytes and a string terminator, about 246
    // bytes. 300 of them come to roughly 73,800 bytes, past 64 KB.
    for (int i = 0; i < 300; ++i) spec.extra.push_back(st::BuildSmbiosStructure(200, 0, st::Bytes(240, 1), {}));
    // Body byte 1 is offset 5 of the structure, the product string number, here 1: "Late Board".
    spec.extra.push_back(st::BuildSmbiosStructure(2, 0, st::Bytes{0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, {"Late Board"}));
    spec.withBaseboard = false;
    st::Bytes table = st::BuildSmbiosTable(spec);
    ASSERT_GT(table.size(), 70000u);
    os::FirmwareTables t;
    t.smbiosEntryPoint = st::BuildSmbiosEntryPoint(2, 8, 0, table);
    t.smbiosTable = table;
    // Published after MakeMachine and before the first Instance call, so TSmbiosBase reads these
    // tables and not the board's own.
    ASSERT_TRUE(os::PublishSimulatedFirmware(t));
    TSmbiosBase* s = TSmbiosBase::Instance();
    // The whole table is expected, and the late baseboard proves the walk reached past the first
    // 64 KB.
    EXPECT_EQ(s->GetTableLength(), table.size());
    EXPECT_EQ(s->GetModelName(), L"Late Board");
}

TEST_F(SmbiosTest, MemoryDeviceSizes) {
    MakeMachine(
        "memory-array 4\nmemory-array 4\n"
        "memory-device A1 32768\nmemory-device A2 8192 2666\nmemory-device A3 512\n"
        "memory-device A4 0\nmemory-device B1 4096\nmemory-device B2 4096\nmemory-device B3 4096");
    TSmbiosBase* s = TSmbiosBase::Instance();
    // Two arrays of four slots give 8 slots. Seven device records give a device index of 7, and a
    // slot mismatch of 1 is expected between the two counts.
    EXPECT_EQ(s->GetSlotCount(), 8);
    EXPECT_EQ(s->GetPopulatedCount(), 6);
    EXPECT_EQ(s->GetSlotsMismatch(), 1u);
    EXPECT_EQ(s->GetDeviceIndex(), 7u);
    struct Case {
        int index;
        u32 installed;
        float gb;
        const wchar_t* locator;
    } cases[] = {{0, 1, 32, L"A1"}, {1, 1, 8, L"A2"}, {2, 1, 0, L"A3"}, {3, 0, 0, L""}, {4, 1, 4, L"B1"}};
    for (const auto& c : cases) {
        auto d = s->GetMemoryDevice(c.index);
        EXPECT_EQ(d.Installed, c.installed) << c.index;
        EXPECT_EQ(d.SizeGb, c.gb) << c.index;
        EXPECT_EQ(d.Locator, c.locator) << c.index;
    }
    EXPECT_EQ(s->GetMemoryDevice(1).Speed, 2666);
}

// Raw structures placed in memory through our own entry point.
class SmbiosRawTest : public PlatformTest {
protected:
    // Each Load makes a fresh machine with the firmware interface off. It pokes the table into RAM
    // at 0x300000 and a version 2.8 entry point at 0xF0000, inside the BIOS ROM area that is
    // scanned.
    TSmbiosBase* Load(const st::Bytes& table) {
        MakeMachine("smbios-entry provider-only\nfirmware-api none");
        const u64 at = 0x300000;
        Poke(at, table);
        Poke(0xF0000, st::BuildSmbiosEntryPoint(2, 8, static_cast<u32>(at), table));
        return TSmbiosBase::Instance();
    }
};

TEST_F(SmbiosRawTest, KilobyteGranularityAndExtendedSizes) {
    st::Bytes table;
    auto dev = [](u16 size, u32 ext) {
        // Structure offsets minus 4 because the builder adds the 4-byte header. The buffer gives a
        // type 17 structure of length 0x28, with the size word at 0x0C and the extended size at
        // 0x1C.
        st::Bytes t(0x28 - 4, 0);
        st::PutU16(t, 0x0C - 4, size);
        st::PutU32(t, 0x1C - 4, ext);
        return st::BuildSmbiosStructure(17, 0, t, {});
    };
    // Traced: 0x8400 has the kilobyte bit set, so 0x400 KB = 1 MB is installed but under 1 GB.
    // 0x7FFF defers to the extended 32767 MB, expected as 32 GB. 0xFFFF means the size is unknown,
    // so it is not installed. That leaves 2 populated.
    for (auto d : {dev(0x8400, 0), dev(0x7FFF, 32767), dev(0xFFFF, 0)}) table.insert(table.end(), d.begin(), d.end());
    auto end = st::BuildSmbiosStructure(127, 0, {}, {});
    table.insert(table.end(), end.begin(), end.end());
    TSmbiosBase* s = Load(table);
    EXPECT_EQ(s->GetMemoryDevice(0).SizeGb, 0.0f);
    EXPECT_EQ(s->GetMemoryDevice(0).Installed, 1u);
    EXPECT_EQ(s->GetMemoryDevice(1).SizeGb, 32.0f);
    EXPECT_EQ(s->GetMemoryDevice(2).Installed, 0u);
    EXPECT_EQ(s->GetPopulatedCount(), 2);
}

TEST_F(SmbiosRawTest, StringNumbersOutOfRange) {
    st::Bytes t(0x0F - 4, 0);
    // String number 3 when only two strings follow, so the product lookup must find nothing.
    t[5 - 4] = 3;  // product: the third of two strings
    st::Bytes table = st::BuildSmbiosStructure(2, 0, t, {"Maker", "Product"});
    auto end = st::BuildSmbiosStructure(127, 0, {}, {});
    table.insert(table.end(), end.begin(), end.end());
    TSmbiosBase* s = Load(table);
    const u8* board = s->FindFirstStructure(2);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(s->GetString(board, 2), L"Product");
    // Numbers past the last string, 0, and 255 all give an empty string rather than a read beyond
    // the string set.
    EXPECT_EQ(s->GetString(board, 3), L"");
    EXPECT_EQ(s->GetString(board, 0), L"");
    EXPECT_EQ(s->GetString(board, 255), L"");
    EXPECT_EQ(s->GetBaseboardProduct(), L"");
}

TEST_F(SmbiosRawTest, WalkStopsAtEndStructureShortLengthAndCut) {
    // A product after the end structure is never seen.
    st::Bytes t(0x0F - 4, 0);
    t[5 - 4] = 1;
    st::Bytes table = st::BuildSmbiosStructure(127, 0, {}, {});
    auto board = st::BuildSmbiosStructure(2, 0, t, {"Hidden"});
    table.insert(table.end(), board.begin(), board.end());
    EXPECT_EQ(Load(table)->FindFirstStructure(2), nullptr);
    // Both singletons are released, so the next Load's Instance maps and reads the new table.
    TSmbiosBase::Release();
    TReadWrite::Release();

    // A formatted length below 4 ends the walk.
    table = {2, 2, 0, 0, 0, 0};
    table.insert(table.end(), board.begin(), board.end());
    EXPECT_EQ(Load(table)->FindFirstStructure(2), nullptr);
    TSmbiosBase::Release();
    TReadWrite::Release();

    // A structure cut by the end of the table: nothing read past the copy.
    table = board;
    // Dropping the last 3 bytes cuts the board's string set, so no structure is returned and no
    // model name is read.
    table.resize(table.size() - 3);
    TSmbiosBase* s = Load(table);
    EXPECT_EQ(s->FindFirstStructure(2), nullptr);
    EXPECT_EQ(s->GetModelName(), L"");
}

TEST_F(SmbiosRawTest, UnreadableTableIsDiscarded) {
    // The entry point is valid, but it names a table in the failing page at 0xFEC00000. The table
    // read fails, so nothing is kept.
    MakeMachine("smbios-entry provider-only\nfirmware-api none");
    st::Bytes table = st::BuildSmbiosTable(st::SmbiosSpec{});
    // The entry point names a table in the failing I/O APIC page.
    Poke(0xF0000, st::BuildSmbiosEntryPoint(2, 8, 0xFEC00000, table));
    TSmbiosBase* s = TSmbiosBase::Instance();
    EXPECT_FALSE(s->IsTableValid());
    EXPECT_EQ(s->FindFirstStructure(0), nullptr);
}

TEST_F(SmbiosTest, ReleaseReadsAgain) {
    MakeMachine("");
    EXPECT_EQ(TSmbiosBase::Instance()->GetModelName(), L"Bracken Test");
    // After a Release, the next Instance reads the board again and gets the same model name.
    TSmbiosBase::Release();
    EXPECT_EQ(TSmbiosBase::Instance()->GetModelName(), L"Bracken Test");
}
