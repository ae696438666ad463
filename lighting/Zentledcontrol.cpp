#include "lighting/Zentledcontrol.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

#include "os/Clock.h"
#include "os/Files.h"
#include "os/Serial.h"
#include "os/SerialEnum.h"

namespace {

constexpr u32 kQueueSize = 80;
constexpr u32 kTimeoutMs = 300;
constexpr u32 kAnswerWaitMs = 100;  // the strip's time to answer a message
constexpr u32 kProbeAnswerSize = 4096;
constexpr u8 kProbeByte = 0xC0;
constexpr u8 kStripAnswer = 1;
constexpr u8 kMarker = 0x55;
constexpr int kMarqueeLeft = 3;
constexpr int kMarqueeRight = 4;

std::mutex instanceLock;
std::unique_ptr<TZentLEDControl> instance;

// The device path of a port whose caption makes it a candidate: it begins
// with "USB" and names a port "COM<digits>"; every digit is taken. Empty for
// any other caption.
AnsiString CandidatePortName(const std::string& caption) {
    if (caption.compare(0, 3, "USB") != 0) return "";
    for (size_t at = caption.find("COM"); at != std::string::npos; at = caption.find("COM", at + 1)) {
        const size_t digits = at + 3;
        size_t end = digits;
        while (end < caption.size() && caption[end] >= '0' && caption[end] <= '9') ++end;
        if (end > digits) return os::DevicePathPrefix + caption.substr(at, end - at);
    }
    return "";
}

}  // namespace

TZentLEDControl* TZentLEDControl::Instance() {
    std::lock_guard<std::mutex> guard(instanceLock);
    if (!instance) instance.reset(new TZentLEDControl());
    return instance.get();
}

void TZentLEDControl::Release() {
    std::lock_guard<std::mutex> guard(instanceLock);
    instance.reset();
}

TZentLEDControl::TZentLEDControl()
    : Port(os::InvalidHandle), Present(false), ShortCount(7), LedCount(ZENT_LED_COUNT), Frame{}, FrameLength(74) {}

TZentLEDControl::~TZentLEDControl() { ClosePort(); }

int TZentLEDControl::FindPort() {
    Present = false;
    std::vector<os::SerialPortInfo> ports;
    if (!os::EnumerateSerialPorts(ports)) return ZENT_SEARCH_FAILED;
    for (const os::SerialPortInfo& port : ports) {
        const AnsiString name = CandidatePortName(port.Caption);
        if (name.empty()) continue;
        PortName = name;
        // A port that is in use or will not take the settings is not the
        // strip's, or not now: the search goes on with the next.
        if (!OpenPort()) continue;
        if (!SetUpPort() || !Probe()) {
            ClosePort();
            continue;
        }
        Present = true;
        ClosePort();  // the line keeps its settings
        return ZENT_SUCCESS;
    }
    return ZENT_NOT_FOUND;
}

int TZentLEDControl::Send(int mode, int speed, u8 red, u8 green, u8 blue, bool marker, bool again) {
    Frame.Mode = u8(mode);
    Frame.Speed = u8(speed);
    // Without a strip there is nothing to open: the last candidate may be
    // any other device.
    if (!Present) return ZENT_NOT_FOUND;
    if (!OpenPort()) {
        const int search = FindPort();
        if (search != ZENT_SUCCESS) return search;
        if (!OpenPort()) return ZENT_REOPEN_FAILED;
    }
    if (mode == kMarqueeLeft || mode == kMarqueeRight) FillMarquee(red, green, blue);
    else FillAll(red, green, blue);

    int result = ZENT_SUCCESS;
    u8 answer[sizeof(_LED_STRIP_FRAME)];
    Exchange(&Frame, FrameBytes(), answer, sizeof answer, result);
    if (marker) {
        Exchange(&kMarker, 1, answer, sizeof answer, result);
        if (again) Exchange(&Frame, FrameBytes(), answer, sizeof answer, result);
    }
    ClosePort();
    return result;
}

void TZentLEDControl::FillMarquee(u8 red, u8 green, u8 blue) { FillLeds(ShortCount, red, green, blue); }

void TZentLEDControl::FillAll(u8 red, u8 green, u8 blue) { FillLeds(LedCount, red, green, blue); }

void TZentLEDControl::FillLeds(int lit, u8 red, u8 green, u8 blue) {
    for (int i = 0; i < ZENT_LED_COUNT; ++i) {
        Frame.Leds[i][0] = i < lit ? green : 0;
        Frame.Leds[i][1] = i < lit ? red : 0;
        Frame.Leds[i][2] = i < lit ? blue : 0;
    }
}

u32 TZentLEDControl::FrameBytes() const { return u32(std::clamp<i32>(FrameLength, 0, i32(sizeof(Frame)))); }

bool TZentLEDControl::OpenPort() {
    Port = os::CreateFile(PortName, os::GENERIC_READ | os::GENERIC_WRITE, 0, os::OPEN_EXISTING, 0);
    return os::IsValidHandle(Port);
}

bool TZentLEDControl::SetUpPort() {
    os::DCB dcb;
    if (!os::SetupComm(Port, kQueueSize, kQueueSize) || !os::GetCommState(Port, &dcb)) return false;
    dcb.BaudRate = os::CBR_19200;
    dcb.ByteSize = 8;
    dcb.Parity = os::NOPARITY;
    dcb.StopBits = os::ONESTOPBIT;
    if (!os::SetCommState(Port, &dcb)) return false;
    // Without its time-outs a read would wait for every byte it asks for, so
    // a port that does not take them is passed over as well.
    os::COMMTIMEOUTS timeouts;
    if (!os::GetCommTimeouts(Port, &timeouts)) return false;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = kTimeoutMs;
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = kTimeoutMs;
    if (!os::SetCommTimeouts(Port, &timeouts)) return false;
    return os::PurgeComm(Port, os::PURGE_TXABORT | os::PURGE_TXCLEAR) &&
           os::PurgeComm(Port, os::PURGE_RXABORT | os::PURGE_RXCLEAR);
}

// The strip answers the probe with at least one byte, the first being 1.
bool TZentLEDControl::Probe() {
    std::vector<u8> probe(FrameBytes(), kProbeByte);
    u32 written = 0;
    if (!os::WriteFile(Port, probe.data(), u32(probe.size()), &written) || written != probe.size()) return false;
    os::Sleep(kAnswerWaitMs);
    auto answer = std::make_unique<u8[]>(kProbeAnswerSize);
    u32 read = 0;
    return os::ReadFile(Port, answer.get(), kProbeAnswerSize, &read) && read >= 1 && answer[0] == kStripAnswer;
}

void TZentLEDControl::ClosePort() {
    if (os::IsValidHandle(Port)) os::CloseHandle(Port);
    Port = os::InvalidHandle;
}

void TZentLEDControl::Exchange(const void* bytes, u32 length, u8* answer, u32 answerSize, int& result) {
    u32 written = 0;
    if (!os::WriteFile(Port, bytes, length, &written) || written < length) result = ZENT_WRITE_FAILED;
    os::Sleep(kAnswerWaitMs);
    u32 read = 0;  // a read that times out with fewer bytes is no failure
    if (!os::ReadFile(Port, answer, answerSize, &read)) result = ZENT_READ_FAILED;
}
