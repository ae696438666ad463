// The LED strip's model: its profile section, its serial port in the
// machine's port list, what it does with each message, and what boardsim
// shows of it.
#include "sim/Strip.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "os/SerialEnum.h"
#include "os/Sysroot.h"
#include "sim/Device.h"
#include "sim/Profile.h"

namespace sim {
namespace {

// Used when the section has no "com" line: ParseCom starts from this value, so an empty [strip]
// section gives COM3.
constexpr u32 kDefaultCom = 3;
// Describe lists at most this many of the kStripEventCount kept events, the newest ones.
constexpr u32 kShownEvents = 8;

std::string Caption(u32 com) { return "USB Serial Device (COM" + std::to_string(com) + ")"; }

// A profile number: decimal or 0x hex, at most 0xFFFF.
bool ParseNumber(const std::string& text, u32& value) {
    // The text must be longer than "0x" to count as hex, so "0x" alone goes to the decimal check
    // and fails on the 'x'; "0x1F" gives the digits "1F", which is 31.
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const std::string digits = hex ? text.substr(2) : text;
    // At most four digits caps decimal at 9999 and hex at 0xFFFF, and the character check rejects
    // signs and spaces, so the stoul below always has valid, non-empty digits and cannot throw or
    // overflow.
    if (digits.empty() || digits.size() > 4 ||
        digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
        return false;
    value = u32(std::stoul(digits, nullptr, hex ? 16 : 10));
    return true;
}

// Every line of the section must be "com N" with N from 1 to os::MaxComNumber; a later "com" line
// overrides an earlier one.
bool ParseCom(const ProfileSection& section, u32& com, std::string& error) {
    com = kDefaultCom;
    for (const ProfileLine& l : section.lines) {
        u32 n = 0;
        if (l.key != "com") {
            error = "line " + std::to_string(l.line) + ": [strip] takes 'com N'";
            return false;
        }
        if (l.args.size() != 1 || !ParseNumber(l.args[0], n) || n < 1 || n > os::MaxComNumber) {
            error = "line " + std::to_string(l.line) + ": 'com' takes a port number from 1 to " +
                    std::to_string(os::MaxComNumber);
            return false;
        }
        com = n;
    }
    return true;
}

// Null when the machine holds no strip state for that instance.
StripState* StateOf(Machine& m, u16 instance) { return m.State<StripState>(kStripKind, instance); }

// The machine's serial port list: one port per strip. It lives in the
// machine's folder, so it becomes current with the machine.
bool PublishPorts(Machine& m) {
    // Rebuilds the whole list from every strip that has state, so each call publishes all strips,
    // not just the newest.
    std::vector<os::SimulatedSerialPort> ports;
    for (u16 instance : StripInstances(m)) {
        const u32 com = StateOf(m, instance)->com;
        ports.push_back({com, "strip", Caption(com)});
    }
    return os::PublishSimulatedSerialPorts(ports, m.Folder());
}

// Uppercase two-digit hex with single spaces, e.g. {0x20, 0x0A} gives "20 0A"; the 4-byte buffer
// fits a space, two digits and the terminator.
std::string HexBytes(const u8* bytes, u32 length) {
    std::string out;
    char hex[4];
    for (u32 i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%s%02X", i ? " " : "", bytes[i]);
        out += hex;
    }
    return out;
}

// "LEDs 0-6 GRB 20 10 30, 7-23 GRB 00 00 00": runs of equal LEDs.
std::string LedRuns(const u8* leds) {
    std::string out = "LEDs ";
    // Each LED is 3 bytes; a run grows while the next LED's bytes equal the run's first LED. If
    // LEDs 0-6 match and LED 7 differs, the first run is "0-6" and scanning resumes at 7.
    for (u32 first = 0; first < kStripLeds;) {
        u32 last = first;
        while (last + 1 < kStripLeds && std::memcmp(leds + 3 * (last + 1), leds + 3 * first, 3) == 0) ++last;
        if (first) out += ", ";
        out += std::to_string(first);
        if (last > first) {
            out += '-';
            out += std::to_string(last);
        }
        out += " GRB ";
        out += HexBytes(leds + 3 * first, 3);
        first = last + 1;
    }
    return out;
}

// The cast keeps the stored byte as it is, so a value outside the four answers falls through to
// "?".
const char* AnswerText(u8 answer) {
    switch (StripAnswer(answer)) {
    case StripAnswer::Answered: return "answered";
    case StripAnswer::Silent: return "not answered";
    case StripAnswer::Late: return "answered late";
    case StripAnswer::Wrong: return "answered '1'";
    }
    return "?";
}

// The recent events, oldest first.
std::vector<StripEvent> EventsOf(const StripState& st) {
    // head is the next slot to write, which is the oldest slot once the ring is full; slots with
    // seq 0 were never written and are skipped, so the list is oldest first either way.
    std::vector<StripEvent> out;
    for (u32 i = 0; i < kStripEventCount; ++i) {
        const StripEvent& e = st.events[(st.head + i) % kStripEventCount];
        if (e.seq != 0) out.push_back(e);
    }
    return out;
}

class Model : public DeviceModel {
public:
    u16 Kind() const override { return kStripKind; }
    const char* Name() const override { return "strip"; }

    bool CheckSection(const ProfileSection& section, std::string& error) const override {
        u32 com = 0;
        return ParseCom(section, com, error);
    }

    // The duplicate check runs before this instance's state is allocated, so FindStrip only sees
    // the strips created earlier.
    bool Create(Machine& m, const ProfileSection& section, u16 instance, std::string& error) override {
        u32 com = 0;
        if (!ParseCom(section, com, error)) return false;
        u16 other = 0;
        if (FindStrip(m, com, other)) {
            error = "strip: COM" + std::to_string(com) + " is the port of another strip";
            return false;
        }
        auto* st = static_cast<StripState*>(m.AllocDeviceState(kStripKind, instance, sizeof(StripState)));
        if (!st) {
            error = "strip: no room for its state";
            return false;
        }
        st->com = com;
        // Runs after com is stored, so the list is rebuilt with this strip's port number.
        if (!PublishPorts(m)) {
            error = "strip: cannot publish its serial port in " + m.Folder();
            return false;
        }
        return true;
    }

    void Describe(const DeviceContext& ctx, Description& out) const override {
        const StripState* st = ctx.State<const StripState>();
        if (!st) return;
        out.emplace_back("port", "COM" + std::to_string(st->com) + ", " + Caption(st->com));
        out.emplace_back("opens", std::to_string(st->opens));
        // received[] is indexed by StripMessage minus 1: probe, frame, marker, stray.
        out.emplace_back("received", std::to_string(st->received[0]) + " probes, " + std::to_string(st->received[1]) +
                                         " frames, " + std::to_string(st->received[2]) + " markers, " +
                                         std::to_string(st->received[3]) + " stray");
        const std::vector<StripEvent> events = EventsOf(*st);
        const size_t shown = std::min<size_t>(events.size(), kShownEvents);
        // events is oldest first, so counting back from its end lists the newest first.
        for (size_t i = 0; i < shown; ++i)  // newest first
            out.emplace_back("recent " + std::to_string(i + 1), StripEventText(events[events.size() - 1 - i]));
    }

    std::vector<NamedCode> FaultCodes() const override {
        return {{kStripSilent, "silent", "the strip answers nothing"},
                {kStripLate, "late", "the answer comes after the host has stopped waiting"},
                {kStripWrongProbeAnswer, "wrong-probe-answer", "the probe is answered with the character '1'"}};
    }

    // Rules are consulted at the strip's port number.
    FaultRefusal CheckFault(const Fault& rule, bool) const override {
        // A rule is accepted when its address range overlaps 1 to os::MaxComNumber, the port
        // numbers ParseCom allows.
        if (rule.first <= os::MaxComNumber && rule.last >= 1) return {};
        return {FaultRefusal::Part::Address,
                "the port's number, 3 for COM3: 1 to " + std::to_string(os::MaxComNumber)};
    }
};

// Every process that knows the model serves the strip's line.
const bool lineRegistered = os::RegisterSerialProvider(&StripLineProvider());

}  // namespace

DeviceModel& StripModel() {
    static Model model;
    return model;
}

// Lists only instances of the strip kind that have state in the machine.
std::vector<u16> StripInstances(Machine& m) {
    std::vector<u16> out;
    for (auto [kind, instance] : m.DeviceInstances())
        if (kind == kStripKind && StateOf(m, instance)) out.push_back(instance);
    return out;
}

bool FindStrip(Machine& m, u32 com, u16& instance) {
    for (u16 i : StripInstances(m)) {
        if (StateOf(m, i)->com != com) continue;
        instance = i;
        return true;
    }
    return false;
}

std::vector<StripEvent> StripEvents(Machine& m, u16 instance) {
    // The lock is held while the ring is copied, so a concurrent StripReceive cannot change it
    // mid-copy.
    Machine::Guard g(m);
    const StripState* st = StateOf(m, instance);
    return st ? EventsOf(*st) : std::vector<StripEvent> {};
}

std::string StripEventText(const StripEvent& e) {
    // Clamped so a stored length larger than the buffer cannot make the stray case read past
    // e.bytes.
    const u32 length = std::min<u32>(e.length, kStripFrameLength);
    std::string text = "#";
    text += std::to_string(e.seq);
    text += ' ';
    switch (StripMessage(e.kind)) {
    case StripMessage::Probe: text += "probe"; break;
    case StripMessage::Frame:
        // A frame is mode, speed, then 24 LEDs of 3 bytes each (72 bytes), so the LEDs start at
        // offset 2.
        text += "frame: mode " + std::to_string(e.bytes[0]) + ", speed " + std::to_string(e.bytes[1]) + ", " +
                LedRuns(e.bytes + 2);
        break;
    case StripMessage::Marker: text += "marker " + HexBytes(e.bytes, 1); break;
    default: text += std::to_string(length) + " stray bytes: " + HexBytes(e.bytes, length); break;
    }
    return text + "; " + AnswerText(e.answer);
}

std::vector<u8> StripReceive(Machine& m, u16 instance, StripMessage kind, const u8* bytes, u32 length,
                             u32& delayMs) {
    Machine::Guard g(m);
    delayMs = 0;
    StripState* st = StateOf(m, instance);
    if (!st) return {};
    // Clamped so the copy into e.bytes below stays within its kStripFrameLength bytes.
    length = std::min(length, kStripFrameLength);
    // Any other kind is taken as Stray, which keeps the received[] index within 0 to 3.
    if (kind < StripMessage::Probe || kind > StripMessage::Stray) kind = StripMessage::Stray;

    std::vector<u8> answer;
    // A stray message gets no answer here, so it is recorded as Silent without looking at any
    // fault rule.
    if (kind == StripMessage::Probe) answer = {kStripPresent};
    if (kind == StripMessage::Frame) answer.assign(bytes, bytes + length);
    if (kind == StripMessage::Marker) answer = {kStripMarker};
    DeviceContext ctx(m, kStripKind, instance);
    // At most one fault applies, in this order: silent, then late, then the wrong probe answer;
    // the wrong answer is checked only for a probe. Rules are matched at the strip's COM number.
    StripAnswer how = StripAnswer::Answered;
    if (answer.empty()) {
        how = StripAnswer::Silent;
    } else if (ctx.Fault(kStripSilent, st->com)) {
        answer.clear();
        how = StripAnswer::Silent;
    } else if (ctx.Fault(kStripLate, st->com)) {
        delayMs = kStripLateMs;
        how = StripAnswer::Late;
    } else if (kind == StripMessage::Probe && ctx.Fault(kStripWrongProbeAnswer, st->com)) {
        answer = {'1'};
        how = StripAnswer::Wrong;
    }

    // The modulo keeps the slot inside the ring even when a stored head is out of range.
    const u32 slot = st->head % kStripEventCount;  // also when the machine's file was damaged
    StripEvent& e = st->events[slot];
    st->head = (slot + 1) % kStripEventCount;
    // Resetting the whole event clears bytes that an older, longer message left past the new
    // length.
    e = StripEvent{};
    e.seq = ++st->lastSeq;
    e.kind = u8(kind);
    e.answer = u8(how);
    e.length = u8(length);
    std::memcpy(e.bytes, bytes, length);
    // kind is 1 to 4 at this point, so the index is 0 to 3.
    st->received[u8(kind) - 1]++;
    u64 first = 0;
    // The trace value holds the first eight bytes at most, with the rest zero when the message is
    // shorter.
    std::memcpy(&first, bytes, std::min<u32>(length, 8));
    ctx.Trace(u8(kind), st->com, first, u8(length));
    return answer;
}

}  // namespace sim
