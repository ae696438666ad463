// Our tables as outside readers see them: iasl disassembles every ACPI table
// we build and shows the values we put in; dmidecode reads the SMBIOS dump.
#include <gtest/gtest.h>

#include "sim/tables/Acpi.h"
#include "sim/tables/Smbios.h"
#include "sim/tables/SmbiosDump.h"
#include "sim/tables/tests/ExternalTools.h"

using namespace sim::tables;
using namespace tables_testing;
using os::testing::Output;
using os::testing::RunCommand;

// Both FADT lengths must disassemble with the values set here and with nothing iasl marks Invalid;
// the test skips where iasl is not installed.
TEST(ExternalToolsTest, IaslReadsOurFadtOfBothLengths) {
    if (!ToolExists("iasl")) GTEST_SKIP() << "iasl not installed";
    for (size_t len : {FADT_V1_SIZE, FADT_V3_SIZE}) {
        FadtSpec f;
        f.length = len;
        f.firmwareCtrl = 0xBFF80000;
        f.dsdt = 0xBFF80040;
        f.sciInt = 9;
        f.smiCmd = 0xB2;
        f.pm1aEvtBlk = 0x1800;
        f.pmTmrBlk = 0x1808;
        // The name includes the length, so each run gets its own temporary folder and .dsl file.
        auto dsl = IaslDisassemble(BuildFadt(f, AcpiOem{}), "facp" + std::to_string(len));
        ASSERT_TRUE(dsl) << len;
        EXPECT_EQ(IaslFields(*dsl, "Table Length"), std::vector<u64>{len});
        EXPECT_EQ(IaslFields(*dsl, "SCI Interrupt"), std::vector<u64>{9});
        EXPECT_EQ(IaslFields(*dsl, "SMI Command Port"), std::vector<u64>{0xB2});
        // Only the first match is compared for these labels; .at(0) fails the test if iasl printed
        // none.
        EXPECT_EQ(IaslFields(*dsl, "PM1A Event Block Address").at(0), 0x1800u);
        EXPECT_EQ(IaslFields(*dsl, "PM Timer Block Address").at(0), 0x1808u);
        EXPECT_EQ(IaslFields(*dsl, "DSDT Address").at(0), 0xBFF80040u);
        EXPECT_EQ(dsl->find("Invalid"), std::string::npos) << *dsl;
    }
}

TEST(ExternalToolsTest, IaslReadsOurMadtMcfgEcdtAndRoots) {
    if (!ToolExists("iasl")) GTEST_SKIP() << "iasl not installed";
    AcpiOem oem;
    MadtSpec m;
    // Two I/O APICs, the second with interrupt base 24, so both bases appear among the Interrupt
    // fields.
    m.ioApics = {{2, 0xFEC00000, 0}, {3, 0xFEC01000, 24}};
    auto madt = IaslDisassemble(BuildMadt(m, oem), "apic");
    ASSERT_TRUE(madt);
    EXPECT_EQ(IaslFields(*madt, "Local Apic Address"), std::vector<u64>{0xFEE00000});
    // The two I/O APICs' interrupt bases, then the override's interrupt.
    EXPECT_EQ(IaslFields(*madt, "Interrupt"), (std::vector<u64>{0, 24, 2}));

    auto mcfg = IaslDisassemble(BuildMcfg({{0xE0000000, 0, 0, 0xFF}}, oem), "mcfg");
    ASSERT_TRUE(mcfg);
    EXPECT_EQ(IaslFields(*mcfg, "Base Address"), std::vector<u64>{0xE0000000});

    auto ecdt = IaslDisassemble(BuildEcdt(EcdtSpec{}, oem), "ecdt");
    ASSERT_TRUE(ecdt);
    // The default EcdtSpec's two addresses, in the order iasl prints them.
    EXPECT_EQ(IaslFields(*ecdt, "Address"), (std::vector<u64>{0x66, 0x62}));

    auto xsdt = IaslDisassemble(BuildXsdt({0xBFF80100, 0xBFF80200}, oem), "xsdt");
    ASSERT_TRUE(xsdt);
    EXPECT_EQ(IaslFields(*xsdt, "ACPI Table Address   0"), std::vector<u64>{0xBFF80100});

    // The DSDT is only searched for the NVKB text, not checked field by field.
    auto dsdt = IaslDisassemble(BuildDsdt(oem), "dsdt");
    ASSERT_TRUE(dsdt);
    EXPECT_NE(dsdt->find("NVKB"), std::string::npos);
}

TEST(ExternalToolsTest, DmidecodeReadsOurDump) {
    if (!ToolExists("dmidecode")) GTEST_SKIP() << "dmidecode not installed";
    SmbiosSpec s;
    s.boardProduct = "Quillon TS6";
    s.arrays = {SmbiosMemoryArray{}};
    // 16384 MB fits in the Size word, and dmidecode must show it as 16 GB.
    s.devices = {SizedDevice({}, 16384)};
    auto dir = TempDir("dmidump");
    std::string path = (dir / "board.dmi").string();
    std::string error;
    ASSERT_TRUE(WriteSmbiosDump(path, 2, 8, BuildSmbiosTable(s), &error)) << error;
    // -t 2 limits dmidecode's output to baseboard structures.
    auto run = RunCommand("dmidecode --from-dump '" + path + "' -t 2", Output::StdoutAndStderr);
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find("Product Name: Quillon TS6"), std::string::npos) << run.out;
    run = RunCommand("dmidecode --from-dump '" + path + "' -t 17", Output::StdoutAndStderr);
    EXPECT_NE(run.out.find("Size: 16 GB"), std::string::npos) << run.out;
    std::filesystem::remove_all(dir);
}

// Needs no external tool: the write into a missing folder fails and must leave a nonempty reason.
TEST(ExternalToolsTest, DumpToAMissingFolderFails) {
    std::string error;
    EXPECT_FALSE(WriteSmbiosDump("/nonexistent-folder/x.dmi", 2, 8, BuildSmbiosTable({}), &error));
    EXPECT_FALSE(error.empty());
}
