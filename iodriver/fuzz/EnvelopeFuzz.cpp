// The driver's request check and dispatch under hostile input. Most inputs
// become well-formed envelopes sealed with the real key text, so that the
// fuzzer reaches past the decryption into the inner requests on a small
// simulated machine: the inner code, the record bytes and the output size
// come from the input, and now and then a length field, the padding, the key
// or the envelope's size is spoiled. The other inputs go to the device as
// they are.
//
// Checked on every request: a refused request leaves the output buffer
// untouched and returns no bytes; an accepted one returns exactly its
// record, within the output buffer.
//
// The driver copies memory data to and from the buffer address in the
// record, as a kernel driver does with the caller's pointer; the fuzzer
// therefore points every buffer address at a buffer of its own and keeps the
// length within it.
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "iodriver/Device.h"
#include "iodriver/Driverconfig.h"
#include "iodriver/Kvrdrv.h"
#include "os/Crypto.h"
#include "os/testing/ScopedSysroot.h"
#include "sim/Machine.h"
#include "sim/Profile.h"

namespace {

const char* kBoard = R"(
[board]
name Envelope Fuzz Board
subsystem-vendor 0xC0DE
[processor]
groups 2 2
[memory]
top-of-memory 0x0F000000
ram  0x00000 0x20000
rom  0x20000 0x01000
fail 0x30000 0x01000
ram  0x40000 0x01000 locked
[pci 00:00.0]
id 0x1234 0x5678
class 0x060000 0x01
header 0x80
[pci 00:1f.3]
id 0x10B9 0x1573
class 0x0C0511
[pci 01:00.0]
express
id 0x1E0F 0x00F1
class 0x010802
[msr]
msr 0x10 0x1000 step 0x100
msr 0xFE 0x508 ro
[ports]
byte 0x80 0x12
[bios-info]
bytes 24 42 52 4B 49 4E 46 4F 01 00 00 00 00 00 00 00
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00
checksum 63
)";

// Every request code the device knows, and a few it does not.
const u32 kCodes[] = {
    IOCTL_RW_READ_PORT_BYTE,  IOCTL_RW_WRITE_PORT_BYTE,  IOCTL_RW_READ_PORT_WORD,
    IOCTL_RW_WRITE_PORT_WORD, IOCTL_RW_READ_PORT_DWORD,  IOCTL_RW_WRITE_PORT_DWORD,
    IOCTL_RW_READ_PCI_BYTE,   IOCTL_RW_WRITE_PCI_BYTE,   IOCTL_RW_READ_PCI_WORD,
    IOCTL_RW_WRITE_PCI_WORD,  IOCTL_RW_READ_PCI_DWORD,   IOCTL_RW_WRITE_PCI_DWORD,
    IOCTL_RW_READ_MEMORY,     IOCTL_RW_WRITE_MEMORY,     IOCTL_RW_GET_TOP_OF_MEMORY,
    IOCTL_RW_READ_MSR,        IOCTL_RW_WRITE_MSR,        IOCTL_RW_GET_BIOS_INFO,
    IOCTL_RW_SET_MEMORY_BLOCK, IOCTL_RW_SECURE_REQUEST,  IOCTL_RW_SET_NOCHKMB,
    KvrControlCode(0xA06),
};

// The buffer every memory record points at.
constexpr u32 kBufferSize = 0x2000;
constexpr u8 kCanary = 0xA5;

struct Fixture {
    os::testing::ScopedSysroot sysroot;
    std::string keyText;
    std::unique_ptr<iodriver::KvrDevice> device;
    std::unique_ptr<os::AesProvider> aes;
    std::vector<u8> buffer = std::vector<u8>(kBufferSize);
};
Fixture* fixture = nullptr;

// Takes bytes from the front of the input; zeros once it runs out.
class Input {
public:
    Input(const u8* data, size_t size) : data_(data), size_(size) {}
    u8 Byte() { return at_ < size_ ? data_[at_++] : 0; }
    u32 U32() {
        u32 v = 0;
        for (int i = 0; i < 4; ++i) v |= u32(Byte()) << (8 * i);
        return v;
    }
    void Bytes(void* out, size_t n) {
        for (size_t i = 0; i < n; ++i) static_cast<u8*>(out)[i] = Byte();
    }
    const u8* Rest() const { return data_ + at_; }
    size_t Left() const { return size_ - at_; }

private:
    const u8* data_;
    size_t size_;
    size_t at_ = 0;
};

void PutU32(u8* p, u32 v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (8 * i));
}

// Points a memory record at the fixture's buffer, with a length it holds.
void AimAtBuffer(u32 code, u8* payload) {
    if (code != IOCTL_RW_READ_MEMORY && code != IOCTL_RW_WRITE_MEMORY && code != IOCTL_RW_GET_BIOS_INFO &&
        code != IOCTL_RW_SET_MEMORY_BLOCK) {
        return;
    }
    RwMemoryRequest r;
    std::memcpy(&r, payload, sizeof r);
    r.Length %= kBufferSize + 1;
    r.BufferAddress = reinterpret_cast<uintptr_t>(fixture->buffer.data());
    std::memcpy(payload, &r, sizeof r);
}

// The envelope bytes a spoiler may change without touching what decrypts:
// the filler and the key part (a changed key part makes another key).
const u8 kLooseBytes[] = {0,  1,  22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34,  35,
                          36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 102, 103};

// Sends one request and checks what the device did with the output buffer:
// untouched on a refusal; on success `expected` bytes (any count when
// `expected` is 0 and `anyCount` is set), all within the buffer.
void Send(u32 code, const u8* in, u32 inSize, u32 outSize, u32 expected, bool anyCount) {
    std::vector<u8> out(outSize + 16, kCanary);
    u32 returned = 0xDEADBEEF;
    bool ok = fixture->device->Control(code, in, inSize, outSize ? out.data() : nullptr, outSize, &returned);
    if (!ok) {
        for (u8 byte : out) {
            if (byte != kCanary) std::abort();  // a refused request wrote its output
        }
        return;
    }
    if (returned > outSize || (expected == 0 && !anyCount) || (expected != 0 && returned != expected)) {
        std::abort();  // a wrong reply size
    }
    for (size_t i = outSize; i < out.size(); ++i) {
        if (out[i] != kCanary) std::abort();  // written past the output buffer
    }
}

// A sealed envelope from the input, now and then spoiled.
void SendEnvelope(Input& in) {
    u8 choice = in.Byte();
    u32 innerCode = (choice & 0x80) ? in.U32() : kCodes[choice % std::size(kCodes)];
    u8 spoil = in.Byte();
    bool spoiled = (spoil & 0xE0) == 0;  // one envelope in eight

    u8 keyPart[EnvelopeKeyPartLength], iv[EnvelopeIvLength], key[32];
    in.Bytes(keyPart, sizeof keyPart);
    in.Bytes(iv, sizeof iv);
    std::string keyText = fixture->keyText;
    // Another key text (characters 13 to 28 are not part of the key, so a
    // change there keeps the envelope valid).
    if (spoiled && spoil % 8 == 0) keyText[in.Byte() % DriverKeyTextLength] ^= 0x20;
    KvrBuildKey(keyText.data(), keyPart, key);

    DriverRequest plain{};
    plain.RequestCode = innerCode;
    plain.Reserved = in.U32();
    in.Bytes(plain.Payload, sizeof plain.Payload);
    AimAtBuffer(innerCode, plain.Payload);

    // The plaintext length: 40, or from 1 to 63 bytes when spoiled. The
    // envelope holds the last 48 bytes of the ciphertext (a shorter one ends
    // where the ciphertext field ends, after filler).
    u8 sealed[64] = {};
    std::memcpy(sealed, &plain, sizeof plain);
    u32 plainLength = spoiled && spoil % 8 == 1 ? 1 + in.Byte() % 63 : DriverRequestSize;
    u8 cipher[80];
    u32 cipherLength = 0;
    if (!os::NtSuccess(fixture->aes->Encrypt(key, sizeof key, iv, sizeof iv, sealed, plainLength, cipher,
                                             sizeof cipher, &cipherLength))) {
        std::abort();
    }
    u32 kept = cipherLength < EnvelopeCipherLength ? cipherLength : EnvelopeCipherLength;

    u8 envelope[EnvelopeSize + 8];
    std::memset(envelope, in.Byte(), sizeof envelope);  // the filler
    PutU32(envelope + EnvelopeIvLengthAt, EnvelopeIvLength);
    std::memcpy(envelope + EnvelopeIvAt, iv, sizeof iv);
    std::memcpy(envelope + EnvelopeKeyPartAt, keyPart, sizeof keyPart);
    std::memcpy(envelope + EnvelopeCipherEnd - kept, cipher + cipherLength - kept, kept);
    PutU32(envelope + EnvelopeCipherLengthAt, EnvelopeCipherLength);

    u32 envelopeSize = EnvelopeSize;
    if (spoiled) {
        switch (spoil % 8) {
        case 2: PutU32(envelope + EnvelopeIvLengthAt, in.U32()); break;
        case 3: PutU32(envelope + EnvelopeCipherLengthAt, in.U32()); break;
        case 4: envelope[EnvelopeCipherEnd - 1 - in.Byte() % 16] ^= static_cast<u8>(1 | in.Byte()); break;
        case 5: envelopeSize = in.Byte() % (sizeof envelope + 1); break;
        case 6: envelope[kLooseBytes[in.Byte() % std::size(kLooseBytes)]] ^= static_cast<u8>(1 | in.Byte()); break;
        default: break;
        }
    }

    // The output size: mostly the record's, else any size up to 64 bytes.
    u8 outChoice = in.Byte();
    u32 recordSize = KvrRecordSize(innerCode);
    u32 outSize = (outChoice & 0xC0) == 0 ? outChoice % 65u : recordSize;
    Send(IOCTL_RW_SECURE_REQUEST, envelope, envelopeSize, outSize, recordSize, false);
    std::memset(key, 0, sizeof key);
}

// The input's bytes as they are, under any code.
void SendRaw(Input& in) {
    u8 choice = in.Byte();
    u32 code = (choice & 0x80) ? in.U32() : kCodes[choice % std::size(kCodes)];
    u32 outSize = in.Byte() % 65u;
    std::vector<u8> raw(in.Rest(), in.Rest() + in.Left());
    u32 expected = code == IOCTL_RW_SET_NOCHKMB ? sizeof(RwBoardCheckRequest) : 0;
    Send(code, raw.empty() ? nullptr : raw.data(), static_cast<u32>(raw.size()), outSize, expected,
         code == IOCTL_RW_SECURE_REQUEST);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fixture = new Fixture();  // the sysroot goes with the fixture at exit
    std::atexit([] { delete fixture; });
    if (fixture->sysroot.Path().empty()) std::abort();
    sim::Profile profile;
    std::string error;
    if (!sim::Profile::Parse(kBoard, "envelope-fuzz", profile, error)) std::abort();
    std::shared_ptr<sim::Machine> machine = sim::Machine::Create(profile, &error);
    if (!machine) std::abort();
    fixture->keyText = KvrKeyText();
    fixture->aes = os::OpenAesProvider();
    if (!fixture->aes || fixture->keyText.size() != DriverKeyTextLength) std::abort();
    fixture->device = std::make_unique<iodriver::KvrDevice>(std::move(machine), fixture->keyText);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in(data, size);
    // Several requests per input, so that one request can set up the next.
    for (int request = 0; request < 4 && in.Left() > 0; ++request) {
        if (in.Byte() % 8 == 0) {
            SendRaw(in);
            break;  // it takes the rest of the input
        }
        SendEnvelope(in);
    }
    return 0;
}
