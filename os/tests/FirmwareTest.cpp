/*
 * Checks the simulated firmware. PublishSimulatedFirmware writes ACPI and SMBIOS tables into the
 * sysroot, and GetSystemFirmwareTable serves them back. The call follows the size-query
 * convention: it returns the size needed and copies only when the buffer is large enough. Without
 * published tables the host machine's own tables are never returned, and a published "unavailable"
 * flag hides the call itself until the tables are removed. A separate test covers the conversion
 * of code page 1252 text.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "os/Error.h"
#include "os/Firmware.h"
#include "os/Sysroot.h"
#include "os/testing/ScopedSysroot.h"

namespace {

// Turns a string into its bytes, so that expected table contents compare directly with fetched
// vectors.
std::vector<u8> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// Makes a first call with no buffer to learn the size, then a second call with an exact buffer
// that must copy that many bytes. A size of 0 means there is no table, so the function returns an
// empty vector without a second call.
std::vector<u8> Fetch(u32 provider, u32 id) {
    u32 need = os::GetSystemFirmwareTable(provider, id, nullptr, 0);
    std::vector<u8> out(need);
    if (need) {
        EXPECT_EQ(os::GetSystemFirmwareTable(provider, id, out.data(), need), need);
    }
    return out;
}

}  // namespace

TEST(FirmwareTest, PublishedAcpiTablesAreServedBySignature) {
    os::testing::ScopedSysroot root;
    os::FirmwareTables t;
    // Two tables share the SSDT signature, and the later check shows that the first one is served.
    t.acpi = {{"FACP", Bytes("FACP-one")}, {"SSDT", Bytes("SSDT-a")}, {"SSDT", Bytes("SSDT-b")}};
    ASSERT_TRUE(os::PublishSimulatedFirmware(t));
    ASSERT_NE(os::FindGetSystemFirmwareTable(), nullptr);
    // The id packs the four signature characters with the first in the lowest byte: 'X' is 0x58,
    // and "XSDT" gives 0x54445358.
    EXPECT_EQ(os::FirmwareTableId("XSDT"), 0x54445358u);
    EXPECT_EQ(Fetch(os::FIRMWARE_PROVIDER_ACPI, os::FirmwareTableId("FACP")), Bytes("FACP-one"));
    EXPECT_EQ(Fetch(os::FIRMWARE_PROVIDER_ACPI, os::FirmwareTableId("SSDT")), Bytes("SSDT-a"));
    // Too small a buffer: the size needed, nothing copied.
    char small[2] = {'x', 'x'};
    // Two bytes cannot hold "FACP-one", so the call returns its length, 8, and the next checks
    // show that nothing was copied.
    EXPECT_EQ(os::GetSystemFirmwareTable(os::FIRMWARE_PROVIDER_ACPI, os::FirmwareTableId("FACP"), small, 2), 8u);
    EXPECT_EQ(os::GetLastError(), os::ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(small[0], 'x');
    // Missing tables and signatures that are not names answer 0.
    EXPECT_EQ(os::GetSystemFirmwareTable(os::FIRMWARE_PROVIDER_ACPI, os::FirmwareTableId("XSDT"), nullptr, 0), 0u);
    // "../x" is not a plain table name, so it finds nothing rather than reaching a path outside
    // the tables' folder.
    EXPECT_EQ(os::GetSystemFirmwareTable(os::FIRMWARE_PROVIDER_ACPI, os::FirmwareTableId("../x"), nullptr, 0), 0u);
}

TEST(FirmwareTest, RawSmbiosCarriesVersionAndFullLength) {
    os::testing::ScopedSysroot root;
    os::FirmwareTables t;
    // The entry point is 0x1F zero bytes with the "_SM_" anchor, and offsets 6 and 7 hold the
    // SMBIOS major and minor version.
    t.smbiosEntryPoint.assign(0x1F, 0);
    std::memcpy(t.smbiosEntryPoint.data(), "_SM_", 4);
    t.smbiosEntryPoint[6] = 2;
    t.smbiosEntryPoint[7] = 8;
    t.smbiosTable.assign(70000, 0x7F);  // longer than 16 bits can say
    ASSERT_TRUE(os::PublishSimulatedFirmware(t));
    std::vector<u8> raw = Fetch(os::FIRMWARE_PROVIDER_RSMB, 0);
    // The raw result is an 8-byte header followed by the whole table.
    ASSERT_EQ(raw.size(), 8u + 70000u);
    EXPECT_EQ(raw[1], 2);
    EXPECT_EQ(raw[2], 8);
    // Header bytes 4 to 7 hold the table length as a 32-bit little-endian value. 70000 is 0x11170,
    // so the third byte is needed to carry it.
    EXPECT_EQ(raw[4] | raw[5] << 8 | raw[6] << 16 | raw[7] << 24, 70000);
}

TEST(FirmwareTest, SimulatedBoardWithoutTheCall) {
    os::testing::ScopedSysroot root;
    os::FirmwareTables t;
    // Publishing tables marked unavailable makes the lookup of the call itself return null.
    t.available = false;
    ASSERT_TRUE(os::PublishSimulatedFirmware(t));
    EXPECT_EQ(os::FindGetSystemFirmwareTable(), nullptr);
    // Once the simulated tables are removed, the call is found again.
    os::RemoveSimulatedFirmware();
    EXPECT_NE(os::FindGetSystemFirmwareTable(), nullptr);
}

// A machine without published tables has none: this computer's own tables
// (where the kernel lets us read them) are never handed out.
TEST(FirmwareTest, HostTablesAreNeverRead) {
    os::testing::ScopedSysroot root;
    // With nothing published, every common ACPI signature answers 0 with ERROR_NOT_SUPPORTED
    // rather than falling back to the host's tables.
    for (const char* sig : {"FACP", "APIC", "DSDT", "XSDT", "RSDT"}) {
        EXPECT_EQ(os::GetSystemFirmwareTable(os::FIRMWARE_PROVIDER_ACPI, os::FirmwareTableId(sig), nullptr, 0), 0u)
            << sig;
        EXPECT_EQ(os::GetLastError(), os::ERROR_NOT_SUPPORTED);
    }
    EXPECT_EQ(os::GetSystemFirmwareTable(os::FIRMWARE_PROVIDER_RSMB, 0, nullptr, 0), 0u);
}

TEST(FirmwareTest, CodePage1252Texts) {
    // The bytes 0x80, 0x99 and 0xE9 map to the euro sign, the trade mark sign and é, which lie
    // outside the one-to-one Latin-1 range.
    EXPECT_EQ(os::WideFromCodePage1252("Board\x80\x99\xE9"), L"Board\u20AC\u2122\u00E9");
    // 0x81 has no character in code page 1252 and becomes U+FFFD. The explicit length keeps the
    // string to exactly that one byte.
    EXPECT_EQ(os::WideFromCodePage1252(std::string("\x81", 1)), L"\uFFFD");
}
