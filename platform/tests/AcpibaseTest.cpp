/*
 * Checks TAcpiBase on simulated machines: how it finds the root pointer, which tables it lists and
 * what its handlers put into the shared configuration. Each test builds a machine from profile
 * lines with MakeMachine, and `Instance()` then runs discovery on it. Because TAcpiBase,
 * TReadWrite and TRwConfig are singletons, loops release them before the next case. Signatures
 * reads the first four bytes of each listed entry, from memory or from its copy. The handler tests
 * call BuildFacp, BuildApic and the other handlers directly on tables built in the test, after a
 * discovery that found nothing.
 */
#include <gtest/gtest.h>

#include <string>

#include "common/Rwconfig.h"
#include "driver/Readwrite.h"
#include "os/Error.h"
#include "os/Registry.h"
#include "platform/Acpibase.h"
#include "platform/tests/PlatformFixture.h"
#include "sim/tables/Acpi.h"
#include "sim/tables/FirmwareImage.h"

using namespace platformtest;
namespace st = sim::tables;

namespace {

std::string SigOf(TAcpiBase& acpi, const AcpiTableEntry& e) {
    std::vector<u8> t = e.InMemory ? std::vector<u8>() : e.Copy;
    if (e.InMemory) {
        t.resize(4);
        if (!acpi.ReadWrite->ReadMemory(t.data(), 4, e.Address)) return "????";
    }
    return std::string(t.begin(), t.begin() + 4);
}

std::vector<std::string> Signatures(TAcpiBase& acpi) {
    std::vector<std::string> out;
    for (const auto& e : acpi.Tables) out.push_back(SigOf(acpi, e));
    return out;
}

int Count(const std::vector<std::string>& v, const std::string& s) {
    int n = 0;
    for (const auto& x : v) n += x == s;
    return n;
}

}  // namespace

using AcpiTest = PlatformTest;

// Each placement makes its own method the first to succeed, for both root
// pointer revisions, with a bad-sum copy of the root pointer met first.
TEST_F(AcpiTest, DiscoveryMatrix) {
    // Each placement names where the simulated firmware puts the root, and the method code is the
    // one discovery must report for it.
    struct Case {
        const char* placement;
        u32 method;
    } cases[] = {
        {"ebda", AcpiMethodEbda},
        {"bios-area", AcpiMethodBiosArea},
        {"firmware-api", AcpiMethodFirmwareApi},
        {"top-of-memory", AcpiMethodTopOfMemory},
        {"mtrr-top", AcpiMethodMtrrTop},
        {"registry", AcpiMethodRegistry},
    };
    for (const auto& c : cases) {
        for (int rev : {0, 2}) {
            SCOPED_TRACE(std::string(c.placement) + " revision " + std::to_string(rev));
            // `decoy-rsdp` plants a root pointer with a bad sum ahead of the real one. The `ecdt`
            // line gives the EC ports 0x68 and 0x6C that are checked below.
            MakeMachine(std::string("acpi-placement ") + c.placement + "\nacpi-revision " + std::to_string(rev) +
                        "\ndecoy-rsdp\necdt 0x68 0x6C");
            // The capture is cleared so that Log() begins with discovery's own output; `rfind(...,
            // 0) == 0` asserts the detect line is the very first.
            capture->Clear();
            TAcpiBase* acpi = TAcpiBase::Instance();
            EXPECT_EQ(acpi->Found, 1);
            EXPECT_EQ(acpi->Method, c.method);
            EXPECT_EQ(Log().rfind("ACPI Detect = 0x0000000004321765\n", 0), 0u) << Log();
            auto sigs = Signatures(*acpi);
            // Every table once, whatever route found the root.
            for (const char* s : {"FACP", "APIC", "MCFG", "ECDT", "FACS", "DSDT"}) EXPECT_EQ(Count(sigs, s), 1) << s;
            // Only an accepted 2.0 root pointer with a real XSDT sets the flag.
            const bool viaRootPointer = c.method != AcpiMethodFirmwareApi && c.method != AcpiMethodRegistry;
            // The firmware-API and registry routes never report an XSDT, whatever the revision.
            EXPECT_EQ(acpi->HasXsdt, rev == 2 && viaRootPointer ? 1 : 0);
            // The two memory searches list the root pointer itself first, then XSDT before RSDT
            // for revision 2 (pointer length 36), or only RSDT for revision 0 (pointer length 20).
            if (c.method == AcpiMethodEbda || c.method == AcpiMethodBiosArea) {
                ASSERT_GE(sigs.size(), 2u);
                EXPECT_EQ(sigs[0], "RSD ");
                if (rev == 2) {
                    EXPECT_EQ(sigs[1], "XSDT");
                    EXPECT_EQ(sigs[2], "RSDT");
                    EXPECT_EQ(acpi->Tables[0].Length, 36u);
                } else {
                    EXPECT_EQ(sigs[1], "RSDT");
                    EXPECT_EQ(acpi->Tables[0].Length, 20u);
                }
            }
            RwCfg* cfg = TRwConfig::Instance()->GetCfg();
            // These values come from the board's FADT and ECDT and must be the same whichever
            // route found the root.
            EXPECT_EQ(cfg->SciInterrupt, 9u);
            EXPECT_EQ(cfg->Pm1aEventBlock, 0x1800);
            EXPECT_EQ(cfg->PmTimerBlock, 0x1808);
            EXPECT_EQ(cfg->PmTimer32Bit, 0x100);
            EXPECT_EQ(cfg->SmiCommandPort, 0xB2);
            EXPECT_EQ(cfg->EcCommandPort, 0x68);
            EXPECT_EQ(cfg->EcDataPort, 0x6C);
            EXPECT_EQ(acpi->McfgBase, 0xE0000000u);
            EXPECT_EQ(acpi->LocalApicAddress, 0xFEE00000u);
            EXPECT_EQ(acpi->IoApicAddress, 0xFEC00000u);
            // All three singletons are released so the next case rebuilds them from the new
            // machine.
            TAcpiBase::Release();
            TReadWrite::Release();
            TRwConfig::Release();
        }
    }
}

// Both passes read the whole 36-byte root pointer, whatever its revision.
TEST_F(AcpiTest, RootPointerIsReadWhole) {
    for (int rev : {0, 2}) {
        SCOPED_TRACE(rev);
        MakeMachine("acpi-placement bios-area\nacpi-revision " + std::to_string(rev) + "\ndecoy-rsdp");
        machine->ClearTrace();
        TAcpiBase* acpi = TAcpiBase::Instance();
        ASSERT_EQ(acpi->Found, 1);
        int rootReads = 0;
        for (const auto& e : TraceOf(sim::Op::MemRead)) {
            // Reads of 0 bytes or over 36 bytes are skipped. Of the rest, a read counts only when
            // the memory it covers starts with "RSD PTR ".
            if (e.length == 0 || e.length > 36) continue;  // search chunks and whole tables
            u8 head[8] = {};
            ASSERT_TRUE(machine->PeekMemory(e.address, head, 8));
            if (std::string(reinterpret_cast<char*>(head), 8) != "RSD PTR ") continue;
            ++rootReads;
            EXPECT_EQ(e.length, 36u);
        }
        // The decoy, then the real one (a 1.0 pointer goes through both
        // passes), then the walk's header read of the listed root pointer.
        EXPECT_EQ(rootReads, rev == 0 ? 5 : 3);
        TAcpiBase::Release();
        TReadWrite::Release();
    }
}

TEST_F(AcpiTest, EbdaSuccessLineShowsTheSegmentBase) {
    MakeMachine("acpi-placement ebda");
    TAcpiBase::Instance();
    // The EBDA method succeeds first, so the log gives the EBDA base and has no line of the
    // BIOS-area search.
    EXPECT_NE(Log().find("ACPI EBDA: EBDAAddress=0x0009FC00\n"), std::string::npos) << Log();
    EXPECT_EQ(Log().find("ACPI BIOS"), std::string::npos);
}

// With every route closed, Found stays 0 and the configuration keeps its defaults (EC command port
// 0x66, PM1a 0x800). The log still shows the top-of-memory figure, and has no "Build " line
// because no handler ran.
TEST_F(AcpiTest, NothingFoundLeavesDefaultsAndAnEmptyList) {
    MakeMachine("acpi-placement registry\nfirmware-api none");
    os::RegistryDeleteKey(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT");
    TAcpiBase* acpi = TAcpiBase::Instance();
    EXPECT_EQ(acpi->Found, 0);
    EXPECT_TRUE(acpi->Tables.empty());
    RwCfg* cfg = TRwConfig::Instance()->GetCfg();
    EXPECT_EQ(cfg->SciInterrupt, 9u);
    EXPECT_EQ(cfg->EcCommandPort, 0x66);
    EXPECT_EQ(cfg->Pm1aEventBlock, 0x800);
    EXPECT_NE(Log().find("TopOfMemBelow4GB=0xC0000000"), std::string::npos);
    EXPECT_EQ(Log().find("Build "), std::string::npos);
}

TEST_F(AcpiTest, FadtOfBothLengthsAppendsFacsThenDsdtLast) {
    // 116 and 244 are the two FADT lengths tried; for each, FACS and DSDT must be the last two
    // entries, and the FACP entry must record that length.
    for (int len : {116, 244}) {
        SCOPED_TRACE(len);
        MakeMachine("acpi-placement ebda\nfadt-length " + std::to_string(len));
        TAcpiBase* acpi = TAcpiBase::Instance();
        auto sigs = Signatures(*acpi);
        ASSERT_GE(sigs.size(), 2u);
        EXPECT_EQ(sigs[sigs.size() - 2], "FACS");
        EXPECT_EQ(sigs.back(), "DSDT");
        EXPECT_EQ(TRwConfig::Instance()->GetCfg()->PmTimer32Bit, 0x100);
        for (const auto& e : acpi->Tables) {
            if (SigOf(*acpi, e) == "FACP") {
                EXPECT_EQ(e.Length, static_cast<u32>(len));
            }
        }
        TAcpiBase::Release();
        TReadWrite::Release();
    }
}

// Under the firmware API the root is a copy: it is not InMemory and its Address is the address of
// the copy's own bytes. FindTable still finds the FACP among the listed tables and reports AAFT as
// absent.
TEST_F(AcpiTest, CopiedTablesShowTheCopyAsTheirAddress) {
    MakeMachine("acpi-placement firmware-api");
    TAcpiBase* acpi = TAcpiBase::Instance();
    ASSERT_FALSE(acpi->Tables.empty());
    const AcpiTableEntry& root = acpi->Tables[0];
    EXPECT_EQ(root.InMemory, 0);
    EXPECT_EQ(root.Address, reinterpret_cast<u64>(root.Copy.data()));
    EXPECT_NE(Log().find("ACPI API XSDT"), std::string::npos);
    EXPECT_TRUE(acpi->FindTable("FACP"));
    EXPECT_FALSE(acpi->FindTable("AAFT"));
}

TEST_F(AcpiTest, AaftIsListedAndFoundBySignature) {
    MakeMachine("acpi-placement bios-area\naaft dual-bios\naaft-default 0x11 0xFF 0x00 0x00");
    TAcpiBase* acpi = TAcpiBase::Instance();
    // A successful FindTable leaves `CurrentTable` at the found entry's index, which the next line
    // uses. Byte 36, the first after the 36-byte header, holds the function code.
    ASSERT_TRUE(acpi->FindTable("AAFT"));
    auto t = acpi->ReadTable(acpi->Tables[acpi->CurrentTable]);
    ASSERT_GT(t.size(), 36u);
    EXPECT_EQ(t[36], st::AAFT_FUNC_DUAL_BIOS);
}

// Handlers on tables built by the test, with the list's effects.
class AcpiHandlerTest : public PlatformTest {
protected:
    // Discovery must find nothing here (Found 0), so `Tables` starts empty and the handler tests
    // see only their own entries.
    void SetUp() override {
        PlatformTest::SetUp();
        MakeMachine("acpi-placement registry\nfirmware-api none");
        os::RegistryDeleteKey(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT");
        acpi = TAcpiBase::Instance();
        ASSERT_EQ(acpi->Found, 0);
    }
    TAcpiBase* acpi = nullptr;
    st::AcpiOem oem;
};

// The narrow FACS address is 0, so the wide 0x1BFF80000 is taken. The narrow DSDT 0x1000 is
// nonzero, so it is taken over the wide 0x2000. Flags 0 leave PmTimer32Bit at 0.
TEST_F(AcpiHandlerTest, FadtTakesTheWideAddressesWhenTheNarrowOnesAreZero) {
    st::FadtSpec f;
    f.firmwareCtrl = 0;
    f.xFirmwareCtrl = 0x1BFF80000ull;
    f.dsdt = 0x1000;
    f.xDsdt = 0x2000;
    f.flags = 0;
    acpi->BuildFacp(st::BuildFadt(f, oem));
    ASSERT_EQ(acpi->Tables.size(), 2u);
    EXPECT_EQ(acpi->Tables[0].Address, 0x1BFF80000ull);
    EXPECT_EQ(acpi->Tables[1].Address, 0x1000u);
    EXPECT_EQ(acpi->PmTimer32Bit, 0);
    // A 116-byte FADT has no wide fields: with both narrow ones 0 nothing is added.
    acpi->Tables.clear();
    // Length 116 ends before the wide fields, and with the narrow DSDT also set to 0 neither FACS
    // nor DSDT has an address.
    f.length = 116;
    f.dsdt = 0;
    acpi->BuildFacp(st::BuildFadt(f, oem));
    EXPECT_TRUE(acpi->Tables.empty());
}

TEST_F(AcpiHandlerTest, MadtTakesTheIoApicOfInterruptBaseZero) {
    st::MadtSpec m;
    // Only the I/O APIC with id 3 has interrupt base 0, so its address is taken even though it is
    // listed between the others.
    m.ioApics = {{2, 0xFEC01000, 24}, {3, 0xFEC00000, 0}, {4, 0xFEC02000, 48}};
    acpi->BuildApic(st::BuildMadt(m, oem));
    EXPECT_EQ(acpi->IoApicAddress, 0xFEC00000u);
    acpi->IoApicAddress = 0;
    m.ioApics = {{2, 0xFEC01000, 24}};
    acpi->BuildApic(st::BuildMadt(m, oem));
    // With no I/O APIC at base 0 the handler leaves the field alone, so it keeps the 0 written
    // just before.
    EXPECT_EQ(acpi->IoApicAddress, 0u);
    // A structure length of 0 ends the walk.
    auto t = st::BuildMadt(st::MadtSpec{.processors = 0, .ioApics = {}}, oem);
    // Appends a structure of type 1 and length 0; the walk must stop there instead of looping on
    // the same offset.
    t.insert(t.end(), {1, 0, 0, 0});
    acpi->BuildApic(t);
    // The last structure, cut by one byte at the table's end, is still read:
    // its missing byte counts as 0.
    acpi->IoApicAddress = 0;
    m.ioApics = {{3, 0xFEC00000, 0}};
    auto cut = st::BuildMadt(m, oem);
    const u32 shorter = static_cast<u32>(cut.size() - 1);
    // Header bytes 4-7 hold the length, little-endian. It is set one below the built size and the
    // last byte is then dropped, so the table's length matches its bytes while its final structure
    // lacks one byte.
    for (int i = 0; i < 4; ++i) cut[4 + i] = static_cast<u8>(shorter >> (8 * i));
    cut.pop_back();
    acpi->BuildApic(cut);
    EXPECT_EQ(acpi->IoApicAddress, 0xFEC00000u);
}

TEST_F(AcpiHandlerTest, McfgNeedsOneAllocation) {
    acpi->BuildMcfg(st::BuildMcfg({}, oem));
    EXPECT_EQ(acpi->McfgBase, 0u);
    // One allocation with base 0xF0000000, segment 0 and buses 0 to 0x3F; the handler takes its
    // base.
    acpi->BuildMcfg(st::BuildMcfg({{0xF0000000, 0, 0, 0x3F}}, oem));
    EXPECT_EQ(acpi->McfgBase, 0xF0000000u);
}

TEST_F(AcpiHandlerTest, EcdtPresentAndAbsent) {
    // The defaults are ports 0x66/0x62 and address space 1. An ECDT in system memory sets space 0,
    // and the ports become the low 16 bits of 0xFE000066 and 0xFE000062.
    RwCfg* cfg = acpi->Cfg;
    EXPECT_EQ(cfg->EcCommandPort, 0x66);
    EXPECT_EQ(cfg->EcDataPort, 0x62);
    EXPECT_EQ(cfg->EcAddressSpace, 1);
    st::EcdtSpec e;
    e.controlSpace = st::GAS_SYSTEM_MEMORY;
    e.controlAddress = 0xFE000066;
    e.dataAddress = 0xFE000062;
    acpi->BuildEcdt(st::BuildEcdt(e, oem));
    EXPECT_EQ(cfg->EcAddressSpace, 0);
    EXPECT_EQ(cfg->EcCommandPort, 0x0066);
    EXPECT_EQ(cfg->EcDataPort, 0x0062);
}

TEST_F(AcpiHandlerTest, RootTablesSkipZeroAndRepeatedAddresses) {
    // XSDT {0, 0x1000, 0x1000, 0x2000} adds 0x1000 and 0x2000. RSDT {0x2000, 0, 0x3000} adds only
    // 0x3000, because repeats are checked against the whole list, not just one root table. That
    // gives 3 entries.
    acpi->BuildXsdt(st::BuildXsdt({0, 0x1000, 0x1000, 0x2000}, oem));
    acpi->BuildRsdt(st::BuildRsdt({0x2000, 0, 0x3000}, oem));
    ASSERT_EQ(acpi->Tables.size(), 3u);
    EXPECT_EQ(acpi->Tables[2].Address, 0x3000u);
    // A header claiming more than the copy holds is read only within the copy.
    auto x = st::BuildXsdt({0x4000}, oem);
    // Header length bytes set to 0xFFFFFFFF; the single entry 0x4000 is still read from the copy,
    // giving 4 entries.
    x[4] = 0xFF, x[5] = 0xFF, x[6] = 0xFF, x[7] = 0xFF;
    acpi->BuildXsdt(x);
    EXPECT_EQ(acpi->Tables.size(), 4u);
}

// Hostile tables in memory end quickly with a bounded list.
TEST_F(AcpiTest, HostileTablesEndQuickly) {
    MakeMachine("acpi-placement registry\nfirmware-api none");
    os::RegistryDeleteKey(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT");
    const u64 base = 0x200000;
    const u64 xsdt = base + 0x100, huge = base + 0x400, rsdt = base + 0x800;
    // An XSDT that lists itself, address 0, a table of length 0xFFFFFFFF and
    // many distinct bogus addresses.
    std::vector<u64> entries = {xsdt, 0, huge};
    // 1000 distinct entries 0x40 apart, far more than the list may hold.
    for (u64 i = 0; i < 1000; ++i) entries.push_back(0x300000 + i * 0x40);
    Poke(xsdt, st::BuildXsdt(entries, st::AcpiOem{}));
    auto bad = st::BuildAcpiTable("FACP", 1, std::vector<u8>(80, 0), st::AcpiOem{});
    // This FACP claims length 0xFFFFFFFF, which the walk must refuse and log.
    bad[4] = bad[5] = bad[6] = bad[7] = 0xFF;
    Poke(huge, bad);
    Poke(rsdt, st::BuildRsdt({static_cast<u32>(rsdt)}, st::AcpiOem{}));
    Poke(0xE0000 + 0x100, st::BuildRsdp(2, static_cast<u32>(rsdt), xsdt, st::AcpiOem{}));
    TAcpiBase* acpi = TAcpiBase::Instance();
    EXPECT_EQ(acpi->Found, 1);
    EXPECT_EQ(acpi->HasXsdt, 1);
    // However many entries the XSDT lists, the list stops at kMaxTables, and no entry of address 0
    // gets in.
    EXPECT_EQ(acpi->Tables.size(), TAcpiBase::kMaxTables);
    for (const auto& e : acpi->Tables) EXPECT_NE(e.Address, 0u);
    EXPECT_NE(Log().find("refused: length 0xFFFFFFFF"), std::string::npos);
}

TEST_F(AcpiTest, XsdtAddressZeroFollowsTheRsdt) {
    MakeMachine("acpi-placement registry\nfirmware-api none");
    os::RegistryDeleteKey(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT");
    const u64 rsdt = 0x200000, facs = 0x201000;
    Poke(facs, st::BuildFacs());
    Poke(rsdt, st::BuildRsdt({static_cast<u32>(facs)}, st::AcpiOem{}));
    // A revision-2 root pointer whose XSDT address is 0: HasXsdt stays 0 and the RSDT's single
    // FACS entry is followed.
    Poke(0xE0000, st::BuildRsdp(2, static_cast<u32>(rsdt), 0, st::AcpiOem{}));
    TAcpiBase* acpi = TAcpiBase::Instance();
    EXPECT_EQ(acpi->HasXsdt, 0);
    auto sigs = Signatures(*acpi);
    EXPECT_EQ(sigs, (std::vector<std::string>{"RSD ", "RSDT", "FACS"}));
}

// An XSDT refused for its length (or one too short to hold a header) does
// not keep the RSDT's entries from being followed.
TEST_F(AcpiTest, RefusedXsdtFallsBackToTheRsdt) {
    for (u32 length : {0xFFFFFFFFu, 8u}) {
        SCOPED_TRACE(length);
        TAcpiBase::Release();
        MakeMachine("acpi-placement registry\nfirmware-api none");
        os::RegistryDeleteKey(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT");
        const st::AcpiOem oem;
        const u32 rsdt = 0x200000, xsdt = 0x201000, madt = 0x202000, mcfg = 0x203000, facp = 0x204000;
        st::MadtSpec m;
        m.ioApics = {{2, 0xFEC00000, 0}};
        Poke(madt, st::BuildMadt(m, oem));
        Poke(mcfg, st::BuildMcfg({{0xE0000000, 0, 0, 0xFF}}, oem));
        Poke(facp, st::BuildFadt(st::FadtSpec{}, oem));
        Poke(rsdt, st::BuildRsdt({madt, mcfg, facp}, oem));
        auto x = st::BuildXsdt({madt}, oem);
        // Overwrites the XSDT's header length (bytes 4-7) with either 0xFFFFFFFF or 8, which is
        // shorter than a header.
        for (int i = 0; i < 4; ++i) x[4 + i] = static_cast<u8>(length >> (8 * i));
        Poke(xsdt, x);
        Poke(0xE0000, st::BuildRsdp(2, rsdt, xsdt, oem));
        TAcpiBase* acpi = TAcpiBase::Instance();
        // Values from the MADT, MCFG and FADT show that all three RSDT entries were followed,
        // though the XSDT listed only the MADT.
        EXPECT_EQ(acpi->HasXsdt, 0);
        EXPECT_EQ(acpi->LocalApicAddress, 0xFEE00000u);
        EXPECT_EQ(acpi->IoApicAddress, 0xFEC00000u);
        EXPECT_EQ(acpi->McfgBase, 0xE0000000u);
        EXPECT_EQ(acpi->Cfg->SciInterrupt, 9u);
        EXPECT_EQ(acpi->Cfg->SmiCommandPort, 0xB2);
    }
}

// The header search examines a bounded number of stray signatures, and
// reads a candidate's length and table only within its window.
TEST_F(AcpiTest, HeaderSearchIsBounded) {
    MakeMachine("acpi-placement registry\nfirmware-api none");
    os::RegistryDeleteKey(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT");
    TAcpiBase* acpi = TAcpiBase::Instance();
    ASSERT_EQ(acpi->Found, 0);
    const st::AcpiOem oem;
    // The search covers [0x300000, 0x400000) from the top down, so the valid XSDT at 0x301000 is
    // met after every stray.
    const u64 top = 0x400000, size = 0x100000;  // the window [top - size, top)
    const u64 valid = top - size + 0x1000;      // met last by the search from the top down
    Poke(valid, st::BuildXsdt({0x1000}, oem));
    // Stray signatures, each naming a table of 4 KB that does not sum to 0.
    auto plant = [&](int count) {
        // Stray i sits at top - 0x2000*(i+1). Its length bytes 0x00 0x10 0 0 give 0x1000, so a
        // reader of that stray fetches 4 KB.
        for (int i = 0; i < count; ++i) Poke(top - 0x2000 * (i + 1), {'X', 'S', 'D', 'T', 0x00, 0x10, 0, 0, 1});
    };
    struct Case {
        int strays;
        bool found;
    } cases[] = {{10, true}, {100, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.strays);
        plant(c.strays);
        acpi->Tables.clear();
        machine->ClearTrace();
        EXPECT_EQ(acpi->SearchTableHeader("XSDT", size, top, 1, true), c.found);
        int tableReads = 0;
        for (const auto& read : TraceOf(sim::Op::MemRead))
            tableReads += read.length == 0x1000 && read.address < top && (top - read.address) % 0x2000 == 0;
        EXPECT_LE(tableReads, 64);
    }
    // A table that would reach past the window's end is not taken.
    acpi->Tables.clear();
    // The 40-byte RSDT at top-20 ends 20 bytes past `top`, so a window ending at `top` refuses it,
    // while one ending 0x1000 higher holds it whole.
    Poke(top - 20, st::BuildRsdt({0x1000}, oem));  // 40 bytes
    EXPECT_FALSE(acpi->SearchTableHeader("RSDT", 0x1000, top, 1, true));
    EXPECT_TRUE(acpi->SearchTableHeader("RSDT", 0x2000, top + 0x1000, 1, true));
}

TEST_F(AcpiTest, RegistryMethodRefusesOddValues) {
    MakeMachine("acpi-placement registry\nfirmware-api none");
    // Another signature.
    os::RegistryDeleteKey(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT");
    auto facp = st::BuildFadt(st::FadtSpec{}, st::AcpiOem{});
    // The value sits three levels below the RSDT key and holds an FADT rather than a root table,
    // so it must not count as found.
    os::RegistrySetValue(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT\\A\\B\\C", "00000000", os::REG_BINARY, facp);
    EXPECT_EQ(TAcpiBase::Instance()->Found, 0);
    TAcpiBase::Release();
    // A value over 2048 bytes.
    os::RegistryDeleteKey(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT");
    // 300 eight-byte entries plus the 36-byte header make 2436 bytes, over the 2048-byte limit.
    std::vector<u64> many(300, 0x1000);
    os::RegistrySetValue(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT\\A\\B\\C", "00000000", os::REG_BINARY,
                         st::BuildXsdt(many, st::AcpiOem{}));
    EXPECT_EQ(TAcpiBase::Instance()->Found, 0);
    TAcpiBase::Release();
    // A level without a subkey.
    os::RegistryDeleteKey(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT");
    os::RegistryCreateKey(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT\\A");
    EXPECT_EQ(TAcpiBase::Instance()->Found, 0);
    TAcpiBase::Release();
    // Read access is enough.
    os::RegistryDeleteKey(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT");
    os::RegistrySetValue(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT\\A\\B\\C", "00000000", os::REG_BINARY,
                         st::BuildRsdt({0x1000}, st::AcpiOem{}));
    // Setting values and creating subkeys are denied on the key; discovery still succeeds and logs
    // the RSDT's first entry, 0x1000.
    os::RegistrySetKeyDenied(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT", os::KEY_SET_VALUE | os::KEY_CREATE_SUB_KEY);
    EXPECT_EQ(TAcpiBase::Instance()->Found, 1);
    EXPECT_NE(Log().find("Reg RSDT Address[0]=0x00001000"), std::string::npos);
}
