// Transfers through the whole road on the shipped boards' SMBus hosts: the
// SMBus object and its semaphore, the definition's scripts on the
// interpreter, the driver's envelope, the I/O driver stand-in and the
// machine's host and bus models, with a register-file slave on the bus.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "os/Clock.h"
#include "os/Utf8.h"
#include "sim/Device.h"
#include "sim/Profile.h"
#include "sim/Smbus.h"
#include "sim/smbus/Host.h"
#include "smbus/tests/SmbusFixture.h"

namespace smbustest {
namespace {

std::string Name(const TSMBusCfg* cfg) { return cfg ? os::Utf8FromWide(cfg->Name) : "none"; }

constexpr u8 kSlave = 0xB0;

std::string Hex(u64 value, int digits = 2) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%0*llX", digits, static_cast<unsigned long long>(value));
    return text;
}

const char* const kHostRegisters[] = {"SMBHSTSTS", "?1", "SMBHSTCNT", "SMBHSTCMD", "SMBHSTADD", "SMBHSTDAT0",
                                      "SMBHSTDAT1", "SMBBLKDAT", "SMBPEC", "?9", "?A", "?B", "?C", "SMBAUXCTL"};

// One trace entry as a line: the host's registers (at `base`) by name, PCI
// accesses by function and offset, bus events by what they are.
std::string Line(const sim::TraceEntry& e, u16 base) {
    const bool write = e.op == sim::Op::PortWrite || e.op == sim::Op::PciWrite || e.op == sim::Op::MemWrite;
    const std::string value = write ? " " + Hex(e.value, 2 * e.width) : " = " + Hex(e.value, 2 * e.width);
    switch (e.op) {
    case sim::Op::PortRead:
    case sim::Op::PortWrite: {
        const std::string dir = write ? "out " : "in ";
        if (e.address >= base && e.address < base + std::size(kHostRegisters))
            return dir + kHostRegisters[e.address - base] + value;
        return dir + Hex(e.address, 4) + value;
    }
    case sim::Op::PciRead:
    case sim::Op::PciWrite: {
        char at[32];
        using ull = unsigned long long;
        std::snprintf(at, sizeof at, "%02llx:%02llx.%llx+%03llx", ull(e.address >> 20), ull((e.address >> 15) & 31),
                      ull((e.address >> 12) & 7), ull(e.address & 0xFFF));
        return std::string(write ? "pci-w " : "pci-r ") + at + value;
    }
    case sim::Op::MemRead:
    case sim::Op::MemWrite: return std::string(write ? "mem-w " : "mem-r ") + Hex(e.address, 8) + value;
    case sim::Op::Device:
        if (e.device == u16(sim::DeviceKind::Smbus)) {
            switch (e.code) {
            case sim::SMBUS_EVENT_START:
                return std::string("bus start ") + Hex(e.address | e.value) + (e.failed ? " no answer" : "");
            case sim::SMBUS_EVENT_WRITE: return "bus write " + Hex(e.value) + (e.failed ? " nak" : "");
            case sim::SMBUS_EVENT_READ: return "bus read " + Hex(e.value);
            case sim::SMBUS_EVENT_STOP: return "bus stop";
            }
        }
        return "device " + std::to_string(e.device) + " event " + std::to_string(e.code);
    case sim::Op::Fault: return "fault " + std::to_string(e.device) + " code " + std::to_string(e.code);
    default: return std::string(sim::OpName(e.op)) + " " + Hex(e.address, 8) + value;
    }
}

// "register C HH ..." with the bytes 0, 1, ... n-1.
std::string CountingRegister(u8 command, int n) {
    std::string line = "register " + Hex(command);
    for (int i = 0; i < n; ++i) {
        line += ' ';
        line += Hex(i).substr(2);
    }
    return line + "\n";
}

std::vector<u8> Counting(int n) {
    std::vector<u8> bytes(n);
    for (int i = 0; i < n; ++i) bytes[i] = static_cast<u8>(i);
    return bytes;
}

class SmbusRoadTest : public SmbusFixture {
protected:
    // The shipped board `profile` with a register-file slave at 0xB0 on bus 0
    // holding `registers` ("register C HH ..." lines).
    void MakeShippedBoard(const char* profile, const std::string& registers = "register 0x10 11 22\n") {
        TReadWrite::Release();  // the driver's handle holds the machine before
        sim::Profile p, slave;
        std::string error;
        ASSERT_TRUE(sim::Profile::Load(profile, p, error)) << error;
        ASSERT_TRUE(sim::Profile::Parse("[smbus-register-file]\naddress " + Hex(kSlave) + "\n" + registers, "slave",
                                        slave, error))
            << error;
        p.devices.insert(p.devices.end(), slave.devices.begin(), slave.devices.end());
        machine = sim::Machine::Create(p, &error);
        ASSERT_TRUE(machine) << error;
        iodriver::ResetSharedMachineForTesting();
    }

    std::vector<std::string> Accesses(u16 base) const {
        std::vector<std::string> out;
        for (const auto& e : machine->Trace()) out.push_back(Line(e, base));
        return out;
    }

    // Only the accesses of the host at `base` and the bus events.
    std::vector<std::string> HostSteps(u16 base) const {
        std::vector<std::string> out;
        for (const auto& e : machine->Trace()) {
            const bool port = e.op == sim::Op::PortRead || e.op == sim::Op::PortWrite;
            const bool bus = e.op == sim::Op::Device && e.device == u16(sim::DeviceKind::Smbus);
            const bool ofHost = port && e.address >= base && e.address < base + u64(sim::smbus::kHostRegisterSpan);
            if (ofHost || bus) out.push_back(Line(e, base));
        }
        return out;
    }

    bool BusSawAnything() const {
        for (const auto& e : machine->Trace())
            if (e.op == sim::Op::Device && e.device == u16(sim::DeviceKind::Smbus)) return true;
        return false;
    }

    void AddFault(sim::DeviceKind device, u16 code, u64 address, i32 count = 1, u64 value = 0) {
        sim::Fault f;
        f.op = sim::Op::Device;
        f.device = u16(device);
        f.code = code;
        f.first = f.last = address;
        f.count = count;
        f.value = value;
        ASSERT_TRUE(machine->AddFault(f));
    }

    // A read through the SMBus object that succeeds; the bytes it stored.
    std::vector<u8> Read(TSMBus& bus, u8 command, i32& count) {
        u8 buffer[TSMBus::MaxBlockBytes] = {};
        EXPECT_TRUE(bus.ReadSmbusBlock(kSlave, buffer, command, &count, TSMBus::MaxBlockBytes));
        return std::vector<u8>(buffer, buffer + std::clamp(count, 0, TSMBus::MaxBlockBytes));
    }
};

// ---------------------------------------------------------------- PCH

// One attempt on the PCH host of Bracken Velo (00:1F.4, I/O base 0xEFA0)
// around the accesses of the transfer itself.
std::vector<std::string> PchAttempt(const std::vector<std::string>& transfer) {
    std::vector<std::string> out = {
        "pci-r 00:1f.4+000 = 0xA3E28086",                     // Detect
        "pci-r 00:1f.4+040 = 0x01",   "pci-w 00:1f.4+040 0x01",  // InitSmBus: the host enabled
        "pci-r 00:1f.4+020 = 0xEFA1",                         // GetBase: the I/O base,
        "in SMBAUXCTL = 0x00",        "out SMBAUXCTL 0x02",     // the 32-byte buffer on
        "out SMBHSTSTS 0xFF",         "in SMBHSTSTS = 0x00",    // ClearStatus
    };
    out.insert(out.end(), transfer.begin(), transfer.end());
    for (const char* line : {"out SMBHSTSTS 0xFF", "in SMBHSTSTS = 0x00",  // ClearStatus
                             "out SMBAUXCTL 0x00", "pci-w 00:1f.4+040 0x01"})  // RestoreSmBus
        out.push_back(line);
    return out;
}

std::vector<std::string> PchRead(u8 command, const std::vector<u8>& bytes) {
    const u8 n = static_cast<u8>(bytes.size());
    std::vector<std::string> out = {"out SMBHSTADD 0xB1", "out SMBHSTCMD " + Hex(command),
                                    "out SMBHSTDAT0 " + Hex(n), "out SMBHSTCNT 0x54",
                                    // the whole block moves at the start
                                    "bus start 0xB0", "bus write " + Hex(command), "bus start 0xB1",
                                    "bus read " + Hex(n)};
    for (u8 b : bytes) out.push_back("bus read " + Hex(b));
    out.push_back("bus stop");
    // WaitBlockCmd: busy, then INTR (INUSE_STS is held from the first read on)
    for (const char* line : {"in SMBHSTSTS = 0x41", "in SMBHSTSTS = 0x42"}) out.push_back(line);
    out.push_back("in SMBHSTDAT0 = " + Hex(n));  // GetCounter
    out.push_back("in SMBHSTCNT = 0x14");         // BlockOffset rewinds the buffer
    for (u8 b : bytes) out.push_back("in SMBBLKDAT = " + Hex(b));
    return out;
}

std::vector<std::string> PchWrite(u8 command, const std::vector<u8>& bytes) {
    const u8 n = static_cast<u8>(bytes.size());
    std::vector<std::string> out = {"out SMBHSTADD 0xB0", "out SMBHSTCMD " + Hex(command), "out SMBHSTDAT0 " + Hex(n),
                                    "in SMBHSTCNT = 0x00"};  // BlockOffset rewinds the buffer
    for (u8 b : bytes) out.push_back("out SMBBLKDAT " + Hex(b));
    for (const std::string& line : {std::string("out SMBHSTCNT 0x54"), std::string("bus start 0xB0"),
                                    "bus write " + Hex(command), "bus write " + Hex(n)})
        out.push_back(line);
    for (u8 b : bytes) out.push_back("bus write " + Hex(b));
    for (const char* line : {"bus stop", "in SMBHSTSTS = 0x41", "in SMBHSTSTS = 0x42"}) out.push_back(line);
    return out;
}

TEST_F(SmbusRoadTest, PchTransfersMakeExactlyTheseAccesses) {
    const std::vector<u8> five = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    struct Case {
        const char* what;
        bool write;
        u8 command;
        std::vector<u8> bytes;  // written, or expected
    } cases[] = {
        {"read of 2 bytes", false, 0x10, {0x11, 0x22}},
        {"read of 32 bytes", false, 0x20, Counting(32)},
        {"write of 5 bytes", true, 0x30, five},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MakeShippedBoard("bracken-velo", "register 0x10 11 22\n" + CountingRegister(0x20, 32));
        TSMBus bus;
        ASSERT_EQ(Name(bus.GetSMBusCfg()), "Intel Cannon Lake");
        machine->ClearTrace();
        if (c.write) {
            EXPECT_TRUE(bus.WriteSmbusBlock(kSlave, c.bytes.data(), c.command, static_cast<i32>(c.bytes.size())));
            EXPECT_EQ(Accesses(0xEFA0), PchAttempt(PchWrite(c.command, c.bytes)));
            i32 count = 0;
            EXPECT_EQ(Read(bus, c.command, count), c.bytes) << "the slave holds what was written";
        } else {
            i32 count = static_cast<i32>(c.bytes.size());
            EXPECT_EQ(Read(bus, c.command, count), c.bytes);
            EXPECT_EQ(count, static_cast<i32>(c.bytes.size()));
            EXPECT_EQ(Accesses(0xEFA0), PchAttempt(PchRead(c.command, c.bytes)));
        }
    }
}

// The scripts' DELAY statements pass on the machine's clock, which the
// driver stand-in made the process's clock: "Delay 10" of the PCH's
// WaitBlockCmd puts 10 ms of virtual time, and no wall-clock time, between
// the start and the first status read.
TEST_F(SmbusRoadTest, ScriptDelaysPassOnTheMachinesClock) {
    os::SetSleepForTesting({});  // the fixture's counting sleep off
    MakeShippedBoard("bracken-velo");
    TSMBus bus;
    machine->ClearTrace();
    const u8 data[] = {1};
    ASSERT_TRUE(bus.WriteSmbusBlock(kSlave, data, 0x30, 1));
    u64 started = 0, polled = 0;
    for (const auto& e : machine->Trace()) {
        if (e.op == sim::Op::PortWrite && e.address == 0xEFA2 && e.value == 0x54) started = e.clock;
        if (e.op == sim::Op::PortRead && e.address == 0xEFA0 && started && !polled) polled = e.clock;
    }
    ASSERT_NE(started, 0u);
    const u64 tenMs = 10000000;
    EXPECT_GE(polled - started, tenMs);
    EXPECT_LT(polled - started, tenMs + 1000000) << "the bus time of one byte, not more";
    EXPECT_EQ(sleptMs, 0u);
}

// ---------------------------------------------------------------- ICH

// The ICH host of Bracken Tarn moves one byte per step: it raises BYTE_DONE
// when a byte has moved, and software clearing it moves the next one.
std::vector<std::string> IchRead(u8 command, const std::vector<u8>& bytes) {
    const u8 n = static_cast<u8>(bytes.size());
    std::vector<std::string> out = {"out SMBHSTADD 0xB1", "out SMBHSTCMD " + Hex(command), "out SMBHSTDAT0 " + Hex(n),
                                    "out SMBHSTCNT 0x54", "bus start 0xB0", "bus write " + Hex(command),
                                    "bus start 0xB1", "bus read " + Hex(n)};
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) out.push_back("out SMBHSTSTS 0xFF");  // BlockNextCmd: the next byte, please
        out.push_back("bus read " + Hex(bytes[i]));
        if (i + 1 == bytes.size()) out.push_back("bus stop");
        out.push_back(i == 0 ? "in SMBHSTSTS = 0x41" : "in SMBHSTSTS = 0x01");  // busy,
        out.push_back("in SMBHSTSTS = 0xC1");                                     // then BYTE_DONE
        if (i == 0) out.push_back("in SMBHSTDAT0 = " + Hex(n));                  // GetCounter
        out.push_back("in SMBBLKDAT = " + Hex(bytes[i]));
    }
    return out;
}

std::vector<std::string> IchWrite(u8 command, const std::vector<u8>& bytes) {
    const u8 n = static_cast<u8>(bytes.size());
    std::vector<std::string> out = {"out SMBHSTADD 0xB0", "out SMBHSTCMD " + Hex(command), "out SMBHSTDAT0 " + Hex(n)};
    for (size_t i = 0; i < bytes.size(); ++i) {
        out.push_back("out SMBBLKDAT " + Hex(bytes[i]));
        if (i == 0) {
            for (const std::string& line : {std::string("out SMBHSTCNT 0x54"), std::string("bus start 0xB0"),
                                            "bus write " + Hex(command), "bus write " + Hex(n)})
                out.push_back(line);
        } else {
            out.push_back("out SMBHSTSTS 0xFF");  // BlockNextCmd: send the next byte
        }
        out.push_back("bus write " + Hex(bytes[i]));
        out.push_back(i == 0 ? "in SMBHSTSTS = 0x41" : "in SMBHSTSTS = 0x01");
        out.push_back("in SMBHSTSTS = 0xC1");
    }
    return out;
}

// The ICH attempt's own steps on the host around the transfer: the base
// script sets byte-by-byte mode, ClearStatus clears the last BYTE_DONE
// (which ends the transfer with INTR) and INTR, RestoreSmBus puts SMBAUXCTL back.
std::vector<std::string> IchAttempt(const std::vector<std::string>& transfer, bool stopAtClose) {
    std::vector<std::string> out = {"in SMBAUXCTL = 0x00", "out SMBAUXCTL 0x00", "out SMBHSTSTS 0xFF",
                                    "in SMBHSTSTS = 0x00"};
    out.insert(out.end(), transfer.begin(), transfer.end());
    out.push_back("out SMBHSTSTS 0xFF");
    if (stopAtClose) out.push_back("bus stop");
    for (const char* line : {"in SMBHSTSTS = 0x01", "out SMBHSTSTS 0xFF", "in SMBHSTSTS = 0x02", "out SMBHSTSTS 0xFF",
                             "in SMBHSTSTS = 0x00", "out SMBAUXCTL 0x00"})
        out.push_back(line);
    return out;
}

// What the ICH scripts change to reach the host and put back: the LPC
// bridge's and the SMBus function's configuration, the root-complex register
// and the TCO ports of the power-management block.
struct IchSurroundings {
    std::vector<u32> config;
    u32 rootComplex = 0;
    u32 tco1 = 0, tco2 = 0;
    bool operator==(const IchSurroundings&) const = default;
};

IchSurroundings Surroundings(sim::Machine& m) {
    IchSurroundings s;
    for (u8 fn : {0, 3}) {
        for (u16 offset = 0; offset < 0x100; offset += 4) {
            u32 value = 0;
            m.PeekPci(0, 0x1F, fn, offset, 4, value);
            s.config.push_back(value);
        }
    }
    m.PeekMemory(0xFED1F418, &s.rootComplex, 4);
    m.PortRead(0x469, 1, s.tco1);
    m.PortRead(0x46A, 1, s.tco2);
    return s;
}

bool Contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST_F(SmbusRoadTest, IchHandsBytesOverOneByOneAndPutsEverythingBack) {
    struct Case {
        const char* what;
        bool write;
        std::vector<u8> bytes;  // written, or expected from register 0x10
    } cases[] = {
        {"read of 1 byte", false, {0x11}},
        {"read of 3 bytes", false, {0x11, 0x22, 0x33}},
        {"write of 3 bytes", true, {0xA1, 0xA2, 0xA3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string reg = "register 0x10";
        for (u8 b : c.bytes) {
            reg += ' ';
            reg += Hex(b).substr(2);
        }
        MakeShippedBoard("bracken-tarn", c.write ? "" : reg + "\n");
        TSMBus bus;
        ASSERT_EQ(Name(bus.GetSMBusCfg()), "Intel ICH7/ICH8/ICH9/ICH10");
        const IchSurroundings before = Surroundings(*machine);
        machine->ClearTrace();
        if (c.write) {
            EXPECT_TRUE(bus.WriteSmbusBlock(kSlave, c.bytes.data(), 0x10, static_cast<i32>(c.bytes.size())));
            EXPECT_EQ(HostSteps(0x0C00), IchAttempt(IchWrite(0x10, c.bytes), true));
        } else {
            i32 count = static_cast<i32>(c.bytes.size());
            EXPECT_EQ(Read(bus, 0x10, count), c.bytes);
            EXPECT_EQ(HostSteps(0x0C00), IchAttempt(IchRead(0x10, c.bytes), false));
        }
        // On the way the host got an I/O base, its I/O space and itself
        // switched on, and the TCO ports were set ...
        const std::vector<std::string> all = Accesses(0x0C00);
        for (const char* line : {"pci-w 00:1f.3+020 0x0C00", "pci-w 00:1f.3+004 0x01", "pci-w 00:1f.3+040 0x01",
                                 "out 0x0469 0x08", "out 0x046A 0x08"})
            EXPECT_TRUE(Contains(all, line)) << line;
        // ... and all of it is as before.
        EXPECT_EQ(Surroundings(*machine), before);
        if (c.write) {
            i32 count = 0;
            EXPECT_EQ(Read(bus, 0x10, count), c.bytes) << "the slave holds what was written";
        }
    }
}

// ---------------------------------------------------------------- AMD

// Bracken Arca's "AMD Promontory" finds the SMBus host at the base in the
// ACPI MMIO block and the ASF host, on the same bus, at the second base.
TEST_F(SmbusRoadTest, AmdTriesTheSecondBaseWhenTheFirstFails) {
    MakeShippedBoard("bracken-arca");
    TSMBus bus;
    ASSERT_EQ(Name(bus.GetSMBusCfg()), "AMD Promontory");
    struct Attempt {
        u64 hostBase;  // where its host ports lie
        bool busTraffic;
        bool operator==(const Attempt&) const = default;
    };
    auto attempts = [&] {
        std::vector<Attempt> out;
        for (const auto& e : machine->Trace()) {
            if (e.op == sim::Op::MemRead && e.address == 0xFED80300) out.push_back({0, false});  // a base script
            if (out.empty()) continue;
            if (e.op == sim::Op::PortRead || e.op == sim::Op::PortWrite) out.back().hostBase = e.address & ~u64(0x1F);
            if (e.op == sim::Op::Device && e.device == u16(sim::DeviceKind::Smbus)) out.back().busTraffic = true;
        }
        return out;
    };
    const std::vector<Attempt> firstBaseOnly = {{0x0B00, true}};
    const std::vector<Attempt> bothBases = {{0x0B00, false}, {0x0B20, true}};

    machine->ClearTrace();
    i32 count = 2;
    EXPECT_EQ(Read(bus, 0x10, count), (std::vector<u8> {0x11, 0x22}));
    EXPECT_EQ(attempts(), firstBaseOnly);

    // The SMBus host ends its next transfer with a device error at once.
    AddFault(sim::DeviceKind::SmbusAmd, sim::smbus::HOST_FAULT_ERROR, 0x0B00, 1, 0x04);
    machine->ClearTrace();
    count = 2;
    EXPECT_EQ(Read(bus, 0x10, count), (std::vector<u8> {0x11, 0x22}));
    EXPECT_EQ(attempts(), bothBases);

    // A write takes the same way, and sends from the first byte again.
    AddFault(sim::DeviceKind::SmbusAmd, sim::smbus::HOST_FAULT_ERROR, 0x0B00, 1, 0x04);
    machine->ClearTrace();
    const u8 data[] = {5, 6, 7};
    EXPECT_TRUE(bus.WriteSmbusBlock(kSlave, data, 0x30, 3));
    EXPECT_EQ(attempts(), bothBases);
    count = 0;
    EXPECT_EQ(Read(bus, 0x30, count), (std::vector<u8> {5, 6, 7}));
}

// A definition of SMBUS.INI whose base is a memory address: the ACPI MMIO
// word of Bracken Arca that places the SMBus host, through which its scripts
// find the host's ports (in LocalE).
TEST_F(SmbusRoadTest, AnIniDefinitionWithAMemoryBaseTransfers) {
    MakeShippedBoard("bracken-arca");
    const std::string folder = sysroot.Path() + "/bin";
    std::filesystem::create_directories(folder);
    const std::string ini = folder + "/SMBUS.INI";
    std::ofstream(ini) << "[SMBUS1]\n"
                          "Name=AMD through memory\n"
                          "Detect=Local0=Rpci32(0,20,0,0); Sub(Local0,0x790B1022)\n"
                          "GetBase=Local0=0xFED80300; LocalE=R16(Local0); LocalE=And(LocalE,0xFF00)\n"
                          "ClearStatus=Wait{0,0x8000,o(LocalE,0xff); i(LocalE)}\n"
                          "SetAddress=Local1=Add(LocalE,4); o(Local1,\n"
                          "SetCommand=Local1=Add(LocalE,3); o(Local1,\n"
                          "SetCounter=Local1=Add(LocalE,5); o(Local1,\n"
                          "GetCounter=Local1=Add(LocalE,5); i(Local1)\n"
                          "StartBlockReadCmd=Local1=Add(LocalE,2); o(Local1,0x54)\n"
                          "StartBlockWriteCmd=Local1=Add(LocalE,2); o(Local1,0x54)\n"
                          "WaitBlockCmd=Wait{2,0x8000,Local1=i(LocalE); BkIf1(And(Local1,4)); And(Local1,2)}\n"
                          "BlockOffset=Local1=Add(LocalE,2); i(Local1); Local9=7\n"
                          "BlockSetByte=Local1=Add(LocalE,Local9); o(Local1,\n"
                          "BlockGetByte=Local1=Add(LocalE,Local9); i(Local1)\n"
                          "BlockCount=32\n"
                          "SmBusError=4\n";
    ::chmod(ini.c_str(), 0644);
    TSMBus bus;
    ASSERT_EQ(Name(bus.GetSMBusCfg()), "AMD through memory");
    u32 base = 0;
    ASSERT_TRUE(bus.ProbeBase(0, &base));
    EXPECT_EQ(base, 0xFED80300u);
    const u8 data[] = {5, 6, 7};
    EXPECT_TRUE(bus.WriteSmbusBlock(kSlave, data, 0x30, 3));
    i32 count = 0;
    EXPECT_EQ(Read(bus, 0x30, count), (std::vector<u8>{5, 6, 7}));
    EXPECT_EQ(count, 3);
}

// ---------------------------------------------------------------- every host

// Each definition of the hosts the machine models, on a board of its own:
// detected by its identifier, it sets its host up at its own function and
// moves a block both ways.
TEST_F(SmbusRoadTest, EveryDefinitionOfAModelledHostTransfers) {
    const auto pch = [](const char* at, const char* id) {
        return std::string("[pci ") + at + "]\nid 0x8086 " + id + "\nclass 0x0C0500\nword 0x04 0x0001\n" +
               "bar 4 0x0000EFA1 32\n[smbus-pch " + at + "]\n";
    };
    const auto ich = [](const char* lpcId) {
        return std::string("[pci 00:1f.0]\nid 0x8086 ") + lpcId + "\nheader 0x80\nword 0x40 0x0401\n" +
               "[pci 00:1f.3]\nid 0x8086 0x0001\nclass 0x0C0500\nbar 4 0x00000001 32\n[smbus-ich 00:1f.3]\n";
    };
    const auto amd = [](const char* id, const char* base) {
        return std::string("[pci 00:14.0]\nid 0x1022 ") + id + "\nclass 0x0C0500\nword 0x90 " + base +
               "\n[smbus-amd]\npm 0x00 10 0B\n";
    };
    const struct {
        const char* name;
        std::string sections;
    } cases[] = {
        {"Intel ICHx", ich("0x2640")},
        {"Intel ICH7/ICH8/ICH9/ICH10", ich("0x27B8")},
        {"Intel Avoton PCH", ich("0x1F38")},  // its block read is started
        {"Intel Cannon Lake", pch("00:1f.4", "0xA323")},
        {"Intel Comet Lake", pch("00:1f.4", "0x06A3")},
        {"Intel Rocket Lake", pch("00:1f.4", "0x43A3")},
        {"Intel Tiger Lake", pch("00:1f.4", "0xA0A3")},
        {"Intel Elkhart Lake", pch("00:1f.4", "0x4B23")},
        {"Intel Alder Lake", pch("00:1f.4", "0x7A23")},
        {"Intel Skylake PCH", pch("00:1f.4", "0xA123")},
        {"Intel Kaby lake", pch("00:1f.4", "0x9D23")},
        {"Denverton", pch("00:1f.4", "0x19DF")},
        {"Intel Arrow Lake", pch("80:1f.4", "0x7F23")},
        {"Intel PCH/P67/Z77/Z87", pch("00:1f.3", "0x1C22")},
        {"Intel Braswell PCH", pch("00:1f.3", "0x2292")},
        {"Intel Gemini Lake", pch("00:1f.1", "0x31D4")},
        {"Intel Apollo Lake", pch("00:1f.1", "0x5AD4")},
        {"ATI SB400/SB600/SB700/SB800/Hudson", amd("0x780B", "0x0B01")},
        {"AMD Promontory", amd("0x790B", "0x0000")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MakeBoard("[board]\nname Host Board\n[processor]\ngroups 1\n" + c.sections +
                  "[smbus-register-file]\naddress " + Hex(kSlave) + "\n");
        {
            TSMBus bus;
            ASSERT_EQ(Name(bus.GetSMBusCfg()), c.name);
            const u8 data[] = {5, 6, 7};
            EXPECT_TRUE(bus.WriteSmbusBlock(kSlave, data, 0x30, 3));
            i32 count = 0;
            EXPECT_EQ(Read(bus, 0x30, count), (std::vector<u8>{5, 6, 7}));
        }
        TReadWrite::Release();
    }
}

// ---------------------------------------------------------------- errors

TEST_F(SmbusRoadTest, ErrorsFailTheTransferAndLeaveTheHostReady) {
    struct Board {
        const char* profile;
        sim::DeviceKind host;
        u16 base;
    } boards[] = {{"bracken-velo", sim::DeviceKind::SmbusPch, 0xEFA0}, {"bracken-tarn", sim::DeviceKind::SmbusIch, 0x0C00}};
    struct Case {
        const char* what;
        u8 address;
        bool hostFault;  // else a bus fault at the slave
        u16 code;        // 0: none
        u64 value;
        bool ok;
        i32 countAfter;  // handed in: 3
        bool busTouched;
    } cases[] = {
        {"no answer", 0xC0, false, 0, 0, false, 3, true},
        {"a count of 0", kSlave, false, sim::SMBUS_FAULT_WRONG_COUNT, 0, true, 0, true},
        {"a count of 33", kSlave, false, sim::SMBUS_FAULT_WRONG_COUNT, 33, false, 33, true},
        {"a bus error", kSlave, false, sim::SMBUS_FAULT_BUS_ERROR, 0, false, 3, true},
        {"a stuck busy bit", kSlave, true, sim::smbus::HOST_FAULT_BUSY, 0, false, 3, false},
    };
    for (const Board& b : boards) {
        MakeShippedBoard(b.profile);
        TSMBus bus;
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(b.profile) + ": " + c.what);
            if (c.code && c.hostFault) AddFault(b.host, c.code, b.base, -1, c.value);
            if (c.code && !c.hostFault) AddFault(sim::DeviceKind::Smbus, c.code, c.address, -1, c.value);
            machine->ClearTrace();
            u8 buffer[TSMBus::MaxBlockBytes];
            i32 count = 3;
            EXPECT_EQ(bus.ReadSmbusBlock(c.address, buffer, 0x10, &count, TSMBus::MaxBlockBytes), c.ok);
            EXPECT_EQ(count, c.countAfter);
            EXPECT_EQ(BusSawAnything(), c.busTouched);
            machine->ClearFaults();
            count = 0;
            EXPECT_EQ(Read(bus, 0x10, count), (std::vector<u8> {0x11, 0x22})) << "the next transfer goes through";
        }
    }
}

}  // namespace
}  // namespace smbustest
