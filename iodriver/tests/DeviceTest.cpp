/*
 * Tests the device object that takes control requests, against a simulated machine built from a
 * board description. MakeEnvelope encrypts a DriverRequest with a key derived from key text and a
 * key part, then writes the IV, the key part, the cipher tail and the two lengths at fixed
 * envelope offsets. Spoil lets one field be damaged at a time. The fixture builds a fresh machine
 * and device for each test, and Send and Request wrap Control with the secure-request code. The
 * tests cover refusals, each request code's effect on the machine, and the pinned codes and record
 * sizes.
 */
#include "iodriver/Device.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

#include "iodriver/Driverconfig.h"
#include "iodriver/Kvrdrv.h"
#include "os/Error.h"
#include "os/testing/ScopedSysroot.h"
#include "sim/Machine.h"
#include "sim/testing/MachineFixture.h"

namespace {

// Board read by MakeMachine; EachCodeOnTheMachine reads its values back, e.g. the bytes 11 22 33
// 44 at 0x100 come back little-endian as 0x44332211, and PCI id 0x8086 0x7A52 as the dword
// 0x7A528086.
const char* kBoard = R"(
[board]
name Device Test Board
[processor]
groups 2
[memory]
top-of-memory 0x0E000000
ram 0x0 0x10000
bytes 0x100 11 22 33 44
[pci 00:1f.4]
id 0x8086 0x7A52
class 0x0C0500
[msr]
msr 0x10 0x1000 step 0x100
[ports]
byte 0x80 0x12
[bios-info]
bytes 24 42 52 4B 49 4E 46 4F 01 00 00 00 00 00 00 00
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
checksum 63
)";

// The device and every envelope use this text unless a Spoil replaces it; the same text with the
// same key part derives the same key.
const std::string kKey = KvrDefaultKeyText;

// Envelope fields a test may spoil.
struct Spoil {
    // The defaults give a well-formed envelope, so a test that changes one field isolates one
    // refusal.
    u32 ivLength = EnvelopeIvLength;
    u32 cipherLength = EnvelopeCipherLength;
    u32 plainLength = DriverRequestSize;  // bytes encrypted
    std::string keyText = kKey;           // the sender's key text
    bool breakPadding = false;
};

// Builds a whole envelope of EnvelopeSize bytes; the lengths written are the ones from Spoil, not
// the ones the encryption produced, so a test can lie about them. `size` bytes of `record` go into
// Payload, so `size` must fit there.
std::vector<u8> MakeEnvelope(u32 code, const void* record, u32 size, const Spoil& s = {}) {
    // Filled with 0x5C rather than zero, so bytes the envelope never sets are not zero.
    std::vector<u8> e(EnvelopeSize, 0x5C);
    u8 keyPart[16], iv[16], key[32];
    for (int i = 0; i < 16; ++i) keyPart[i] = static_cast<u8>(0x30 + i), iv[i] = static_cast<u8>(0x60 + i);
    // A different key text derives a different key, so the device cannot decrypt with its own key.
    KvrBuildKey(s.keyText.data(), keyPart, key);
    DriverRequest plain{};
    plain.RequestCode = code;
    std::memcpy(plain.Payload, record, size);
    u8 cipher[64];
    u32 length = 0;
    // Encrypts plainLength bytes of the request into the 64-byte buffer; `length` receives the
    // cipher size used below.
    os::OpenAesProvider()->Encrypt(key, 32, iv, 16, reinterpret_cast<u8*>(&plain), s.plainLength, cipher,
                                   sizeof cipher, &length);
    // Flipping the last cipher byte spoils the padding that decryption checks.
    if (s.breakPadding) cipher[length - 1] ^= 0x5A;
    std::memcpy(e.data() + EnvelopeIvLengthAt, &s.ivLength, 4);
    std::memcpy(e.data() + EnvelopeIvAt, iv, 16);
    std::memcpy(e.data() + EnvelopeKeyPartAt, keyPart, 16);
    // The last 48 cipher bytes end at EnvelopeCipherEnd; e.g. with length 48 the copy starts at
    // cipher offset 0.
    std::memcpy(e.data() + EnvelopeCipherEnd - 48, cipher + (length > 48 ? length - 48 : 0), 48);
    std::memcpy(e.data() + EnvelopeCipherLengthAt, &s.cipherLength, 4);
    return e;
}

// Each test gets a new machine and device, so injected faults and written ports, memory or MSRs do
// not carry into the next test.
class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override {
        machine = sim::testing::MakeMachine(kBoard, "device");
        ASSERT_TRUE(machine);
        // The device is bound to this machine and uses kKey to decrypt envelopes.
        device = std::make_unique<iodriver::KvrDevice>(machine, kKey);
    }

    // Sends an envelope; returns the result and leaves the reply in `out`.
    bool Send(const std::vector<u8>& envelope, void* out, u32 outSize) {
        // The byte count Control reports is dropped; only the bool result and the reply matter
        // here.
        u32 returned = 0;
        return device->Control(IOCTL_RW_SECURE_REQUEST, envelope.data(), static_cast<u32>(envelope.size()),
                               out, outSize, &returned);
    }
    // The record is both the payload and the reply buffer, so a successful request overwrites
    // `record` in place with the device's answer.
    template <class R>
    bool Request(u32 code, R& record) {
        return Send(MakeEnvelope(code, &record, sizeof record), &record, sizeof record);
    }

    // Declared first, so it is destroyed last, after the device and machine that may use it.
    os::testing::ScopedSysroot sysroot;
    std::shared_ptr<sim::Machine> machine;
    std::unique_ptr<iodriver::KvrDevice> device;
};

// Each row breaks a request in one way; every row must fail, set its own last error and leave the
// reply buffer untouched.
TEST_F(DeviceTest, RefusalTable) {
    RwPortRequest port{0x80, 0};
    struct Row {
        const char* name;
        std::function<bool(u8* out, u32 outSize)> send;
        u32 error;
    } rows[] = {
        {"short input", [&](u8* out, u32 n) {
             auto e = MakeEnvelope(IOCTL_RW_READ_PORT_BYTE, &port, 8);
             // One byte short of EnvelopeSize.
             e.pop_back();
             return Send(e, out, n);
         }, os::ERROR_INVALID_PARAMETER},
        {"iv length 15", [&](u8* out, u32 n) {
             Spoil s;
             s.ivLength = 15;
             return Send(MakeEnvelope(IOCTL_RW_READ_PORT_BYTE, &port, 8, s), out, n);
         }, os::ERROR_INVALID_PARAMETER},
        {"cipher length 32", [&](u8* out, u32 n) {
             Spoil s;
             s.cipherLength = 32;
             return Send(MakeEnvelope(IOCTL_RW_READ_PORT_BYTE, &port, 8, s), out, n);
         }, os::ERROR_INVALID_PARAMETER},
        {"other key text", [&](u8* out, u32 n) {
             Spoil s;
             s.keyText = "Xorvik/KvrDrv202:envelope-key-01";
             return Send(MakeEnvelope(IOCTL_RW_READ_PORT_BYTE, &port, 8, s), out, n);
         }, os::ERROR_ACCESS_DENIED},
        {"bad padding", [&](u8* out, u32 n) {
             Spoil s;
             s.breakPadding = true;
             return Send(MakeEnvelope(IOCTL_RW_READ_PORT_BYTE, &port, 8, s), out, n);
         }, os::ERROR_ACCESS_DENIED},
        {"plaintext of 33 bytes", [&](u8* out, u32 n) {
             Spoil s;
             // 33 bytes still encrypt and pad, but the decrypted length is not DriverRequestSize,
             // which gives invalid data rather than access denied.
             s.plainLength = 33;
             return Send(MakeEnvelope(IOCTL_RW_READ_PORT_BYTE, &port, 8, s), out, n);
         }, os::ERROR_INVALID_DATA},
        {"unknown inner code", [&](u8* out, u32 n) {
             return Send(MakeEnvelope(KvrControlCode(0xA06), &port, 8), out, n);
         }, os::ERROR_INVALID_FUNCTION},
        {"enveloped plain request", [&](u8* out, u32 n) {
             // This code is accepted only bare (see the board check below), so inside an envelope
             // it is refused.
             return Send(MakeEnvelope(IOCTL_RW_SET_NOCHKMB, &port, 8), out, n);
         }, os::ERROR_INVALID_FUNCTION},
        {"nested envelope", [&](u8* out, u32 n) {
             return Send(MakeEnvelope(IOCTL_RW_SECURE_REQUEST, &port, 8), out, n);
         }, os::ERROR_INVALID_FUNCTION},
        {"output too small", [&](u8* out, u32 n) {
             // An outSize of 7 is smaller than the 8-byte port record.
             return Send(MakeEnvelope(IOCTL_RW_READ_PORT_BYTE, &port, 8), out, 7);
         }, os::ERROR_INSUFFICIENT_BUFFER},
        {"bare inner code", [&](u8* out, u32 n) {
             u32 returned = 0;
             // A port read sent without an envelope is refused; these codes work only inside one.
             return device->Control(IOCTL_RW_READ_PORT_BYTE, &port, 8, out, n, &returned);
         }, os::ERROR_INVALID_FUNCTION},
        {"port above 0xFFFF", [&](u8* out, u32 n) {
             // 0x10080 does not fit in 16 bits.
             RwPortRequest wide{0x10080, 0};
             return Send(MakeEnvelope(IOCTL_RW_READ_PORT_BYTE, &wide, 8), out, n);
         }, os::ERROR_INVALID_PARAMETER},
        {"memory without buffer", [&](u8* out, u32 n) {
             RwMemoryRequest m{0x100, 4, 0, 0};
             return Send(MakeEnvelope(IOCTL_RW_READ_MEMORY, &m, sizeof m), out, n);
         }, os::ERROR_INVALID_PARAMETER},
        {"memory width 3", [&](u8* out, u32 n) {
             u32 data = 0;
             RwMemoryRequest m{0x100, 4, 3, reinterpret_cast<uintptr_t>(&data)};
             return Send(MakeEnvelope(IOCTL_RW_READ_MEMORY, &m, sizeof m), out, n);
         }, os::ERROR_INVALID_PARAMETER},
        {"memory length not of the width", [&](u8* out, u32 n) {
             u32 data = 0;
             RwMemoryRequest m{0x100, 3, 2, reinterpret_cast<uintptr_t>(&data)};
             return Send(MakeEnvelope(IOCTL_RW_READ_MEMORY, &m, sizeof m), out, n);
         }, os::ERROR_INVALID_PARAMETER},
        {"board check of 4 bytes", [&](u8* out, u32 n) {
             u32 returned = 0, vendor = 0xC0DE;
             // The bare board check needs an 8-byte record; 4 bytes are refused.
             return device->Control(IOCTL_RW_SET_NOCHKMB, &vendor, 4, out, n, &returned);
         }, os::ERROR_INVALID_PARAMETER},
        {"machine refuses", [&](u8* out, u32 n) {
             // Makes the next port read fail on the machine, which surfaces as a general failure.
             sim::Fault f;
             f.op = sim::Op::PortRead;
             f.count = 1;
             machine->AddFault(f);
             return Send(MakeEnvelope(IOCTL_RW_READ_PORT_BYTE, &port, 8), out, n);
         }, os::ERROR_GEN_FAILURE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        u8 out[32];
        // The 0xA5 pattern shows whether a failed request wrote anything into the reply.
        std::memset(out, 0xA5, sizeof out);
        // Cleared first, so an error left by an earlier row cannot satisfy this row's check.
        os::SetLastError(0);
        EXPECT_FALSE(row.send(out, sizeof out));
        EXPECT_EQ(os::GetLastError(), row.error);
        for (u8 byte : out) ASSERT_EQ(byte, 0xA5);
    }
}

TEST_F(DeviceTest, EachCodeOnTheMachine) {
    // The upper bytes of 0xFFFFFF00 must be gone after the read, so the whole Value is replaced by
    // the byte 0x12.
    RwPortRequest port{0x80, 0xFFFFFF00};
    ASSERT_TRUE(Request(IOCTL_RW_READ_PORT_BYTE, port));
    EXPECT_EQ(port.Value, 0x12u);
    port.Value = 0xAABBCC77;
    // Only the low byte 0x77 reaches the port, while the record comes back unchanged.
    ASSERT_TRUE(Request(IOCTL_RW_WRITE_PORT_BYTE, port));
    EXPECT_EQ(port.Value, 0xAABBCC77u);  // echoed as sent
    u32 latch = 0;
    machine->PortRead(0x80, 1, latch);
    EXPECT_EQ(latch, 0x77u);

    // Bus 0, device 0x1F, function 4, offset 0, matching the board's pci 00:1f.4.
    RwPciRequest pci{0, 0x1F, 4, 0, 0, 0, 0};
    ASSERT_TRUE(Request(IOCTL_RW_READ_PCI_DWORD, pci));
    EXPECT_EQ(pci.Value, 0x7A528086u);
    pci.Offset = 2;
    ASSERT_TRUE(Request(IOCTL_RW_READ_PCI_WORD, pci));
    EXPECT_EQ(pci.Value, 0x7A52u);
    // Device 32 is outside the 0 to 31 range of a PCI device number.
    RwPciRequest bad{0, 32, 0, 0, 0, 0, 0};
    EXPECT_FALSE(Request(IOCTL_RW_READ_PCI_BYTE, bad));

    u32 data = 0;
    RwMemoryRequest mem{0x100, 4, 2, reinterpret_cast<uintptr_t>(&data)};
    ASSERT_TRUE(Request(IOCTL_RW_READ_MEMORY, mem));
    EXPECT_EQ(data, 0x44332211u);
    data = 0xCAFE;
    // The write takes its data from the same buffer the read filled, now 0xCAFE.
    ASSERT_TRUE(Request(IOCTL_RW_WRITE_MEMORY, mem));
    u32 back = 0;
    machine->PeekMemory(0x100, &back, 4);
    EXPECT_EQ(back, 0xCAFEu);
    ASSERT_TRUE(Request(IOCTL_RW_SET_MEMORY_BLOCK, mem));

    RwTopOfMemoryRequest top{};
    ASSERT_TRUE(Request(IOCTL_RW_GET_TOP_OF_MEMORY, top));
    EXPECT_EQ(top.TopOfMemory, 0x0E000000u);

    CpuRegs regs{0, 0, 0x10, 0};
    ASSERT_TRUE(Request(IOCTL_RW_READ_MSR, regs));
    EXPECT_EQ(regs.Eax, 0x1000u);
    // The MSR gets Edx in its high half and Eax in its low half: 7 and 5 give 0x700000005.
    regs = {5, 0, 0x10, 7};
    ASSERT_TRUE(Request(IOCTL_RW_WRITE_MSR, regs));
    u64 msr = 0;
    machine->MsrRead(0, 0x10, msr);
    EXPECT_EQ(msr, 0x700000005ull);

    u8 info[64] = {};
    RwMemoryRequest bios{0, 8, 0, reinterpret_cast<uintptr_t>(info)};
    ASSERT_TRUE(Request(IOCTL_RW_GET_BIOS_INFO, bios));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(info), 8), "$BRKINFO");
    bios.Length = 65;
    // A length of 65 is refused.
    EXPECT_FALSE(Request(IOCTL_RW_GET_BIOS_INFO, bios));

    RwBoardCheckRequest check{0xC0DE, 0};
    u32 returned = 0;
    // Board check sent bare: the 8-byte record in and out, and the vendor is stored on the
    // machine.
    ASSERT_TRUE(device->Control(IOCTL_RW_SET_NOCHKMB, &check, 8, &check, 8, &returned));
    EXPECT_EQ(returned, 8u);
    EXPECT_EQ(machine->BoardCheckVendor(), 0xC0DEu);
}

// Pins the control codes and record sizes; the two codes with size 0 carry no record through the
// envelope.
TEST(KvrdrvTest, CodesAndRecordSizes) {
    EXPECT_EQ(IOCTL_RW_GET_TOP_OF_MEMORY, 0x22E87Cu);
    EXPECT_EQ(IOCTL_RW_READ_MSR, 0x22E88Cu);
    EXPECT_EQ(IOCTL_RW_SET_MEMORY_BLOCK, 0x22E8C8u);
    EXPECT_EQ(KvrRecordSize(IOCTL_RW_READ_PCI_WORD), 12u);
    EXPECT_EQ(KvrRecordSize(IOCTL_RW_GET_TOP_OF_MEMORY), 32u);
    EXPECT_EQ(KvrRecordSize(IOCTL_RW_SET_NOCHKMB), 0u);
    EXPECT_EQ(KvrRecordSize(IOCTL_RW_SECURE_REQUEST), 0u);
    EXPECT_EQ(std::string(KvrDefaultKeyText).size(), DriverKeyTextLength);
}

}  // namespace
