// The built-in definitions: which exist, in which order they are installed
// and visited, and the values every one of them shares.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/Debugconsole.h"
#include "os/Utf8.h"
#include "os/Console.h"
#include "os/Module.h"
#include "os/testing/ScopedSysroot.h"
#include "smbus/Builtincfgs.h"
#include "smbus/Smbus.h"

namespace {

// The names come in the map's own order, which CodeUnitLess sets.
std::vector<std::wstring> Names(const TSMBusCfgMap& map) {
    std::vector<std::wstring> names;
    for (const auto& [name, cfg] : map) names.push_back(name);
    return names;
}

// The chipset definitions in the order of installation, with the numbers
// that vary. Intel ICH and PCH definitions fail on device, bus and
// transaction errors (0x1C); the SCH on the bits its waits stop on (6).
struct ChipsetRow {
    const wchar_t* name;
    u8 blockCount;
    i32 smbusError;
};
// Rows follow BuiltinChipsetCfgs position by position; the size assertion in the first test
// catches a definition added or removed without its row.
const ChipsetRow kChipsetRows[] = {
    {L"Intel ICHx", 1, 0x1C},
    {L"SiS 962/963", 8, 2},
    {L"ULI M1563", 1, 4},
    {L"VIA 8235/8237/8237A/8251", 32, 4},
    {L"SiS 964", 8, 2},
    {L"SiS 965/966", 32, 2},
    {L"ATI SB400/SB600/SB700/SB800/Hudson", 32, 4},
    {L"nVidia MCP2", 32, 4},
    {L"Intel ICH7/ICH8/ICH9/ICH10", 1, 0x1C},
    {L"nVidia nForce3/CK804", 32, 4},
    {L"nVidia MCPxx", 32, 4},
    {L"ULI M1573", 1, 4},
    {L"ULI M1575", 1, 4},
    {L"ServerWorks OSB4/CSB5", 32, 4},
    {L"SiS 968", 32, 2},
    {L"Intel SCH", 32, 6},
    {L"Intel PCH/P67/Z77/Z87", 32, 0x1C},
    {L"VIA VX900", 32, 4},
    {L"Intel Avoton PCH", 1, 0x1C},
    {L"Intel Skylake PCH", 32, 0x1C},
    {L"Intel Braswell PCH", 32, 0x1C},
    {L"AMD Promontory", 32, 4},
    {L"Intel Kaby lake", 32, 0x1C},
    {L"Intel Cannon Lake", 32, 0x1C},
    {L"Intel Gemini Lake", 32, 0x1C},
    {L"Denverton", 32, 0x1C},
    {L"Intel Apollo Lake", 32, 0x1C},
    {L"Intel Comet Lake", 32, 0x1C},
    {L"Intel Rocket Lake", 32, 0x1C},
    {L"Intel Tiger Lake", 32, 0x1C},
    {L"Intel Elkhart Lake", 32, 0x1C},
    {L"Intel Alder Lake", 32, 0x1C},
    {L"Intel Arrow Lake", 32, 0x1C},
};

TEST(BuiltinCfgs, ChipsetDefinitionsInInstallationOrderWithTheirNumbers) {
    const std::vector<TSMBusCfg> cfgs = BuiltinChipsetCfgs();
    ASSERT_EQ(cfgs.size(), std::size(kChipsetRows));
    for (size_t i = 0; i < cfgs.size(); ++i) {
        const ChipsetRow& row = kChipsetRows[i];
        SCOPED_TRACE(os::Utf8FromWide(row.name));
        EXPECT_EQ(cfgs[i].Name, row.name);
        EXPECT_EQ(cfgs[i].BlockCount, row.blockCount);
        EXPECT_EQ(cfgs[i].SmBusError, row.smbusError);
    }
}

TEST(BuiltinCfgs, EveryChipsetDefinitionSharesTheCommonValues) {
    for (const TSMBusCfg& cfg : BuiltinChipsetCfgs()) {
        SCOPED_TRACE(os::Utf8FromWide(cfg.Name));
        EXPECT_EQ(cfg.StatusOk, 0);
        EXPECT_EQ(cfg.ClockGenAddress, 0xD2);
        EXPECT_EQ(cfg.RetryCode, 0);
        EXPECT_TRUE(cfg.RetryCmd.empty());
        EXPECT_TRUE(cfg.GetBase3.empty());
        EXPECT_TRUE(cfg.GetBase4.empty());
        EXPECT_EQ(cfg.DimmSlotNum, 8);
        EXPECT_EQ(cfg.Dimm8Address, 0xAE);
        EXPECT_FALSE(cfg.Detect.empty());
        EXPECT_FALSE(cfg.GetBase.empty());
        EXPECT_FALSE(cfg.ClearStatus.empty());
        // The fill-in scripts take their value appended, never by placeholder.
        for (const UnicodeString* s : {&cfg.SetAddress, &cfg.SetCommand, &cfg.SetCounter, &cfg.BlockSetByte}) {
            EXPECT_FALSE(TSMBus::HasPlaceholder(*s)) << os::Utf8FromWide(*s);
            EXPECT_EQ(s->back(), L',') << "ends in an open output: " << os::Utf8FromWide(*s);
        }
        // These two scripts have the same text in every chipset definition.
        EXPECT_EQ(cfg.BlockSetByte, L"Local1=Add(Local0,Local9); o(Local1,");
        EXPECT_EQ(cfg.BlockGetByte, L"Local1=Add(Local0,Local9); i(Local1)");
        // Exactly these three definitions carry a second base script.
        const bool secondBase = cfg.Name == L"AMD Promontory" || cfg.Name == L"nVidia nForce3/CK804" ||
                                cfg.Name == L"nVidia MCPxx";
        EXPECT_EQ(!cfg.GetBase2.empty(), secondBase);
        // Only these two carry page numbers. Denverton also has a SetPageNum script, but its page
        // numbers stay 0.
        const bool pages = cfg.Name == L"Intel Skylake PCH" || cfg.Name == L"Intel Kaby lake";
        EXPECT_EQ(cfg.PageNum0, pages ? 0x6C : 0);
        EXPECT_EQ(cfg.PageNum1, pages ? 0x6E : 0);
        EXPECT_EQ(cfg.SetPageNum.empty(), !pages && cfg.Name != L"Denverton");
    }
}

// Rows follow BuiltinCpuCfgs in installation order. In these definitions the DIMM address fields
// hold small numbers rather than the 0xA0..0xAE defaults, and Haswell - E and Skylake - X repeat
// theirs.
TEST(BuiltinCfgs, ProcessorSideDefinitions) {
    struct Row {
        const wchar_t* name;
        i32 smbusError;
        u8 page0, page1;
        u8 dimms[8];
    };
    const Row rows[] = {
        {L"Ivy Bridge", 0x20000000, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {L"Ivy Bridge - E", 0x20000000, 0, 0, {0, 1, 2, 3, 4, 5, 6, 7}},
        {L"Haswell - E", 0x20000000, 6, 7, {0, 1, 4, 5, 0, 1, 4, 5}},
        {L"Broadwell - E", 0x20000000, 6, 7, {0, 1, 2, 3, 4, 5, 6, 7}},
        {L"Skylake - X", 0x00000002, 6, 7, {0, 1, 2, 3, 0, 1, 2, 3}},
        {L"Knights Landing/Mill", 0x20000000, 6, 7, {0, 1, 2, 3, 4, 5, 6, 7}},
    };
    const std::vector<TSMBusCfg> cfgs = BuiltinCpuCfgs();
    ASSERT_EQ(cfgs.size(), std::size(rows));
    for (size_t i = 0; i < cfgs.size(); ++i) {
        const TSMBusCfg& c = cfgs[i];
        const Row& r = rows[i];
        SCOPED_TRACE(os::Utf8FromWide(r.name));
        EXPECT_EQ(c.Name, r.name);
        EXPECT_EQ(c.SmBusError, r.smbusError);
        EXPECT_EQ(c.PageNum0, r.page0);
        EXPECT_EQ(c.PageNum1, r.page1);
        const u8 dimms[8] = {c.Dimm1Address, c.Dimm2Address, c.Dimm3Address, c.Dimm4Address,
                             c.Dimm5Address, c.Dimm6Address, c.Dimm7Address, c.Dimm8Address};
        EXPECT_TRUE(std::equal(dimms, dimms + 8, r.dimms));
        EXPECT_EQ(c.DimmSlotNum, 8);
        // Every processor-side definition has BlockCount 0, which PutSMBusCfg would refuse; they
        // go to the DIMM map instead.
        EXPECT_EQ(c.BlockCount, 0);
        EXPECT_EQ(c.ClockGenAddress, 0xD2);
        EXPECT_TRUE(c.GetCounter.empty() && c.BlockGetByte.empty() && c.RestoreSmBus.empty());
        // Knights Landing/Mill is the only one without a second base script.
        EXPECT_EQ(c.GetBase2.empty(), c.Name == L"Knights Landing/Mill");
    }
}

TEST(BuiltinCfgs, TheStoreVisitsByCodeUnitsWithoutSmbusIni) {
    // With no SMBUS.INI in the program folder, LoadSMBusCfgs falls back to the 33 built-in chipset
    // definitions.
    os::testing::ScopedSysroot sysroot;  // a program folder that holds no SMBUS.INI
    os::SetModuleFileNameForTesting(sysroot.Path() + "/bin/Velarin");
    os::ConsoleCapture capture;
    TDebugConsole::Instance(true);

    TSMBusConfig store;
    // The expected list is code-unit order rather than installation order. Upper case sorts first,
    // so "VIA VX900" precedes "nVidia MCP2". '7' < 'x' puts "Intel ICH7/ICH8/ICH9/ICH10" before
    // "Intel ICHx", and 'M' < 'T' puts "AMD Promontory" before "ATI ...".
    EXPECT_EQ(Names(store.GetSMBusCfgs()),
              (std::vector<std::wstring>{
                  L"AMD Promontory", L"ATI SB400/SB600/SB700/SB800/Hudson", L"Denverton", L"Intel Alder Lake",
                  L"Intel Apollo Lake", L"Intel Arrow Lake", L"Intel Avoton PCH", L"Intel Braswell PCH",
                  L"Intel Cannon Lake", L"Intel Comet Lake", L"Intel Elkhart Lake", L"Intel Gemini Lake",
                  L"Intel ICH7/ICH8/ICH9/ICH10", L"Intel ICHx", L"Intel Kaby lake", L"Intel PCH/P67/Z77/Z87",
                  L"Intel Rocket Lake", L"Intel SCH", L"Intel Skylake PCH", L"Intel Tiger Lake",
                  L"ServerWorks OSB4/CSB5", L"SiS 962/963", L"SiS 964", L"SiS 965/966", L"SiS 968", L"ULI M1563",
                  L"ULI M1573", L"ULI M1575", L"VIA 8235/8237/8237A/8251", L"VIA VX900", L"nVidia MCP2",
                  L"nVidia MCPxx", L"nVidia nForce3/CK804"}));
    EXPECT_EQ(Names(store.GetDimmCfgs()),
              (std::vector<std::wstring>{L"Broadwell - E", L"Haswell - E", L"Ivy Bridge", L"Ivy Bridge - E",
                                         L"Knights Landing/Mill", L"Skylake - X"}));
    // Building the store logs only this one line; no detection runs.
    EXPECT_EQ(capture.Text(), "Read TSMBusCfg ... [TSMBusCfg]\n");
    // Each row is found under its name with its numbers intact, so PutSMBusCfg accepted all 33
    // definitions, none having BlockCount 0.
    for (const ChipsetRow& row : kChipsetRows) {
        SCOPED_TRACE(os::Utf8FromWide(row.name));
        const TSMBusCfg& stored = store.GetSMBusCfgs().at(row.name);
        EXPECT_EQ(stored.Name, row.name);
        EXPECT_EQ(stored.BlockCount, row.blockCount);
        EXPECT_EQ(stored.SmBusError, row.smbusError);
    }

    // Resets the shared console and module path so that later tests see their defaults.
    TDebugConsole::ResetForTesting();
    os::ResetModuleFileNameForTesting();
}

}  // namespace
