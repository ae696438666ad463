#pragma once
// A fresh sysroot and simulated board for the flasher, with standard output
// captured, a clean flasher state and clean singletons around each test.
//
// SMBus: in place of a controller model, the fixture can give the SMBus
// object a "loopback" definition whose scripts keep every register of the
// device in the board's RAM, so that a block read returns what the last
// block write stored (a register file at every address). Register r keeps
// its bytes at LoopbackData + r * 32 and its byte count at LoopbackCount + r.
// SmbusLog() turns the machine's trace of that RAM back into transfers:
// "W61[00] R61 ...".
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/Debugconsole.h"
#include "common/Rwconfig.h"
#include "driver/Readwrite.h"
#include "flasher/Aaft.h"
#include "flasher/Flasherstate.h"
#include "flasher/Icppins.h"
#include "flasher/Stopsignals.h"
#include "flasher/Tolvane.h"
#include "iodriver/Service.h"
#include "os/Console.h"
#include "os/Module.h"
#include "os/PerformanceCounter.h"
#include "platform/Acpibase.h"
#include "platform/Smbiosbase.h"
#include "sim/testing/MachineFixture.h"
#include "smbus/Smbus.h"
#include "smbus/Smbusconfig.h"

namespace flashertest {

inline constexpr u64 LoopbackData = 0x60000;
inline constexpr u64 LoopbackCount = 0x68000;

struct BoardSpec {
    std::string name = "Bracken Velo";
    bool intel = true;
    u16 subsystemVendor = 0xC0DE;
    u16 lpcDevice = 0x7A51;
    std::string firmware = "aaft dual-bios\naaft-default 0x12 0xFF 0x00 0x00 0x05\n";
    std::string memory;  // more [memory] lines
    std::string extra;   // more sections
};

inline std::string BoardProfile(const BoardSpec& b) {
    char vendor[8];
    std::snprintf(vendor, sizeof vendor, "0x%04X", b.subsystemVendor);
    char lpc[8];
    std::snprintf(lpc, sizeof lpc, "0x%04X", b.lpcDevice);
    const std::string cpu = b.intel ? "vendor intel\n" : "vendor amd\n";
    const std::string cpuid = b.intel ? "vendor GenuineIntel\nleaf 1 0x000B0671 0x00100800 0x7FFAFBFF 0xBFEBFBFF\n"
                                      : "vendor AuthenticAMD\nleaf 1 0x00A20F12 0x00100800 0x7ED8320B 0x178BFBFF\n";
    return "[board]\nname " + b.name + "\nmaker Bracken\nsubsystem-vendor " + vendor +
           "\n[processor]\n" + cpu + "groups 2\n"
           "[memory]\ntop-of-memory 0x10000000\n"
           "ram  0x00000000 0x000A0000\nhole 0x000A0000 0x00040000\nrom  0x000E0000 0x00020000\n"
           "ram  0x00100000 0x0FF00000\n" + b.memory +
           "[pci 00:00.0]\nid 0x8086 0x4A51\nclass 0x060000\nsubsystem " + vendor + " 0x0100\n"
           "[pci 00:1f.0]\nid 0x8086 " + lpc + "\nclass 0x060100\nheader 0x80\nsubsystem " + vendor + " 0x1F00\n"
           "[cpuid]\n" + cpuid + b.extra +
           "[firmware]\nacpi-placement ebda\nbios-version P1.05\n" + b.firmware;
}

// The loopback definition described above.
inline TSMBusCfg LoopbackDefinition() {
    TSMBusCfg cfg;
    TSMBusConfig::InitCfg(&cfg);
    cfg.Name = L"Loopback";
    cfg.Detect = L"And(0,0)";
    cfg.InitSmBus = L"And(0,0)";
    cfg.GetBase = L"Local0=0x100";
    cfg.ClearStatus = L"And(0,0)";
    cfg.StatusOk = 0;
    cfg.SetAddress = L"LocalA=[x]";
    cfg.SetCommand = L"LocalB=[x]";
    cfg.SetCounter = L"LocalC=[x]";
    cfg.StartBlockReadCmd = L"And(0,0)";
    cfg.StartBlockWriteCmd = L"Local6=Add(LocalB,0x68000); W(Local6,LocalC)";
    cfg.WaitBlockCmd = L"And(0,0)";
    cfg.GetCounter = L"Local6=Add(LocalB,0x68000); R(Local6)";
    cfg.BlockOffset = L"LocalD=Shl(LocalB,5); LocalD=Add(LocalD,0x60000)";
    cfg.BlockNextOffset = L"LocalD=Add(LocalD,1)";
    cfg.BlockGetByte = L"R(LocalD)";
    cfg.BlockSetByte = L"W(LocalD,[x])";
    cfg.RestoreSmBus = L"And(0,0)";
    cfg.BlockCount = 32;
    cfg.SmBusError = 0x80000000;
    return cfg;
}

class FlasherFixture : public sim::testing::MachineFixture {
protected:
    void SetUp() override {
        os::SetModuleFileNameForTesting(sysroot.Path() + "/bin/Tolvane");
        capture = std::make_unique<os::ConsoleCapture>();
        ResetFlasherState();
        ClearStopRequest();
    }

    void TearDown() override {
        ReleaseSingletons();
        TSMBusConfig::Release();
        TRwConfig::Release();
        TDebugConsole::ResetForTesting();
        iodriver::ResetSharedMachineForTesting();
        os::SetPerformanceCounterSource(nullptr);
        os::SetConsoleInputForTesting({});
        capture.reset();
        os::ResetConsoleForTesting();
        os::ResetModuleFileNameForTesting();
        ResetFlasherState();
        ClearStopRequest();
    }

    void MakeBoard(const BoardSpec& spec = BoardSpec {}) {
        CreateMachine(BoardProfile(spec));
        ASSERT_TRUE(machine);
        iodriver::ResetSharedMachineForTesting();
    }

    // The next SMBus object uses the loopback definition only.
    static void UseLoopback() {
        TSMBusCfgMap map;
        map.insert_or_assign(L"Loopback", LoopbackDefinition());
        TSMBusConfig::SetInstanceForTesting(std::make_unique<TSMBusConfig>(std::move(map), TSMBusCfgMap {}));
    }

    // Sets a loopback register as if it had been written.
    void SetRegister(u8 reg, const std::vector<u8>& bytes) {
        machine->PokeMemory(LoopbackData + reg * 32u, bytes.data(), static_cast<u32>(bytes.size()));
        const u8 count = static_cast<u8>(bytes.size());
        machine->PokeMemory(LoopbackCount + reg, &count, 1);
    }
    std::vector<u8> Register(u8 reg, u32 n) const {
        std::vector<u8> bytes(n);
        machine->PeekMemory(LoopbackData + reg * 32u, bytes.data(), n);
        return bytes;
    }

    // The loopback transfers in the trace since the last ClearTrace; bytes
    // that did not reach the register (a failed write) are left out.
    std::string SmbusLog() const {
        std::string log, data;
        char text[8];
        for (const auto& e : machine->Trace()) {
            if (e.failed) continue;
            const bool countEntry = e.address >= LoopbackCount && e.address < LoopbackCount + 0x100;
            const bool dataEntry = e.address >= LoopbackData && e.address < LoopbackData + 0x2000;
            if (e.op == sim::Op::MemWrite && dataEntry) {
                std::snprintf(text, sizeof text, "%s%02x", data.empty() ? "" : ",", static_cast<unsigned>(e.value & 0xFF));
                data += text;
            } else if (countEntry && (e.op == sim::Op::MemWrite || e.op == sim::Op::MemRead)) {
                std::snprintf(text, sizeof text, "%c%02X", e.op == sim::Op::MemWrite ? 'W' : 'R',
                              static_cast<unsigned>(e.address - LoopbackCount));
                log += (log.empty() ? "" : " ") + std::string(text);
                if (e.op == sim::Op::MemWrite) log += "[" + data + "]";
                data.clear();
            }
        }
        return log;
    }

    std::string Out() const { return capture->Text(os::STD_OUTPUT_HANDLE); }

    std::unique_ptr<os::ConsoleCapture> capture;
};

}  // namespace flashertest
