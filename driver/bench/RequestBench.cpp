// The request road: one enveloped port read through TReadWrite, the driver
// and the machine, beside the same read made directly on the machine, and
// the steps the enveloped read spends its time on.
#include <benchmark/benchmark.h>

#include <memory>

#include "driver/Readwrite.h"
#include "iodriver/Driverconfig.h"
#include "iodriver/Kvrdrv.h"
#include "os/Crypto.h"
#include "os/DeviceIo.h"
#include "os/Files.h"
#include "os/testing/ScopedSysroot.h"
#include "sim/Machine.h"
#include "sim/Profile.h"

namespace {

const char* kBoard = R"(
[board]
name Bench Board
[processor]
groups 4
[ports]
byte 0x80 0x12
)";

struct World {
    os::testing::ScopedSysroot sysroot;
    std::unique_ptr<sim::Machine> machine;
    TReadWrite* rw = nullptr;

    World() {
        sim::Profile profile;
        std::string error;
        sim::Profile::Parse(kBoard, "bench", profile, error);
        machine = sim::Machine::Create(profile, &error);
        rw = TReadWrite::Instance();
    }
    ~World() { TReadWrite::Release(); }
};

World& TheWorld() {
    static World world;
    return world;
}

void EnvelopedPortRead(benchmark::State& state) {
    TReadWrite* rw = TheWorld().rw;
    for (auto _ : state) benchmark::DoNotOptimize(rw->ReadPortByte(0x80));
    if (rw->ReadPortByte(0x80) != 0x12) state.SkipWithError("the read did not reach the machine");
}
BENCHMARK(EnvelopedPortRead);

void DirectMachinePortRead(benchmark::State& state) {
    sim::Machine& m = *TheWorld().machine;
    u32 value = 0;
    for (auto _ : state) {
        m.PortRead(0x80, 1, value);
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(DirectMachinePortRead);

// The parts of one envelope: random draws, the encryption on the program's
// side and the decryption on the driver's.
void EnvelopeRandomDraws(benchmark::State& state) {
    u8 keyPart[16], filler[EnvelopeFillerLength], iv[16];
    for (auto _ : state) {
        os::GenerateRandom(keyPart, 16);
        os::GenerateRandom(filler, sizeof filler);
        os::GenerateRandom(iv, 16);
        benchmark::DoNotOptimize(filler);
    }
}
BENCHMARK(EnvelopeRandomDraws);

void EnvelopeEncrypt(benchmark::State& state) {
    auto aes = os::OpenAesProvider();
    u8 key[32] = {1}, iv[16] = {2}, plain[40] = {3}, cipher[48];
    u32 length = 0;
    for (auto _ : state) {
        aes->Encrypt(key, 32, iv, 16, plain, 40, cipher, 48, &length);
        benchmark::DoNotOptimize(cipher);
    }
}
BENCHMARK(EnvelopeEncrypt);

void EnvelopeDecrypt(benchmark::State& state) {
    auto aes = os::OpenAesProvider();
    u8 key[32] = {1}, iv[16] = {2}, plain[48] = {3}, cipher[48];
    u32 length = 0;
    aes->Encrypt(key, 32, iv, 16, plain, 40, cipher, 48, &length);
    for (auto _ : state) {
        aes->Decrypt(key, 32, iv, 16, cipher, 48, plain, 48, &length);
        benchmark::DoNotOptimize(plain);
    }
}
BENCHMARK(EnvelopeDecrypt);

// The driver's side alone: the device's checks, decryption and the machine.
void DeviceControlOnly(benchmark::State& state) {
    TheWorld();
    // An envelope made once and sent again and again.
    struct Capture : os::DeviceObject {
        std::vector<u8> envelope;
        bool Control(u32, const void* in, u32 inSize, void*, u32, u32*) override {
            envelope.assign(static_cast<const u8*>(in), static_cast<const u8*>(in) + inSize);
            return false;
        }
    };
    auto capture = std::make_shared<Capture>();
    os::Handle handle = os::InsertObject(capture);
    RwPortRequest record{0x80, 0};
    u32 returned = 0;
    TheWorld().rw->SendDriverRequest(handle, IOCTL_RW_READ_PORT_BYTE, &record, 8, &record, 8, &returned, nullptr);
    os::CloseHandle(handle);
    os::Handle device = os::CreateFile("\\\\.\\KvrDrv202", os::GENERIC_READ | os::GENERIC_WRITE, 3, os::OPEN_EXISTING, 0);
    for (auto _ : state) {
        os::DeviceIoControl(device, IOCTL_RW_SECURE_REQUEST, capture->envelope.data(), 104, &record, 8, &returned);
        benchmark::DoNotOptimize(record);
    }
    os::CloseHandle(device);
}
BENCHMARK(DeviceControlOnly);

}  // namespace

BENCHMARK_MAIN();
