/*
 * Checks the firmware table builders byte by byte: the BIOS info record, the SMBIOS structures and
 * entry point, the ACPI tables, the MTRR MSR values and the CPUID leaves. Each test fills a spec
 * and calls one builder. It then reads fields back at named offsets with GetU16, GetU32 and
 * GetU64, and checks the 8-bit checksums through SumsToZero.
 */
#include <gtest/gtest.h>

#include "sim/tables/Acpi.h"
#include "sim/tables/BiosInfoRecord.h"
#include "sim/tables/Mtrr.h"
#include "sim/tables/Smbios.h"

using namespace sim::tables;

namespace {

// True when the bytes in [begin, begin + len) add up to zero as Sum8 counts them.
bool SumsToZero(const Bytes& b, size_t begin, size_t len) { return Sum8(b, begin, len) == 0; }

}  // namespace

TEST(BiosInfoRecordTest, SignatureFieldsAndZeroSum) {
    BiosInfoSpec s;
    s.structVersion = 3;
    s.model = std::string(40, 'M');  // longer than the field
    s.versionMajor = 2;
    s.versionMinor = 10;
    s.suffixChar1 = 'A';
    s.suffixChar2 = 'S';
    s.suffixNumber = 3;
    s.year = 2023;
    s.month = 4;
    s.day = 7;
    Bytes b = BuildBiosInfoRecord(s);
    ASSERT_EQ(b.size(), kBiosInfoSize);
    EXPECT_TRUE(SumsToZero(b, 0, b.size()));
    EXPECT_EQ(std::string(b.begin(), b.begin() + 8), kBiosInfoSignature);
    EXPECT_EQ(b[BIR_STRUCT_VERSION], 3);
    // Only the first 32 of the model's 40 characters are kept.
    EXPECT_EQ(std::string(b.begin() + BIR_MODEL_TEXT, b.begin() + BIR_MODEL_TEXT + 32), std::string(32, 'M'));
    EXPECT_EQ(b[BIR_VERSION_PREFIX], 'P');  // the model never runs into the version
    EXPECT_EQ(GetU16(b, BIR_YEAR), 2023);
    EXPECT_EQ(b[BIR_SUFFIX_CHAR1], 'A');
    EXPECT_EQ(b[BIR_SUFFIX_NUMBER], 3);
}

TEST(SmbiosBuilderTest, EntryPointChecksumsAndCounts) {
    SmbiosSpec s;
    s.arrays = {SmbiosMemoryArray{}};
    // The 0 MB device still gets its own type 17 structure, which the count below includes.
    s.devices = {SizedDevice({}, 8192), SizedDevice({}, 0)};
    Bytes table = BuildSmbiosTable(s);
    Bytes ep = BuildSmbiosEntryPoint(2, 8, 0x12345678, table);
    ASSERT_EQ(ep.size(), SMBIOS_EP_SIZE);
    EXPECT_EQ(std::string(ep.begin(), ep.begin() + 4), "_SM_");
    EXPECT_TRUE(SumsToZero(ep, 0, SMBIOS_EP_SIZE));
    // The intermediate anchor opens a 0x0F-byte block with its own checksum, so this block must
    // sum to zero as well as the whole entry point.
    EXPECT_TRUE(SumsToZero(ep, SMBIOS_EP_DMI_ANCHOR, 0x0F));
    EXPECT_EQ(GetU16(ep, SMBIOS_EP_TABLE_LENGTH), table.size());
    EXPECT_EQ(GetU32(ep, SMBIOS_EP_TABLE_ADDRESS), 0x12345678u);
    EXPECT_EQ(GetU16(ep, SMBIOS_EP_STRUCT_COUNT), 6);  // 0, 2, 16, 17, 17, 127
    // Version 2.8, passed as 2 and 8, is stored as the BCD byte 0x28.
    EXPECT_EQ(ep[SMBIOS_EP_BCD_REVISION], 0x28);
    // The table ends with the end structure and its double NUL.
    ASSERT_GE(table.size(), 6u);
    // The end structure is a 4-byte header followed by two NULs, so its type byte sits 6 bytes
    // from the table's end.
    EXPECT_EQ(table[table.size() - 6], SMBIOS_TYPE_END);
}

// Up to 0x7FFE MB the word holds the size and the extended field is 0. From 32768 MB the word
// holds 0x7FFF and the extended field carries the MB, so 131072 gives 0x7FFF and 131072.
TEST(SmbiosBuilderTest, MemorySizeEncodings) {
    struct Case {
        u64 mb;
        u16 word;
        u32 extended;
    } cases[] = {
        {0, 0, 0}, {512, 512, 0}, {8192, 8192, 0}, {0x7FFE, 0x7FFE, 0},
        {32768, 0x7FFF, 32768}, {131072, 0x7FFF, 131072},
    };
    for (const auto& c : cases) {
        SmbiosMemoryDevice d = SizedDevice({}, c.mb);
        EXPECT_EQ(d.sizeWord, c.word) << c.mb;
        EXPECT_EQ(d.extendedSizeMb, c.extended) << c.mb;
    }
}

TEST(SmbiosBuilderTest, EmptyStringsGetNumberZero) {
    SmbiosSpec s;
    s.boardMaker = "";
    s.boardProduct = "Board X";
    Bytes table = BuildSmbiosTable(s);
    // Type 0 comes first; find type 2 after it.
    size_t pos = table[1];
    while (!(table[pos] == 0 && table[pos + 1] == 0)) ++pos;
    // pos began at type 0's string set, because table[1] is its formatted length. The loop stops
    // at the double NUL that ends the set, and skipping both bytes lands on type 2's header.
    pos += 2;
    ASSERT_EQ(table[pos], SMBIOS_TYPE_BASEBOARD);
    // The empty maker gets string number 0, so the product is the first string and takes number 1.
    EXPECT_EQ(table[pos + 4], 0);  // manufacturer: none
    EXPECT_EQ(table[pos + 5], 1);  // product: first string
    // The string set starts right after the formatted area, whose length is the header byte at pos
    // + 1.
    std::string first(reinterpret_cast<const char*>(&table[pos + table[pos + 1]]));
    EXPECT_EQ(first, "Board X");
}

TEST(AcpiBuilderTest, EveryTableCarriesItsLengthAndAZeroSum) {
    AcpiOem oem;
    AaftSpec aaft;
    aaft.dualBios = true;
    aaft.modelRefs = DefaultAaftModelRefs(0x11, {1, 2, 3}, 0xFDAE04C8, 0xFDAE07E0, 0xFDAE07E8);
    std::vector<Bytes> tables = {
        BuildRsdt({0x1000, 0x2000}, oem), BuildXsdt({0x1000, 0x100002000ull}, oem),
        BuildFadt(FadtSpec{.length = FADT_V1_SIZE}, oem), BuildFadt(FadtSpec{}, oem),
        BuildMadt(MadtSpec{}, oem), BuildEcdt(EcdtSpec{}, oem), BuildMcfg({McfgAllocation{}}, oem),
        BuildDsdt(oem), BuildAaft(aaft, oem),
    };
    for (const auto& t : tables) {
        std::string sig(t.begin(), t.begin() + 4);
        EXPECT_EQ(GetU32(t, ACPI_HDR_LENGTH), t.size()) << sig;
        EXPECT_TRUE(SumsToZero(t, 0, t.size())) << sig;
    }
    EXPECT_EQ(tables[2].size(), FADT_V1_SIZE);
    EXPECT_EQ(tables[3].size(), FADT_V3_SIZE);
    // A 36-byte header, 8 reserved bytes and one 16-byte allocation entry.
    EXPECT_EQ(tables[6].size(), 44u + 16u);
    Bytes facs = BuildFacs();
    // The FACS is checked only for its 64-byte length at offset 4, since it carries no header
    // checksum to test.
    EXPECT_EQ(GetU32(facs, 4), 64u);
}

TEST(AcpiBuilderTest, RootPointerRevisions) {
    AcpiOem oem;
    Bytes v1 = BuildRsdp(0, 0xBFF00000, 0, oem);
    ASSERT_EQ(v1.size(), RSDP_V1_SIZE);
    EXPECT_TRUE(SumsToZero(v1, 0, RSDP_V1_SIZE));
    EXPECT_EQ(v1[RSDP_REVISION], 0);
    Bytes v2 = BuildRsdp(2, 0xBFF00000, 0xBFF00100, oem);
    ASSERT_EQ(v2.size(), RSDP_V2_SIZE);
    // The first 20 bytes keep their own checksum, and the extended checksum covers all 36.
    EXPECT_TRUE(SumsToZero(v2, 0, RSDP_V1_SIZE));
    EXPECT_TRUE(SumsToZero(v2, 0, RSDP_V2_SIZE));
    EXPECT_EQ(GetU32(v2, RSDP_LENGTH), 36u);
    EXPECT_EQ(GetU64(v2, RSDP_XSDT_ADDRESS), 0xBFF00100u);
}

TEST(AcpiBuilderTest, AaftRecordHeaderFormFollowsFuncId) {
    Bytes small = BuildAaftRecord(11, {7});
    // Id 11 takes a one-byte length: 3 is the id, the length and one data byte. Id 12 takes a
    // four-byte length: 6 is the id, four length bytes and the data.
    EXPECT_EQ(small, (Bytes{11, 3, 7}));
    Bytes wide = BuildAaftRecord(12, {7});
    EXPECT_EQ(wide, (Bytes{12, 6, 0, 0, 0, 7}));
    AaftSpec s;
    s.dualBios = true;
    s.modelRefs = {{"KVR_VEXA_DEFAULT", {0x11, 0xFF}}, {"X", {1, 2, 3, 4}}};
    Bytes t = BuildAaft(s, AcpiOem{});
    EXPECT_EQ(t[36], AAFT_FUNC_DUAL_BIOS);
    EXPECT_EQ(GetU32(t, 37), AAFT_DUAL_BIOS_RECORD_SIZE);
    size_t r = 36 + AAFT_DUAL_BIOS_RECORD_SIZE;
    EXPECT_EQ(t[r], AAFT_FUNC_MODEL_REF);
    // The record head is 5 bytes, an id and a u32 length. Each entry follows as a 16-byte name, a
    // u32 count and its bytes: 16+4+2 = 22 for the first and 16+4+4 = 24 for the second.
    EXPECT_EQ(GetU32(t, r + 1), 5u + 22u + 24u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&t[r + 5]), 16), "KVR_VEXA_DEFAULT");
    EXPECT_EQ(GetU32(t, r + 5 + 16), 2u);
}

TEST(MtrrBuilderTest, MasksFollowTheAddressWidth) {
    MtrrSpec s;
    s.variableCount = 3;
    s.ranges = {{0, 0x80000000, MTRR_TYPE_WB}, {0x1000000000ull, 0x1000000000ull, MTRR_TYPE_WB}};
    auto msrs = BuildMtrrMsrs(s, 39);
    EXPECT_EQ(msrs[IA32_MTRRCAP] & 0xFF, 3u);
    EXPECT_EQ(msrs[0x200], MTRR_TYPE_WB);
    // At 39 bits a mask is the complement of the size kept to 39 bits. So 0x80000000 gives
    // 0x7F80000000, and the 0x1000000000 range gives 0x7000000000 at 0x203.
    EXPECT_EQ(msrs[0x201], 0x7F80000000ull | MTRR_PHYSMASK_VALID);
    EXPECT_EQ(msrs[0x202], 0x1000000000ull | MTRR_TYPE_WB);
    EXPECT_EQ(msrs[0x203], 0x7000000000ull | MTRR_PHYSMASK_VALID);
    EXPECT_EQ(msrs[0x205], 0u);  // unused pair: not valid
    EXPECT_EQ(msrs[0x250], 0x0606060606060606ull);
    EXPECT_EQ(msrs[0x259], 0u);
}

TEST(MtrrBuilderTest, CpuidLeavesSpellVendorAndBrand) {
    CpuSpec c;
    c.vendor = "AuthenticAMD";
    c.brand = "Norvik Test CPU";
    auto l = BuildCpuidLeaves(c);
    auto str4 = [](u32 v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // Leaf 0 spells the vendor across EBX, EDX and ECX in that order, four little-endian
    // characters per register.
    EXPECT_EQ(str4(l[0].ebx) + str4(l[0].edx) + str4(l[0].ecx), "AuthenticAMD");
    EXPECT_EQ(str4(l[0x80000002].eax) + str4(l[0x80000002].ebx), "Norvik T");
    // The spec's default gives 39 address bits, and with physAddressBits at 0 the 0x80000008 leaf
    // is left out.
    EXPECT_EQ(l[0x80000008].eax & 0xFF, 39u);
    c.physAddressBits = 0;
    EXPECT_EQ(BuildCpuidLeaves(c).count(0x80000008), 0u);
}
