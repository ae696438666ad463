/*
 * Tests TReadWrite, through which port, PCI, memory, MSR, CPUID, BIOS-info and board-check
 * requests reach the simulated machine. Most requests travel as an encrypted envelope under
 * IOCTL_RW_SECURE_REQUEST. CaptureDevice, inserted as a handle, keeps envelopes so their layout
 * and cipher can be checked, while the other tests go through the loaded driver and check the
 * machine's trace and state. Further cases cover failures (no driver, no cipher provider, injected
 * faults, oversize input), the Windows 9x and unknown families, locking across threads, a second
 * process, and where the key text comes from.
 */
#include "driver/Readwrite.h"

#include <cstring>
#include <functional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "driver/Ioobject.h"
#include "driver/tests/DriverFixture.h"
#include "iodriver/Driverconfig.h"
#include "os/DeviceIo.h"
#include "os/Error.h"
#include "os/Files.h"

namespace {

using drivertest::DriverTest;

// A device that keeps every envelope it is sent and answers nothing.
class CaptureDevice : public os::DeviceObject {
public:
    // Fails every request with ERROR_NOT_SUPPORTED, so SendDriverRequest returns false and the
    // output buffer is never written.
    bool Control(u32 code, const void* in, u32 inSize, void*, u32, u32*) override {
        codes.push_back(code);
        envelopes.emplace_back(static_cast<const u8*>(in), static_cast<const u8*>(in) + inSize);
        os::SetLastError(os::ERROR_NOT_SUPPORTED);
        return false;
    }
    std::vector<u32> codes;
    std::vector<std::vector<u8>> envelopes;
};

class ReadwriteTest : public DriverTest {
protected:
    TReadWrite* Rw() { return TReadWrite::Instance(); }

    // Captures what the debug console writes while `body` runs.
    std::string ConsoleOf(const std::function<void()>& body) {
        TDebugConsole::Instance(true);
        ::testing::internal::CaptureStderr();
        body();
        return ::testing::internal::GetCapturedStderr();
    }

    // The handle is what TReadWrite sends to, while the shared pointer lets the test read what the
    // device kept.
    std::pair<os::Handle, std::shared_ptr<CaptureDevice>> Capture() {
        auto device = std::make_shared<CaptureDevice>();
        return {os::InsertObject(device), device};
    }
};

// Little-endian u32 at a byte offset: bytes 10 00 00 00 read as 16.
u32 U32At(const std::vector<u8>& b, size_t at) {
    return u32(b[at]) | u32(b[at + 1]) << 8 | u32(b[at + 2]) << 16 | u32(b[at + 3]) << 24;
}

TEST_F(ReadwriteTest, EnvelopeLayoutWithAFixedRandomSource) {
    auto [handle, device] = Capture();
    // Sequence 0 makes the draws come out as 0, 1, 2 and so on, so each envelope byte shows which
    // draw filled it.
    os::SetRandomSequenceForTesting(0);
    RwPortRequest record{0x80, 0x11223344};
    u8 out[8] = {};
    u32 returned = 0;
    EXPECT_FALSE(Rw()->SendDriverRequest(handle, IOCTL_RW_WRITE_PORT_DWORD, &record, 8, out, 8, &returned,
                                         nullptr));
    ASSERT_EQ(device->envelopes.size(), 1u);
    EXPECT_EQ(device->codes[0], IOCTL_RW_SECURE_REQUEST);
    const auto& e = device->envelopes[0];
    // The 104 bytes are laid out as 2 filler bytes, the u32 16 at 2, a 16-byte IV at 6, 5 filler
    // bytes, a 16-byte key part at 27, and 7 filler bytes. Then come 48 bytes of ciphertext at 50,
    // their length 48 at 98, and 2 filler bytes.
    ASSERT_EQ(e.size(), 104u);
    // Draws: key part 0-15, then 16-31 for the bytes no field covers, in
    // order, then the IV 32-47.
    size_t fillerAt[] = {0, 1, 22, 23, 24, 25, 26, 43, 44, 45, 46, 47, 48, 49, 102, 103};
    for (size_t i = 0; i < 16; ++i) EXPECT_EQ(e[fillerAt[i]], 16 + i) << fillerAt[i];
    EXPECT_EQ(U32At(e, 2), 16u);
    EXPECT_EQ(U32At(e, 98), 48u);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(e[6 + i], 32 + i);
        EXPECT_EQ(e[27 + i], i);
    }

    // The ciphertext in bytes 50-97 opens with the rebuilt key and the IV.
    std::string text = KvrKeyText();
    u8 key[32];
    // The key is rebuilt from the key text and the key part. The checks show bytes 0-12 and 29-31
    // keep the key text's own bytes.
    KvrBuildKey(text.data(), e.data() + 27, key);
    EXPECT_EQ(0, std::memcmp(key, text.data(), 13));
    EXPECT_EQ(0, std::memcmp(key + 29, text.data() + 29, 3));
    u8 plain[48];
    u32 length = 0;
    // AES with the IV at offset 6 turns the 48 bytes of ciphertext into 40 bytes of request.
    ASSERT_EQ(os::OpenAesProvider()->Decrypt(key, 32, e.data() + 6, 16, e.data() + 50, 48, plain, 48, &length),
              os::STATUS_SUCCESS);
    ASSERT_EQ(length, 40u);
    DriverRequest request;
    std::memcpy(&request, plain, 40);
    EXPECT_EQ(request.RequestCode, IOCTL_RW_WRITE_PORT_DWORD);
    // The 8-byte port record opens a 32-byte payload whose remaining bytes are zero.
    EXPECT_EQ(0, std::memcmp(request.Payload, &record, 8));
    for (size_t i = 8; i < 32; ++i) EXPECT_EQ(request.Payload[i], 0);
    EXPECT_EQ(out[0], 0);  // a refused request leaves the output alone
    os::CloseHandle(handle);
}

TEST_F(ReadwriteTest, TwoEnvelopesShareOnlyTheLengths) {
    auto [handle, device] = Capture();
    RwPortRequest record{0x80, 0};
    u32 returned = 0;
    // The same request is sent twice under the ordinary random source.
    for (int i = 0; i < 2; ++i) Rw()->SendDriverRequest(handle, IOCTL_RW_READ_PORT_BYTE, &record, 8, &record, 8, &returned, nullptr);
    ASSERT_EQ(device->envelopes.size(), 2u);
    const auto &a = device->envelopes[0], &b = device->envelopes[1];
    EXPECT_EQ(U32At(a, 2), U32At(b, 2));
    EXPECT_EQ(U32At(a, 98), U32At(b, 98));
    // The IV, key part and ciphertext change with each envelope, while only the two length fields
    // repeat.
    EXPECT_NE(std::vector<u8>(a.begin() + 6, a.begin() + 22), std::vector<u8>(b.begin() + 6, b.begin() + 22));
    EXPECT_NE(std::vector<u8>(a.begin() + 27, a.begin() + 43), std::vector<u8>(b.begin() + 27, b.begin() + 43));
    EXPECT_NE(std::vector<u8>(a.begin() + 50, a.begin() + 98), std::vector<u8>(b.begin() + 50, b.begin() + 98));
    os::CloseHandle(handle);
}

TEST_F(ReadwriteTest, RefusedBeforeSending) {
    auto [handle, device] = Capture();
    u8 big[33] = {}, out[33];
    std::memset(out, 0xA5, sizeof out);
    u32 returned = 0;
    // 33 bytes is one more than the 32-byte payload, so the request is refused with
    // ERROR_INVALID_PARAMETER before anything is sent.
    EXPECT_FALSE(Rw()->SendDriverRequest(handle, IOCTL_RW_READ_MSR, big, 33, out, 33, &returned, nullptr));
    EXPECT_EQ(os::GetLastError(), os::ERROR_INVALID_PARAMETER);
    // A failing random source stops even a request that fits.
    os::SetRandomFailsForTesting(true);
    EXPECT_FALSE(Rw()->SendDriverRequest(handle, IOCTL_RW_READ_MSR, big, 16, out, 16, &returned, nullptr));
    EXPECT_TRUE(device->envelopes.empty());
    // Neither refusal touched the output buffer.
    EXPECT_EQ(out[0], 0xA5);
    os::CloseHandle(handle);
}

TEST_F(ReadwriteTest, MissingCipherProviderFailsEveryEnvelopedRequest) {
    os::SetProviderMissingForTesting(true);
    machine->ClearTrace();
    // Enveloped reads fail with all ones of their width and never reach the machine.
    EXPECT_EQ(Rw()->ReadPortByte(0x80), 0xFF);
    EXPECT_EQ(Rw()->ReadMemoryDword(0x20000), 0xFFFFFFFFu);
    EXPECT_TRUE(machine->Trace().empty());
    EXPECT_TRUE(Rw()->SetNOCHKMB());  // the plain request needs no cipher
}

// One row per request code, each checked against the machine.
TEST_F(ReadwriteTest, EveryRequestReachesTheMachine) {
    TReadWrite* rw = Rw();
    ASSERT_TRUE(machine->SetPortByte(0x70, 0));
    // Expected values come from kBoard. 0x80000000 at 0xCF8 selects 00:00.0, whose ids read back
    // as 0x56781234, and offset 0x0E of that function holds its header 0x80. Function 00:1f.3
    // reads 0x157310B9, and device 5 is absent, so it reads all ones.
    struct Row {
        const char* name;
        std::function<void()> check;
    } rows[] = {
        {"port byte", [&] { EXPECT_TRUE(rw->WritePortByte(0x80, 0x5A)); EXPECT_EQ(rw->ReadPortByte(0x80), 0x5A); }},
        {"port word", [&] { EXPECT_TRUE(rw->WritePortWord(0x80, 0x3412)); EXPECT_EQ(rw->ReadPortWord(0x80) & 0xFF, 0x12); }},
        {"port dword", [&] { EXPECT_TRUE(rw->WritePortDword(0xCF8, 0x80000000)); EXPECT_EQ(rw->ReadPortDword(0xCFC), 0x56781234u); }},
        {"pci byte", [&] { EXPECT_EQ(rw->ReadPciByte(0, 0, 0, 0x0E), 0x80); EXPECT_TRUE(rw->WritePciByte(0, 0, 0, 0x0E, 0)); }},
        {"pci word", [&] { EXPECT_EQ(rw->ReadPciWord(0, 0, 2, 2), 0x1573); EXPECT_TRUE(rw->WritePciWord(0, 0, 2, 4, 1)); }},
        {"pci dword", [&] { EXPECT_EQ(rw->ReadPciDword(0, 0x1F, 3, 0), 0x157310B9u); EXPECT_TRUE(rw->WritePciDword(0, 0, 0, 0x10, 0)); }},
        {"absent pci", [&] { EXPECT_EQ(rw->ReadPciDword(0, 5, 0, 0), 0xFFFFFFFFu); }},
        {"memory", [&] {
             // The bytes AA BB CC DD at 0x20000 read back as one little-endian dword.
             EXPECT_EQ(rw->ReadMemoryDword(0x20000), 0xDDCCBBAAu);
             // The memory write calls take the value first and the address second.
             EXPECT_TRUE(rw->WriteMemoryWord(0xBEEF, 0x100));
             EXPECT_EQ(rw->ReadMemoryWord(0x100), 0xBEEF);
             EXPECT_TRUE(rw->WriteMemoryByte(0x7F, 0x102));
             EXPECT_EQ(rw->ReadMemoryByte(0x102), 0x7F);
             u8 block[256];
             EXPECT_TRUE(rw->ReadMemory256(block, 0x100));
             // The low byte of 0xBEEF, which was written at 0x100.
             EXPECT_EQ(block[0], 0xEF);
         }},
        {"top of memory", [&] { EXPECT_EQ(rw->GetTopOfMemBelow4GB(), 0x0F000000u); }},
        {"msr", [&] {
             // The third field carries the MSR number, and processor 1 returns 0x1000 in the first
             // field.
             CpuRegs regs{0, 0, 0x10, 0};
             EXPECT_TRUE(rw->ReadMsrRegs(&regs));
             EXPECT_EQ(regs.Eax, 0x1000u);
             // The fourth field is the high half, so 0x2345 with 1 writes 0x100002345.
             regs = {0x2345, 0, 0x10, 1};
             EXPECT_TRUE(rw->WriteMsrRegs(&regs));
             EXPECT_EQ(rw->ReadMsrLocal(0x10), 0x100002345ull);
             regs = {0, 0, 0xFE, 0};
             EXPECT_FALSE(rw->WriteMsrRegs(&regs));  // read-only
         }},
        {"bios info", [&] {
             u8 info[64] = {};
             EXPECT_TRUE(rw->GetBiosInfo(info, 64));
             EXPECT_EQ(std::string(reinterpret_cast<char*>(info), 8), "$BRKINFO");
         }},
        {"board check", [&] {
             EXPECT_TRUE(rw->SetNOCHKMB());
             // One board check reaches the machine, carrying the maker's PCI vendor id.
             EXPECT_EQ(machine->BoardCheckVendor(), MakerPciVendorId);
             EXPECT_EQ(machine->BoardCheckCount(), 1u);
         }},
        {"cpuid", [&] {
             CpuRegs regs{1, 0, 0, 0};
             EXPECT_TRUE(rw->Cpuid(&regs));
             EXPECT_EQ(regs.Eax, 0x000B0671u);
             EXPECT_EQ(regs.Edx, 0xBFEBFBFFu);
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        row.check();
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(ReadwriteTest, MemoryBufferCarriesTheWholePointer) {
    std::vector<u8> buffer(16, 0);
    // The buffer must lie above 4 GB, where a pointer cut to 32 bits would point elsewhere; a
    // correct read then shows the whole pointer was carried.
    ASSERT_GT(reinterpret_cast<uintptr_t>(buffer.data()), 0xFFFFFFFFull);
    EXPECT_TRUE(Rw()->ReadMemory(buffer.data(), 4, 0x20000));
    EXPECT_EQ(buffer[3], 0xDD);
}

TEST_F(ReadwriteTest, MemoryRetryPathAndItsLogLines) {
    // The locked ram at 0x40000 reads after a set-memory-block with no log line. The failing range
    // at 0x30000 fails and logs a line on both read and write.
    struct Case {
        const char* name;
        std::function<bool()> call;
        const char* line;  // empty: no line
    } cases[] = {
        {"locked range opens after set-memory-block",
         [&] { return Rw()->ReadMemoryDword(0x40000) == 0; }, ""},
        {"failing range, read",
         [&] { return Rw()->ReadMemoryDword(0x30000) == 0xFFFFFFFF; },
         "RW: Memory Read Block Error:  ... [The device does not work.]\n"},
        {"failing range, write",
         [&] { return !Rw()->WriteMemoryDword(1, 0x30000); },
         "RW: Memory Write Block Error:  ... [The device does not work.]\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        bool result = false;
        EXPECT_EQ(ConsoleOf([&] { result = c.call(); }), c.line);
        EXPECT_TRUE(result);
    }
    // A fault on SetMemoryBlock makes the block step itself fail, which has log lines of its own.
    sim::Fault fault;
    fault.op = sim::Op::SetMemoryBlock;
    machine->AddFault(fault);
    EXPECT_EQ(ConsoleOf([&] { EXPECT_EQ(Rw()->ReadMemoryByte(0x30000), 0xFF); }),
              "RW: Memory Set Read Block Error:  ... [The device does not work.]\n");
    EXPECT_EQ(ConsoleOf([&] { EXPECT_FALSE(Rw()->WriteMemoryByte(0, 0x30000)); }),
              "RW: Memory Set Write Block Error:  ... [The device does not work.]\n");
}

TEST_F(ReadwriteTest, WithoutTheDriverEveryRequestFails) {
    // Without administrator rights no driver loads, so every request meets an invalid handle.
    os::SetAdministratorForTesting(false);
    EXPECT_EQ(ConsoleOf([&] {
                  EXPECT_EQ(Rw()->ReadMemoryByte(0x20000), 0xFF);
                  EXPECT_FALSE(Rw()->GetBiosInfo(nullptr, 0));
                  EXPECT_FALSE(Rw()->SetNOCHKMB());
              }),
              "RW: Memory Set Read Block Error:  ... [The handle is not valid.]\n"
              "RW: GetBiosInfo Error:  ... [The handle is not valid.]\n"
              "RW: SetNOCHKMB Error:  ... [The handle is not valid.]\n");
    // Only one message box appears, although several requests failed.
    EXPECT_EQ(messages.size(), 1u);
    EXPECT_TRUE(Rw()->WritePortByte(0x80, 0x34) == false);
    EXPECT_EQ(Rw()->ReadPortByte(0x80), 0xFF);
    // Port, PCI, top-of-memory and MSR reads fail quietly with all ones or 0 and log nothing.
    EXPECT_EQ(Rw()->ReadPciWord(0, 0, 0, 0), 0xFFFF);
    EXPECT_EQ(Rw()->GetTopOfMemBelow4GB(), 0u);
    EXPECT_EQ(Rw()->ReadMsr(0x10), 0u);
}

TEST_F(ReadwriteTest, FailedPortAndPciRequestsGiveAllOnesAndFalse) {
    TReadWrite* rw = Rw();
    ASSERT_TRUE(rw->WritePortByte(0x80, 0x34));
    ASSERT_TRUE(rw->WritePciWord(0, 0, 0, 0x40, 0x1234));
    // One fault per kind of operation; afterwards reads give all ones of their width and writes
    // return false, indexed access included.
    for (sim::Op op : {sim::Op::PortRead, sim::Op::PortWrite, sim::Op::PciRead, sim::Op::PciWrite}) {
        sim::Fault fault;
        fault.op = op;
        machine->AddFault(fault);
    }
    EXPECT_EQ(rw->ReadPortByte(0x80), 0xFF);
    EXPECT_EQ(rw->ReadPortWord(0x80), 0xFFFF);
    EXPECT_EQ(rw->ReadPortDword(0x80), 0xFFFFFFFFu);
    EXPECT_FALSE(rw->WritePortByte(0x80, 1));
    EXPECT_EQ(rw->ReadPciByte(0, 0, 0, 0), 0xFF);
    EXPECT_EQ(rw->ReadPciDword(0, 0, 0, 0), 0xFFFFFFFFu);
    EXPECT_FALSE(rw->WritePciDword(0, 0, 0, 0x40, 1));
    EXPECT_EQ(rw->ReadIndexedWord(0x2E, 0x2F, 0), 0xFFFF);
    EXPECT_FALSE(rw->WriteIndexedWord(0x2E, 0x2F, 0, 1));
}

TEST_F(ReadwriteTest, ByteWriteKeepsTheRestOfTheRecordValue) {
    TReadWrite* rw = Rw();
    rw->WritePortDword(0x80, 0x11223344);
    rw->WritePortByte(0x80, 0xAA);
    // A byte write changes only the low byte of the kept record value: 0x11223344 followed by 0xAA
    // leaves 0x112233AA.
    EXPECT_EQ(rw->GetPortRequest().Value, 0x112233AAu);
    rw->WritePciDword(0, 0, 0, 0x40, 0x55667788);
    rw->WritePciWord(0, 0, 0, 0x40, 0xBBCC);
    // Likewise a word write keeps the upper half: 0x55667788 then 0xBBCC leaves 0x5566BBCC.
    EXPECT_EQ(rw->GetPciRequest().Value, 0x5566BBCCu);
}

TEST_F(ReadwriteTest, Cf8Addresses) {
    u32 address = 0;
    u16 port = 0;
    // Device 31 << 11 gives 0xF800 and function 3 << 8 gives 0x300, and the register's low byte
    // 0x4C is used with its last two bits cleared. Register bits 8-11 (0x1) land in bits 24-27,
    // giving 0x8100FB4C, and the port is 0xCFC + (0x14E & 3) = 0xCFE.
    Rw()->GetCf8Address(0, 31, 3, 0x14E, &address, &port);
    EXPECT_EQ(address, 0x8100FB4Cu);
    EXPECT_EQ(port, 0xCFE);
    // Bus 2 << 16, device 1 << 11 and register byte 0x04 give 0x80020804. Register bits 8-11 of
    // 0x1004 are 0 and bits above 11 are dropped, so nothing reaches bits 24-27.
    Rw()->GetCf8Address(2, 1, 0, 0x1004, &address, &port);
    EXPECT_EQ(address, 0x80020804u);
    EXPECT_EQ(port, 0xCFC);
}

TEST_F(ReadwriteTest, IndexDataOrder) {
    TReadWrite* rw = Rw();
    machine->ClearTrace();
    rw->ReadIndexedWord(0x2E, 0x2F, 0xFF);
    rw->WriteIndexedWord(0x2E, 0x2F, 0xFF, 0x1234);
    rw->ReadIndexedDword(0x2E, 0x2F, 0x20);
    std::vector<std::string> seen;
    for (const auto& e : machine->Trace()) {
        char line[32];
        if (e.op == sim::Op::PortWrite) {
            std::snprintf(line, sizeof line, "out %X=%X", unsigned(e.address), unsigned(e.value));
        } else {
            std::snprintf(line, sizeof line, "in %X", unsigned(e.address));
        }
        seen.push_back(line);
    }
    // A word at index 0xFF uses index 0xFF + 1, which wraps to 0, for its high byte. A read takes
    // the high byte first and a write sends the low byte first. A dword reads its four indexes
    // from high (0x23) down to low (0x20).
    std::vector<std::string> expected = {
        "out 2E=0",  "in 2F",     "out 2E=FF", "in 2F",                              // word read
        "out 2E=FF", "out 2F=34", "out 2E=0",  "out 2F=12",                          // word write
        "out 2E=23", "in 2F", "out 2E=22", "in 2F", "out 2E=21", "in 2F", "out 2E=20", "in 2F",
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(ReadwriteTest, Windows9xGoesToThePortsDirectly) {
    SetVersion([](os::VersionConfig& v) {
        v.Version.PlatformId = os::VER_PLATFORM_WIN32_WINDOWS;
        v.Version.MajorVersion = 4;
        v.Version.MinorVersion = 10;
        v.NativeArchitecture = v.ProcessArchitecture = os::PROCESSOR_ARCHITECTURE_INTEL;
    });
    os::SetProviderMissingForTesting(true);  // proof that no envelope is made
    TReadWrite* rw = Rw();
    ASSERT_EQ(rw->GetOsCode(), 16);
    machine->ClearTrace();
    EXPECT_TRUE(rw->WritePortByte(0x80, 0x66));
    EXPECT_EQ(rw->ReadPortByte(0x80), 0x66);
    // On this family PCI goes through 0xCF8/0xCFC directly: 00:1f.3 register 2 writes 0x8000FB00
    // and reads the word at 0xCFE.
    EXPECT_EQ(rw->ReadPciWord(0, 0x1F, 3, 2), 0x1573);
    auto writes = TraceOf(sim::Op::PortWrite);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].address, 0xCF8u);
    EXPECT_EQ(writes[1].value, 0x8000FB00u);
    EXPECT_EQ(TraceOf(sim::Op::PortRead).back().address, 0xCFEu);
    // Memory, top of memory and BIOS info are not served on this family.
    EXPECT_EQ(rw->ReadMemoryDword(0x20000), 0xFFFFFFFFu);
    EXPECT_EQ(rw->GetTopOfMemBelow4GB(), 0u);
    u8 info[64];
    EXPECT_FALSE(rw->GetBiosInfo(info, 64));
    // SetNOCHKMB reports success, yet no board check reaches the machine.
    EXPECT_TRUE(rw->SetNOCHKMB());
    EXPECT_EQ(machine->BoardCheckCount(), 0u);
    os::SetProviderMissingForTesting(false);
    // Recreated with the cipher provider back, so that the MSR read below can use the envelope.
    TReadWrite::Release();
    EXPECT_EQ(TReadWrite::Instance()->ReadMsrLocal(0x10), 0x1000u);  // MSRs still go to the driver
}

TEST_F(ReadwriteTest, UnknownFamilyFailsEveryHardwareOperation) {
    SetVersion([](os::VersionConfig& v) { v.Version.MajorVersion = 7; });
    TReadWrite* rw = Rw();
    // An unknown family: every hardware call fails before reaching the machine, and no message box
    // appears.
    ASSERT_LT(rw->GetOsCode(), 16);
    machine->ClearTrace();
    EXPECT_EQ(rw->ReadPortByte(0x80), 0xFF);
    EXPECT_FALSE(rw->WritePortByte(0x80, 1));
    EXPECT_EQ(rw->ReadPciDword(0, 0, 0, 0), 0xFFFFFFFFu);
    EXPECT_FALSE(rw->WritePciByte(0, 0, 0, 0x40, 1));
    EXPECT_EQ(rw->ReadMemoryByte(0x20000), 0xFF);
    EXPECT_EQ(rw->GetTopOfMemBelow4GB(), 0u);
    EXPECT_FALSE(rw->SetNOCHKMB());
    EXPECT_EQ(rw->ReadMsrLocal(0x10), 0u);
    EXPECT_TRUE(machine->Trace().empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(ReadwriteTest, RecordsAreGuardedAcrossThreads) {
    TReadWrite* rw = Rw();
    std::atomic<int> wrong{0};
    // Each thread reads its own function 300 times; a wrong value would show one thread's request
    // record mixed with the other's.
    auto reader = [&](u8 function, u32 expected) {
        for (int i = 0; i < 300; ++i) {
            if (rw->ReadPciDword(0, 0, function, 0) != expected) ++wrong;
        }
    };
    std::thread a(reader, 0, 0x56781234u), b(reader, 2, 0x157310B9u);
    a.join();
    b.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST_F(ReadwriteTest, TwoProcessesSeeTheSameMachine) {
    ASSERT_TRUE(Rw()->WritePortByte(0x80, 0x5A));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // A process of its own: its own objects, its own view of the machine.
        TReadWrite::Release();
        iodriver::ResetSharedMachineForTesting();
        TReadWrite* rw = TReadWrite::Instance();
        // The child leaves through _exit with its result, so no gtest or static teardown runs in
        // it.
        bool ok = rw->ReadPortByte(0x80) == 0x5A && rw->WriteMemoryDword(0xC0FFEE, 0x200);
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The child's write shows in the parent, so both processes reached one machine.
    EXPECT_EQ(Rw()->ReadMemoryDword(0x200), 0xC0FFEEu);
}

TEST_F(ReadwriteTest, KeyTextComesFromTheDriverSettings) {
    std::string custom = "0123456789abcdefghijklmnopqrstuv";
    os::SetUpSystemFolders();
    std::string conf = "# our key\nKeyText=" + custom + "\n";
    // A 32-character KeyText line in the driver settings file replaces the default key text.
    ASSERT_TRUE(os::WriteWholeFile(KvrConfigPath(), conf.data(), conf.size()));
    EXPECT_EQ(KvrKeyText(), custom);
    // Reads still work with the custom key, so the sending side and the driver agree on it.
    EXPECT_EQ(Rw()->ReadPortByte(0x80), 0x12);  // both sides use it
    conf = "KeyText=short\n";
    os::WriteWholeFile(KvrConfigPath(), conf.data(), conf.size());
    // A 5-character KeyText is not taken, and the default key text comes back.
    EXPECT_EQ(KvrKeyText(), KvrDefaultKeyText);
}

TEST_F(ReadwriteTest, IoObjectHoldsTheSingletons) {
    // TIoObject takes its ReadWrite and DebugConsole pointers from the same singletons that
    // Instance returns.
    TIoObject object;
    EXPECT_EQ(object.ReadWrite, TReadWrite::Instance());
    EXPECT_EQ(object.DebugConsole, TDebugConsole::Instance(true));
}

}  // namespace
