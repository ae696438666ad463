// An SMBus slave of plain registers, for tests: a block write to command C
// stores its bytes as register C (when the whole block arrived: the count
// and that many bytes, then the stop); a block read of C answers with the
// register's length as count, then its bytes. A register never written
// holds nothing, so a read of it announces 0 bytes.
//
//   [smbus-register-file]
//   bus N                  the bus it is on (default 0)
//   address A              its address, 8-bit form (required)
//   register C HH ...      initial contents of register C (up to 255 bytes)
#include <cstring>

#include "sim/Device.h"
#include "sim/Profile.h"
#include "sim/Smbus.h"
#include "sim/State.h"
#include "sim/smbus/Host.h"
#include "sim/smbus/Models.h"

namespace sim {
namespace {

using smbus::HexText;

constexpr u32 kMaxRegisterBytes = 255;  // what a count byte can announce

// What the next byte of a transfer is.
constexpr u8 PHASE_IDLE = 0;
constexpr u8 PHASE_COMMAND = 1;  // written: the command
constexpr u8 PHASE_COUNT = 2;    // written: the count of a block write
constexpr u8 PHASE_DATA = 3;     // written: data of a block write
constexpr u8 PHASE_READ = 4;     // read: the count, then the register's bytes

struct RegisterFileState {
    u8 bus, address;
    u8 phase;
    u8 command;    // the register the transfer addresses
    u8 count;      // a block write's count, and the bytes received so far
    u8 received;
    u16 readIndex; // next byte of a read; 0 is the count
    u8 length[256];
    u8 incoming[kMaxRegisterBytes];
    u8 data[256][kMaxRegisterBytes];
};

struct RegisterSpec {
    u8 command;
    std::vector<u8> bytes;
};

struct RegisterFileConfig {
    u8 bus = 0;
    int address = -1;
    std::vector<RegisterSpec> registers;
};

bool ParseBytes(const std::vector<std::string>& words, size_t from, std::vector<u8>& out, std::string& bad) {
    for (size_t i = from; i < words.size(); ++i) {
        u64 b = 0;
        if (words[i].size() != 2 || !ParseProfileNumber("0x" + words[i], b)) {
            bad = words[i];
            return false;
        }
        out.push_back(u8(b));
    }
    return out.size() <= kMaxRegisterBytes;
}

bool ParseConfig(const ProfileSection& sec, RegisterFileConfig& c, std::string& error) {
    if (!sec.arg.empty()) {
        error = "[smbus-register-file] takes no argument";
        return false;
    }
    for (const ProfileLine& l : sec.lines) {
        const std::string at = "line " + std::to_string(l.line) + ": ";
        u64 v = 0;
        bool taken = false;
        if (!SmbusSlaveLine(l, c.bus, c.address, taken, error)) return false;
        if (taken) continue;
        if (l.key == "register" && !l.args.empty()) {
            RegisterSpec r;
            if (!SectionNumber(l, 0, 0xFF, "command", v, error)) return false;
            r.command = u8(v);
            std::string bad;
            if (!ParseBytes(l.args, 1, r.bytes, bad)) {
                error = at + (bad.empty() ? "a register holds at most 255 bytes" : "bad byte '" + bad + "' (two hex digits)");
                return false;
            }
            c.registers.push_back(r);
        } else {
            error = at + "[smbus-register-file] takes bus N, address A, register C HH ...; not '" + l.key + "'";
            return false;
        }
    }
    if (c.address < 0) {
        error = "[smbus-register-file] needs 'address A'";
        return false;
    }
    return true;
}

void Store(RegisterFileState& st, u8 command, const u8* bytes, u32 length) {
    st.length[command] = u8(length);
    std::memcpy(st.data[command], bytes, length);
}

class RegisterFileModel : public DeviceModel {
public:
    u16 Kind() const override { return u16(DeviceKind::SmbusRegisterFile); }
    const char* Name() const override { return "smbus-register-file"; }

    bool CheckSection(const ProfileSection& section, std::string& error) const override {
        RegisterFileConfig c;
        return ParseConfig(section, c, error);
    }

    bool Create(Machine& m, const ProfileSection& section, u16 instance, std::string& error) override {
        RegisterFileConfig c;
        if (!ParseConfig(section, c, error)) return false;
        auto* st = static_cast<RegisterFileState*>(m.AllocDeviceState(Kind(), instance, sizeof(RegisterFileState)));
        if (!st) {
            error = "no room for the state of [smbus-register-file]";
            return false;
        }
        st->bus = c.bus;
        st->address = u8(c.address);
        for (const RegisterSpec& r : c.registers) Store(*st, r.command, r.bytes.data(), u32(r.bytes.size()));
        return true;
    }

    bool Connect(Machine& m, u16 instance, std::string& error) override {
        const RegisterFileState* st = DeviceContext(m, Kind(), instance).State<const RegisterFileState>();
        return st && AttachSmbusSlave(m, st->bus, st->address, Kind(), instance, error);
    }

    bool SmbusStart(DeviceContext& ctx, bool read) override {
        RegisterFileState* st = ctx.State<RegisterFileState>();
        if (!st) return false;
        st->phase = read ? PHASE_READ : PHASE_COMMAND;
        st->readIndex = 0;
        return true;
    }

    bool SmbusWrite(DeviceContext& ctx, u8 byte) override {
        RegisterFileState* st = ctx.State<RegisterFileState>();
        if (!st) return false;
        switch (st->phase) {
        case PHASE_COMMAND:
            st->command = byte;
            st->phase = PHASE_COUNT;
            return true;
        case PHASE_COUNT:
            st->count = byte;
            st->received = 0;
            st->phase = PHASE_DATA;
            return true;
        case PHASE_DATA:
            if (st->received >= st->count) return false;  // more than the count announced
            st->incoming[st->received++] = byte;
            return true;
        }
        return false;
    }

    u8 SmbusRead(DeviceContext& ctx) override {
        RegisterFileState* st = ctx.State<RegisterFileState>();
        if (!st || st->phase != PHASE_READ) return 0xFF;
        const u32 at = st->readIndex++;
        if (at == 0) return st->length[st->command];
        return at <= st->length[st->command] ? st->data[st->command][at - 1] : 0xFF;
    }

    void SmbusStop(DeviceContext& ctx) override {
        RegisterFileState* st = ctx.State<RegisterFileState>();
        if (!st) return;
        if (st->phase == PHASE_DATA && st->received == st->count) Store(*st, st->command, st->incoming, st->count);
        st->phase = PHASE_IDLE;
    }

    void Describe(const DeviceContext& ctx, Description& out) const override {
        const RegisterFileState* st = ctx.State<const RegisterFileState>();
        if (!st) return;
        out.emplace_back("bus", std::to_string(st->bus));
        out.emplace_back("address", HexText(st->address));
        for (u32 c = 0; c < 256; ++c) {
            if (!st->length[c]) continue;
            std::string bytes;
            for (u32 i = 0; i < st->length[c]; ++i) {
                if (i) bytes += ' ';
                bytes += HexText(st->data[c][i]).substr(2);
            }
            out.emplace_back("register " + HexText(c), bytes);
        }
    }

    bool Set(DeviceContext& ctx, const std::vector<std::string>& args, std::string& error) override {
        RegisterFileState* st = ctx.State<RegisterFileState>();
        u64 command = 0;
        std::vector<u8> bytes;
        std::string bad;
        if (!st || args.size() < 2 || args[0] != "register" || !ParseProfileNumber(args[1], command) ||
            command > 0xFF || !ParseBytes(args, 2, bytes, bad)) {
            error = "takes: register C [HH ...] (up to 255 bytes; none empties it)";
            return false;
        }
        Store(*st, u8(command), bytes.data(), u32(bytes.size()));
        return true;
    }
};

}  // namespace

DeviceModel& SmbusRegisterFileModel() {
    static RegisterFileModel model;
    return model;
}

}  // namespace sim
