#pragma once
// A fresh sysroot and simulated board for the SMBus object, with the debug
// console captured, DELAY statements counted instead of slept, a program
// folder without SMBUS.INI, and clean singletons around each test.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "common/Debugconsole.h"
#include "common/Rwconfig.h"
#include "driver/Readwrite.h"
#include "iodriver/Service.h"
#include "os/Clock.h"
#include "os/Console.h"
#include "os/Module.h"
#include "sim/Machine.h"
#include "sim/testing/MachineFixture.h"
#include "smbus/Smbus.h"
#include "smbus/Smbusconfig.h"

namespace smbustest {

// A board with a host bridge the recording definition detects.
inline const char* const kRecorderBoard = R"(
[board]
name SMBus Test Board
[processor]
groups 1
[pci 00:00.0]
id 0xABCD 0x0001
class 0x060000
)";

// Status ports of the recording definition: ClearStatus, WaitBlockCmd,
// BlockNextCmd, GetCounter (latch ports the test sets).
inline constexpr u16 ClearPort = 0x90, WaitPort = 0x91, NextPort = 0x92, CountPort = 0x93;

// A definition whose every script writes its own marker to port 0x80, so the
// trace shows which script ran when: 1 InitSmBus, 2 GetBase (base 0x100),
// 3 ClearStatus, 4/5 start read/write, 6 WaitBlockCmd, 7 BlockNextCmd,
// 8 GetCounter, 9 BlockOffset, 0xA BlockNextOffset, 0xB BlockGetByte,
// 0xC BlockSetByte, 0xE RetryCmd, 0xF RestoreSmBus, 0x10..0x12 SetAddress,
// SetCommand, SetCounter (their values go to ports 0x81..0x83, data bytes
// to 0x84). The bytes it reads are 0xA1, 0xA2, ... in order.
inline TSMBusCfg Recorder() {
    TSMBusCfg cfg;
    cfg.Name = L"Recorder";
    cfg.Detect = L"Local0=Rpci32(0,0,0,0); Sub(Local0,0x0001ABCD)";
    cfg.InitSmBus = L"o(0x80,0x01)";
    cfg.GetBase = L"o(0x80,0x02); Local0=0x100";
    cfg.ClearStatus = L"o(0x80,0x03); i(0x90)";
    cfg.SetAddress = L"o(0x80,0x10); o(0x81,";
    cfg.SetCommand = L"o(0x80,0x11); o(0x82,";
    cfg.SetCounter = L"o(0x80,0x12); o(0x83,";
    cfg.StartBlockReadCmd = L"o(0x80,0x04)";
    cfg.StartBlockWriteCmd = L"o(0x80,0x05)";
    cfg.WaitBlockCmd = L"o(0x80,0x06); i(0x91)";
    cfg.BlockNextCmd = L"o(0x80,0x07); i(0x92)";
    cfg.GetCounter = L"o(0x80,0x08); i(0x93)";
    cfg.BlockOffset = L"o(0x80,0x09)";
    cfg.BlockNextOffset = L"o(0x80,0x0A)";
    cfg.BlockGetByte = L"o(0x80,0x0B); Local9=Add(Local9,1); Add(Local9,0xA0)";
    cfg.BlockSetByte = L"o(0x80,0x0C); o(0x84,";
    cfg.RetryCmd = L"o(0x80,0x0E)";
    cfg.RestoreSmBus = L"o(0x80,0x0F)";
    cfg.BlockCount = 32;
    cfg.SmBusError = 4;
    return cfg;
}

// The values written to a port since the last ClearTrace.
inline std::vector<u32> Written(const sim::Machine& machine, u16 port) {
    std::vector<u32> values;
    for (const auto& e : machine.Trace()) {
        if (e.op == sim::Op::PortWrite && e.address == port) values.push_back(static_cast<u32>(e.value));
    }
    return values;
}

class SmbusFixture : public sim::testing::MachineFixture {
protected:
    void SetUp() override {
        os::SetSleepForTesting([this](u32 ms) { sleptMs += ms; });
        os::SetModuleFileNameForTesting(sysroot.Path() + "/bin/Velarin");
        capture = std::make_unique<os::ConsoleCapture>();
        TDebugConsole::Instance(true);
    }

    void TearDown() override {
        TSMBus::Release();
        TSMBusConfig::Release();
        TReadWrite::Release();
        TRwConfig::Release();
        TDebugConsole::ResetForTesting();
        iodriver::ResetSharedMachineForTesting();
        capture.reset();
        os::ResetConsoleForTesting();
        os::ResetModuleFileNameForTesting();
        os::ResetClockForTesting();
    }

    // Replaces the machine with one built from `profileText`.
    void MakeBoard(const std::string& profileText) {
        CreateMachine(profileText);
        ASSERT_TRUE(machine);
        iodriver::ResetSharedMachineForTesting();
    }

    // Makes the store hold exactly these SMBus controller definitions (and
    // no DIMM definitions) for the next TSMBus.
    static void UseDefinitions(const std::vector<TSMBusCfg>& cfgs) {
        TSMBusCfgMap map;
        for (const TSMBusCfg& cfg : cfgs) map.insert_or_assign(cfg.Name, cfg);
        TSMBusConfig::SetInstanceForTesting(std::make_unique<TSMBusConfig>(std::move(map), TSMBusCfgMap{}));
    }

    std::string Log() const { return capture->Text(); }

    // Accesses that change the machine, since the last ClearTrace.
    std::vector<sim::TraceEntry> Writes() const {
        std::vector<sim::TraceEntry> out;
        for (const auto& e : machine->Trace()) {
            if (e.op == sim::Op::PortWrite || e.op == sim::Op::PciWrite || e.op == sim::Op::MemWrite) out.push_back(e);
        }
        return out;
    }

    std::unique_ptr<os::ConsoleCapture> capture;
    u64 sleptMs = 0;
};

}  // namespace smbustest
