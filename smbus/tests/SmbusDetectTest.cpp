// Detection of the machine's SMBus and DIMM controllers from the built-in
// definitions, and the mended base and root-complex handling of the Intel
// scripts on the machine.
#include <string>

#include "os/Utf8.h"
#include "sim/Profile.h"
#include "smbus/Builtincfgs.h"
#include "smbus/tests/SmbusFixture.h"

namespace smbustest {
namespace {

const char* kBoardHead = R"(
[board]
name Detect Board
[processor]
groups 1
[memory]
ram 0x00000 0x20000
dword 0x13418 0x0000000F
)";

std::string Name(const TSMBusCfg* cfg) { return cfg ? os::Utf8FromWide(cfg->Name) : "none"; }

class SmbusDetectTest : public SmbusFixture {
protected:
    void MakeBoardWith(const std::string& sections) { MakeBoard(std::string(kBoardHead) + sections); }
};

TEST_F(SmbusDetectTest, ShippedProfiles) {
    struct Case {
        const char* profile;
        const char* smbus;
        const char* dimm;
        u32 base;
    } cases[] = {
        {"bracken-velo", "Intel Cannon Lake", "none", 0xEFA0},
        {"bracken-tarn", "Intel ICH7/ICH8/ICH9/ICH10", "Haswell - E", 0x0C00},  // the base the scripts set up
        {"bracken-arca", "AMD Promontory", "none", 0x0B00},
        {"quillon-b5", "Intel Alder Lake", "none", 0xEFA0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        sim::Profile profile;
        std::string error;
        ASSERT_TRUE(sim::Profile::Load(c.profile, profile, error)) << error;
        machine = sim::Machine::Create(profile, &error);
        ASSERT_TRUE(machine) << error;
        iodriver::ResetSharedMachineForTesting();
        capture->Clear();
        machine->ClearTrace();
        {
            TSMBus bus;
            EXPECT_EQ(Name(bus.GetSMBusCfg()), c.smbus);
            EXPECT_EQ(Name(bus.GetDimmCfg()), c.dimm);
            EXPECT_EQ(bus.IsDimmCfgFound(), std::string(c.dimm) != "none");
            std::string log = std::string("Read TSMBusCfg ... [TSMBusCfg]\nDetect SMBus Name ... [") + c.smbus + "]\n";
            if (bus.IsDimmCfgFound()) log += std::string("Detect DIMMCFG Name ... [") + c.dimm + "]\n";
            EXPECT_EQ(Log(), log);
            EXPECT_TRUE(Writes().empty()) << "detection writes nothing";
            u32 base = 0;
            EXPECT_TRUE(bus.ProbeBase(0, &base));
            EXPECT_EQ(base, c.base);
        }
        TReadWrite::Release();
    }
}

TEST_F(SmbusDetectTest, SecondBaseOfPromontory) {
    sim::Profile profile;
    std::string error;
    ASSERT_TRUE(sim::Profile::Load("bracken-arca", profile, error)) << error;
    machine = sim::Machine::Create(profile, &error);
    ASSERT_TRUE(machine);
    iodriver::ResetSharedMachineForTesting();
    TSMBus bus;
    u32 base = 0;
    EXPECT_TRUE(bus.ProbeBase(1, &base));
    EXPECT_EQ(base, 0x0B20u);
    EXPECT_FALSE(bus.ProbeBase(2, &base));
}

TEST_F(SmbusDetectTest, IdentifiersAndWhichDefinitionWins) {
    struct Case {
        const char* pci;
        const char* smbus;
        const char* dimm;
    } cases[] = {
        // 8086:24xx at 00:1F.0 is accepted by Avoton (tried 7th) and ICHx (14th).
        {"[pci 00:1f.0]\nid 0x8086 0x2410\n", "Intel Avoton PCH", "none"},
        {"[pci 00:1f.0]\nid 0x8086 0x24D3\n", "Intel Avoton PCH", "none"},
        {"[pci 00:1f.0]\nid 0x8086 0x2640\n", "Intel ICHx", "none"},
        {"[pci 00:1f.0]\nid 0x8086 0x1F38\n", "Intel Avoton PCH", "none"},
        // 8086:22xx at 00:1F.3: Braswell (8th) before PCH/P67 (16th).
        {"[pci 00:1f.3]\nid 0x8086 0x2292\n", "Intel Braswell PCH", "none"},
        {"[pci 00:1f.3]\nid 0x8086 0x1C22\n", "Intel PCH/P67/Z77/Z87", "none"},
        {"[pci 00:1f.0]\nid 0x8086 0x27B8\n", "Intel ICH7/ICH8/ICH9/ICH10", "none"},
        {"[pci 00:1f.0]\nid 0x8086 0x3A18\n", "Intel ICH7/ICH8/ICH9/ICH10", "none"},
        {"[pci 00:1f.0]\nid 0x8086 0x8119\n", "Intel SCH", "none"},
        {"[pci 00:1f.4]\nid 0x8086 0xA323\n", "Intel Cannon Lake", "none"},
        {"[pci 80:1f.4]\nid 0x8086 0x7F23\n", "Intel Arrow Lake", "none"},
        {"[pci 00:14.0]\nid 0x1002 0x4385\n", "ATI SB400/SB600/SB700/SB800/Hudson", "none"},
        {"[pci 00:11.0]\nid 0x1106 0x3227\n", "VIA 8235/8237/8237A/8251", "none"},
        {"[pci 00:03.0]\nid 0x10B9 0x1563\nclass 0x0C0500\n", "ULI M1563", "none"},
        {"[pci 00:03.0]\nid 0x10B9 0x1573\nclass 0x0C0500\n", "ULI M1573", "none"},
        {"[pci 00:03.0]\nid 0x10B9 0x1575\nclass 0x0C0500\n", "ULI M1575", "none"},
        // An nVidia function of class 0x0C0500 is found by MCPxx, tried
        // before nForce3/CK804; without that class nForce3/CK804 matches.
        {"[pci 00:01.0]\nid 0x10DE 0x00E0\nheader 0x80\n[pci 00:01.1]\nid 0x10DE 0x00E4\nclass 0x0C0500\n",
         "nVidia MCPxx", "none"},
        {"[pci 00:01.0]\nid 0x10DE 0x00E0\nheader 0x80\n[pci 00:01.1]\nid 0x10DE 0x00E4\nclass 0x0C0501\n",
         "nVidia nForce3/CK804", "none"},
        // Processor-side controllers by the host bridge.
        {"[pci 00:00.0]\nid 0x8086 0x2F10\n", "none", "Haswell - E"},
        {"[pci 00:00.0]\nid 0x8086 0x2020\n", "none", "Skylake - X"},
        {"[pci 00:00.0]\nid 0x8086 0x2021\n", "none", "none"},
        {"[pci 00:00.0]\nid 0x8086 0x2F10\n[pci 00:1f.4]\nid 0x8086 0x7A23\n", "Intel Alder Lake", "Haswell - E"},
        // Absent functions read all ones, which nothing accepts.
        {"", "none", "none"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pci);
        MakeBoardWith(c.pci);
        capture->Clear();
        TSMBus bus;
        EXPECT_EQ(Name(bus.GetSMBusCfg()), c.smbus);
        EXPECT_EQ(Name(bus.GetDimmCfg()), c.dimm);
        EXPECT_EQ(bus.IsDimmCfgFound(), std::string(c.dimm) != "none");
        std::string log = "Read TSMBusCfg ... [TSMBusCfg]\n";
        if (bus.GetSMBusCfg()) log += std::string("Detect SMBus Name ... [") + c.smbus + "]\n";
        if (bus.GetDimmCfg()) log += std::string("Detect DIMMCFG Name ... [") + c.dimm + "]\n";
        EXPECT_EQ(Log(), log);
        TReadWrite::Release();
    }
}

// The searching definitions take their bases from the function their Detect
// found, wherever it lies.
TEST_F(SmbusDetectTest, SearchingDefinitionsUseTheFunctionTheyFound) {
    struct Case {
        const char* pci;
        const char* smbus;
        u32 bases[2];  // from GetBase and GetBase2 (0: none)
    } cases[] = {
        {"[pci 00:03.0]\nid 0x10B9 0x1563\nword 0x80 0xE001\n", "ULI M1563", {0xE000, 0}},
        {"[pci 00:1e.0]\nid 0x10B9 0x1573\nword 0x80 0xE101\n", "ULI M1573", {0xE100, 0}},
        {"[pci 00:1d.0]\nid 0x10B9 0x1575\nword 0x80 0xE201\n", "ULI M1575", {0xE200, 0}},
        // No base yet: InitSmBus gives it one.
        {"[pci 00:1d.0]\nid 0x10B9 0x1575\n", "ULI M1575", {0x0C00, 0}},
        {"[pci 00:0a.0]\nid 0x10DE 0x0260\nheader 0x80\n"
         "[pci 00:0a.1]\nid 0x10DE 0x0264\nclass 0x0C0500\nword 0x20 0xE301\nword 0x24 0xE401\n",
         "nVidia MCPxx", {0xE300, 0xE400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pci);
        MakeBoardWith(c.pci);
        {
            TSMBus bus;
            ASSERT_EQ(Name(bus.GetSMBusCfg()), c.smbus);
            for (int index = 0; index < 2; ++index) {
                u32 base = 0;
                EXPECT_EQ(bus.ProbeBase(index, &base), c.bases[index] != 0) << "base script " << index;
                EXPECT_EQ(base, c.bases[index]) << "base script " << index;
            }
        }
        TReadWrite::Release();
    }
}

TEST_F(SmbusDetectTest, OnlyADetectThatRunsThroughToZeroMatches) {
    MakeBoard(kRecorderBoard);
    auto named = [](const wchar_t* name, const wchar_t* detect) {
        TSMBusCfg cfg = Recorder();
        cfg.Name = name;
        cfg.Detect = detect;
        return cfg;
    };
    UseDefinitions({
        named(L"", L""),                                      // delivers no value
        named(L"A fails", L"Local1=0; Local1=; Nonsense"),    // 0, then an error
        named(L"B runs out", L"Wait{1,2,Local1=0; Local1=}"),  // a WAIT that runs out still ends
        named(L"C", L"Sub(1,1)"),
        named(L"D", L"Sub(2,2)"),
    });
    TReadWrite::Instance()->GetRwConfig()->GetCfg()->SkipSMBusDetect = 1;
    TSMBus bus;
    EXPECT_EQ(Name(bus.GetSMBusCfg()), "B runs out");
    EXPECT_EQ(TReadWrite::Instance()->GetRwConfig()->GetCfg()->SkipSMBusDetect, 0);
    EXPECT_EQ(Log(), "Detect SMBus Name ... [B runs out]\n");
}

TEST_F(SmbusDetectTest, APchBaseOfZeroOrAtTheTopFailsBeforeAnyPortIsWritten) {
    for (const char* bar : {"", "word 0x20 0xFFF1\n"}) {
        SCOPED_TRACE(bar);
        MakeBoardWith(std::string("[pci 00:1f.4]\nid 0x8086 0xA323\nclass 0x0C0500\nbyte 0x40 0x13\n") + bar);
        TSMBus bus;
        ASSERT_EQ(Name(bus.GetSMBusCfg()), "Intel Cannon Lake");
        machine->ClearTrace();
        const u8 data[] = {1, 2};
        EXPECT_FALSE(bus.WriteSmbusBlock(0xD4, data, 0, 2));
        i32 count = 2;
        u8 buffer[32];
        EXPECT_FALSE(bus.ReadSmbusBlock(0xD4, buffer, 0, &count, 32));
        EXPECT_TRUE(sim::testing::TraceOf(*machine, sim::Op::PortWrite).empty());
        EXPECT_TRUE(sim::testing::TraceOf(*machine, sim::Op::PortRead).empty());
        // The host configuration was set for the transfer and put back.
        const auto pciWrites = sim::testing::TraceOf(*machine, sim::Op::PciWrite);
        ASSERT_EQ(pciWrites.size(), 4u);
        EXPECT_EQ(pciWrites[0].value, 0x11u);  // host enabled
        EXPECT_EQ(pciWrites[1].value, 0x13u);
        u32 hostc = 0;
        machine->PeekPci(0, 0x1f, 4, 0x40, 1, hostc);
        EXPECT_EQ(hostc, 0x13u);
        TReadWrite::Release();
    }
}

// Every built-in definition, its base script giving `base`: on a base no
// controller decodes its ClearStatus fails the attempt before a port of the
// base is written, and BaseRefusal says why; on another it clears the status
// there and goes on. The ports of the base read 0: writes to them fail (and
// are traced all the same).
TEST_F(SmbusDetectTest, EveryBuiltinDefinitionRefusesABaseNoControllerDecodes) {
    MakeBoard(kRecorderBoard);
    const struct {
        u32 base;
        bool used;
    } cases[] = {{0, false}, {0xFFF0, false}, {0xFFFF, false}, {0x100DF, false}, {0x0C00, true}, {0xFFE0, true}};
    for (TSMBusCfg cfg : BuiltinChipsetCfgs()) {
        cfg.Detect = L"Sub(0,0)";
        cfg.GetBase2.clear();
        for (const auto& c : cases) {
            SCOPED_TRACE(os::Utf8FromWide(cfg.Name) + " on base " + std::to_string(c.base));
            cfg.GetBase = L"Local0=" + std::to_wstring(c.base);
            UseDefinitions({cfg});
            TSMBus bus;
            ASSERT_EQ(bus.GetSMBusCfg()->Name, cfg.Name);
            for (u32 port : {c.base, c.base + 1}) {
                if (port <= 0xFFFF) machine->SetPortByte(static_cast<u16>(port), 0);
            }
            sim::Fault unwritable;
            unwritable.op = sim::Op::PortWrite;
            unwritable.first = c.base;
            unwritable.last = c.base + 0x3F;
            machine->ClearFaults();
            ASSERT_TRUE(machine->AddFault(unwritable));
            machine->ClearTrace();
            EXPECT_EQ(bus.WriteSmbusBlock(0xD4, nullptr, 0, 0), c.used);
            size_t basePorts = 0;
            for (const auto& e : sim::testing::TraceOf(*machine, sim::Op::PortWrite))
                basePorts += e.address >= c.base && e.address < c.base + 0x40 ? 1 : 0;
            EXPECT_EQ(basePorts != 0, c.used);
            EXPECT_EQ(smbuscfg::BaseRefusal(cfg, c.base).empty(), c.used);
        }
    }
}

// Why a base is refused, for each side of the check; a definition whose
// ClearStatus runs no base check (as one of SMBUS.INI need not) refuses none.
TEST_F(SmbusDetectTest, BaseRefusalSaysWhyTheBaseCheckRefuses) {
    MakeBoard(kRecorderBoard);
    const UnicodeString zero = L"no controller decodes an I/O base of 0";
    const UnicodeString unset = L"an I/O base from 0xFFF0 up is what an absent or unset base register reads as";
    const struct {
        u32 base;
        UnicodeString why;
    } cases[] = {{0, zero}, {0xFFF0, unset}, {0x100DF, unset}, {0xFFEF, L""}, {1, L""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base);
        EXPECT_EQ(smbuscfg::BaseRefusal(smbuscfg::IntelCannonLake(), c.base), c.why);
        EXPECT_EQ(smbuscfg::BaseRefusal(Recorder(), c.base), L"");
    }
}

TEST_F(SmbusDetectTest, Ich7TouchesTheRootComplexRegisterOnlyWhenItIsEnabled) {
    const char* ich7 = "[pci 00:1f.0]\nid 0x8086 0x27B8\nheader 0x80\nword 0x40 0x0501\ndword 0xF0 %s\n"
                       "[pci 00:1f.3]\nid 0x8086 0x27DA\nbar 4 0x0000EFA1 32\n";
    struct Case {
        const char* rcba;
        size_t memoryAccesses;
    } cases[] = {{"0x00010000", 0}, {"0x00010001", 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rcba);
        char text[512];
        std::snprintf(text, sizeof text, ich7, c.rcba);
        MakeBoardWith(text);
        TSMBus bus;
        ASSERT_EQ(Name(bus.GetSMBusCfg()), "Intel ICH7/ICH8/ICH9/ICH10");
        machine->ClearTrace();
        u32 base = 0;
        ASSERT_TRUE(bus.ProbeBase(0, &base));
        std::vector<sim::TraceEntry> memory = sim::testing::TraceOf(*machine, sim::Op::MemRead);
        for (const auto& e : sim::testing::TraceOf(*machine, sim::Op::MemWrite)) memory.push_back(e);
        ASSERT_EQ(memory.size(), c.memoryAccesses);
        if (c.memoryAccesses != 0) {
            EXPECT_EQ(memory[0].address, 0x13418u);  // read
            EXPECT_EQ(memory[1].value, 0x07u);       // bit 3 cleared
            EXPECT_EQ(memory[2].value, 0x0Fu);       // put back
        }
        u32 value = 0;
        machine->PeekMemory(0x13418, &value, 4);
        EXPECT_EQ(value, 0x0Fu);
        // The steps after the root-complex register still run: the SMBus
        // function is set up and put back, and so are the TCO ports.
        size_t hostConfig = 0;
        for (const auto& e : sim::testing::TraceOf(*machine, sim::Op::PciWrite))
            hostConfig += e.address == sim::PciAddress(0, 0x1f, 3, 0x40) ? 1 : 0;
        EXPECT_EQ(hostConfig, 2u);
        EXPECT_EQ(Written(*machine, 0x569), (std::vector<u32>{8, 0xFF}));
        EXPECT_EQ(Written(*machine, 0x56A), (std::vector<u32>{8, 0xFF}));
        TReadWrite::Release();
    }
}

}  // namespace
}  // namespace smbustest
