// hwtool smbus detect, hwtool smbus read DEV CMD COUNT, hwtool smbus write
// DEV CMD BYTE...: the SMBus controller the library detects and block
// transfers through it. DEV is the device address in its 8-bit form (0xD4);
// a read's COUNT goes to the host's byte count register, and the read prints
// the bytes the device sent, as many as it announced, as i2cget does
// ("0x0a 0x1b").
#include <algorithm>
#include <cstdio>
#include <vector>

#include "os/Error.h"
#include "os/Semaphore.h"
#include "os/Utf8.h"
#include "smbus/Builtincfgs.h"
#include "smbus/Smbus.h"
#include "tools/hwtool/Commands.h"

namespace hwtool {
namespace {

struct SmbusArgs {
    std::string device, command, count;
    std::vector<std::string> bytes;
};

// The process's SMBus object, released when the command ends.
class SmbusSession {
public:
    SmbusSession() {
        Hardware();
        bus_ = TSMBus::Instance();
    }
    ~SmbusSession() { TSMBus::Release(); }
    SmbusSession(const SmbusSession&) = delete;
    SmbusSession& operator=(const SmbusSession&) = delete;

    // The object, with a detected controller (else a Failure).
    TSMBus& Transfers() {
        if (!bus_->GetSMBusCfg()) throw Failure("no SMBus controller was detected on this machine");
        return *bus_;
    }
    TSMBus& Bus() { return *bus_; }

private:
    TSMBus* bus_;
};

std::string NameOf(const TSMBusCfg* cfg) { return cfg ? os::Utf8FromWide(cfg->Name) : "none"; }

std::string BytesText(const u8* bytes, i32 count) {
    std::string text;
    for (i32 i = 0; i < count; ++i) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%s0x%02x", i == 0 ? "" : " ", bytes[i]);
        text += hex;
    }
    return text;
}

// A base that a base script of the detected definition finds, and why the
// definition refuses it (empty when it takes it).
struct FoundBase {
    int index;
    u32 value;
    std::string refusal;
};

std::vector<FoundBase> FoundBases(TSMBus& bus) {
    std::vector<FoundBase> bases;
    for (int index = 0; index < 4; ++index) {
        u32 base = 0;
        if (bus.ProbeBase(index, &base))
            bases.push_back({index, base, os::Utf8FromWide(smbuscfg::BaseRefusal(*bus.GetSMBusCfg(), base))});
    }
    return bases;
}

bool AllRefused(const std::vector<FoundBase>& bases) {
    return !bases.empty() &&
           std::all_of(bases.begin(), bases.end(), [](const FoundBase& b) { return !b.refusal.empty(); });
}

// Why every transfer fails before it reaches the bus: the semaphore that
// transfers take turns through cannot be made (its lock file is refused).
// Empty when it can.
std::string SemaphoreProblem() {
    const os::Handle semaphore = os::CreateSemaphore(TSMBus::SemaphoreName, 1, 1);
    if (semaphore != os::InvalidHandle) {
        os::CloseHandle(semaphore);
        return {};
    }
    return std::string(": its semaphore ") + TSMBus::SemaphoreName + " could not be created: " + os::LastErrorText();
}

// Why every transfer fails before it reaches the bus, when that is known:
// every base the definition finds is refused, or the semaphore cannot be
// made.
std::string StartProblem(TSMBus& bus) {
    const std::vector<FoundBase> bases = FoundBases(bus);
    if (!AllRefused(bases)) return SemaphoreProblem();
    std::string text;
    for (const FoundBase& b : bases)
        text += (text.empty() ? "" : " and ") + std::string("base ") + HexOfWidth(b.value, 2) + " is refused (" +
                b.refusal + ")";
    return ": no transfer can start, since " + text;
}

}  // namespace

void AddSmbusCommands(CLI::App& app) {
    auto args = std::make_shared<SmbusArgs>();
    CLI::App* smbus = app.add_subcommand("smbus", "the SMBus controller and block transfers");
    smbus->require_subcommand(1);

    CLI::App* detect = smbus->add_subcommand("detect", "the detected controller definitions and the I/O base");
    detect->callback([] {
        SmbusSession session;
        TSMBus& bus = session.Bus();
        PrintLine("SMBus controller: " + NameOf(bus.GetSMBusCfg()));
        PrintLine("DIMM controller: " + NameOf(bus.GetDimmCfg()));
        const std::vector<FoundBase> bases = FoundBases(bus);
        for (const FoundBase& b : bases) {
            PrintLine((b.index == 0 ? std::string("base") : "base " + std::to_string(b.index + 1)) + ": " +
                      HexOfWidth(b.value, 2) + (b.refusal.empty() ? "" : " (refused: " + b.refusal + ")"));
        }
        if (AllRefused(bases))
            throw Failure(bases.size() == 1 ? "no SMBus transfer can start: the base found is refused"
                                            : "no SMBus transfer can start: every base found is refused");
    });

    CLI::App* read = smbus->add_subcommand("read", "block read of a device register: as many bytes as the device "
                                                   "announces");
    read->add_option("DEV", args->device, "device address, 8-bit form")->required();
    read->add_option("CMD", args->command, "command (register)")->required();
    read->add_option("COUNT", args->count,
                     "the count the host is told (its byte count register), 0 to 32; the device's count "
                     "decides how many bytes come back")
        ->required();
    read->callback([args] {
        const u8 device = static_cast<u8>(ParseNumber(args->device, 0xFF, "device address"));
        const u8 command = static_cast<u8>(ParseNumber(args->command, 0xFF, "command"));
        i32 count = static_cast<i32>(ParseNumber(args->count, TSMBus::MaxBlockBytes, "count"));
        SmbusSession session;
        u8 buffer[TSMBus::MaxBlockBytes] = {};
        if (!session.Transfers().ReadSmbusBlock(device, buffer, command, &count, TSMBus::MaxBlockBytes))
            throw Failure("the SMBus read failed" + StartProblem(session.Bus()));
        PrintLine(BytesText(buffer, count));
    });

    CLI::App* write = smbus->add_subcommand("write", "block write of a device register");
    write->add_option("DEV", args->device, "device address, 8-bit form")->required();
    write->add_option("CMD", args->command, "command (register)")->required();
    write->add_option("BYTE", args->bytes, "data bytes, 1 to 32")->required();
    write->callback([args] {
        const u8 device = static_cast<u8>(ParseNumber(args->device, 0xFF, "device address"));
        const u8 command = static_cast<u8>(ParseNumber(args->command, 0xFF, "command"));
        if (args->bytes.size() > static_cast<size_t>(TSMBus::MaxBlockBytes))
            throw Failure("at most " + std::to_string(TSMBus::MaxBlockBytes) + " bytes go in one block");
        std::vector<u8> data;
        for (const std::string& text : args->bytes) data.push_back(static_cast<u8>(ParseNumber(text, 0xFF, "byte")));
        SmbusSession session;
        if (!session.Transfers().WriteSmbusBlock(device, data.data(), command, static_cast<i32>(data.size())))
            throw Failure("the SMBus write failed" + StartProblem(session.Bus()));
    });
}

}  // namespace hwtool
