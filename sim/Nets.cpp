// The nets of the ICP link: drivers, level, contention, the stuck-low fault
// and the listening model.
#include "sim/Nets.h"

#include <cctype>

#include "sim/Device.h"
#include "sim/Internal.h"
#include "sim/State.h"

namespace sim {
namespace {

// Device kind under which the nets record their trace entries and look up their fault rules; it is
// also what the pseudo-model reports as its kind.
constexpr u16 kNetsKind = static_cast<u16>(DeviceKind::Nets);
// Indexed by the net's number (RST 0, CLK 1, DAT 2); NetName, NetFromText and the fault refusal
// text all read names from here, so the order must match the Net enum.
constexpr const char* kNames[kNetCount] = {"RST", "CLK", "DAT"};
// A listener that drives a net from its hook is told of that change too;
// deeper than this the chain is cut (a model that keeps answering itself).
constexpr int kMaxNotifyDepth = 8;

// Pseudo-model with no state, no section and no hooks of its own: it only gives the nets a kind, a
// name, a fault code and event names for tools and fault rules.
class Model : public DeviceModel {
public:
    u16 Kind() const override { return kNetsKind; }
    const char* Name() const override { return "nets"; }

    // Any [nets] section that reaches this check is refused, since the nets exist on every machine
    // without configuration.
    bool CheckSection(const ProfileSection&, std::string& error) const override {
        error = "[nets] is not a section: every machine has the nets RST, CLK and DAT; models name the ones they use";
        return false;
    }

    std::vector<NamedCode> FaultCodes() const override {
        return {{NET_FAULT_STUCK_LOW, "stuck-low", "the net reads 0 whoever drives it (--at: 0 RST, 1 CLK, 2 DAT)"}};
    }

    // The rule's first value is the net number; anything from kNetCount up is refused with the
    // text "a net, at most 2: 0 RST, 1 CLK, 2 DAT".
    FaultRefusal CheckFault(const Fault& rule, bool) const override {
        if (rule.first < kNetCount) return {};
        std::string limit = "a net, at most " + std::to_string(kNetCount - 1) + ":";
        for (u8 n = 0; n < kNetCount; ++n) limit += (n ? ", " : " ") + std::to_string(n) + " " + kNames[n];
        return {FaultRefusal::Part::Address, limit};
    }

    std::vector<NamedCode> EventCodes() const override {
        return {{NET_EVENT_LEVEL, "level", ""}, {NET_EVENT_CONTENTION, "contention", ""}};
    }
};

// The modulo keeps an out-of-range Net value inside the three-entry array; for example a value of
// 4 lands on CLK (4 % 3 = 1).
NetState& StateOf(Machine& m, Net net) { return m.Shared().nets[static_cast<u8>(net) % kNetCount]; }

// Checks run in priority order: a stuck net is 0 regardless of drivers, and two drivers combine by
// AND so any 0 wins, e.g. host 1 with device 0 gives 0.
u8 Resolve(const NetState& n) {
    if (n.stuckLow) return 0;
    if (n.hostDrives && n.deviceDrives) return n.hostLevel & n.deviceLevel;
    if (n.hostDrives) return n.hostLevel;
    if (n.deviceDrives) return n.deviceLevel;
    return 1;  // the pull-up
}

// The net number is used both as the trace address and as the instance, with width 1, so all three
// nets share the Nets device kind but stay apart in the trace.
void Trace(Machine& m, Net net, u8 event, u64 value) {
    detail::TraceFields t;
    t.address = static_cast<u8>(net);
    t.value = value;
    t.width = 1;
    t.device = kNetsKind;
    t.instance = static_cast<u8>(net);
    t.code = event;
    detail::Record(m.Shared(), Op::Device, t);
}

// The depth counter is thread_local and wraps the hook call, so a hook that drives a net re-enters
// here through DriveNet; once eight calls are nested, the level still changes but the listener is
// not told.
void Notify(Machine& m, Net net, u8 level) {
    thread_local int depth = 0;
    const NetState& n = StateOf(m, net);
    DeviceModel* listener = n.listener ? FindDeviceModel(n.listener) : nullptr;
    if (!listener || depth >= kMaxNotifyDepth) return;
    ++depth;
    DeviceContext ctx(m, n.listener, n.listenerInstance);
    listener->NetChanged(ctx, net, level);
    --depth;
}

}  // namespace

const char* NetName(Net net) { return kNames[static_cast<u8>(net) % kNetCount]; }

// Names match without regard to case, but numbers only as the exact decimal text "0", "1" or "2";
// "01" or "0x1" give false and leave net untouched.
bool NetFromText(const std::string& text, Net& net) {
    for (u8 i = 0; i < kNetCount; ++i) {
        std::string upper = text;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper == kNames[i] || text == std::to_string(i)) {
            net = static_cast<Net>(i);
            return true;
        }
    }
    return false;
}

// A copy of every net's state taken under the machine's guard, so the three entries are consistent
// with each other.
std::vector<NetInfo> Nets(const Machine& m) {
    Machine::Guard g(m);
    std::vector<NetInfo> out;
    for (u8 i = 0; i < kNetCount; ++i) {
        const NetState& n = m.Shared().nets[i];
        NetInfo info;
        info.net = static_cast<Net>(i);
        info.level = n.level;
        info.hostDrives = n.hostDrives;
        info.hostLevel = n.hostLevel;
        info.deviceDrives = n.deviceDrives;
        info.deviceLevel = n.deviceLevel;
        info.stuckLow = n.stuckLow;
        info.listener = n.listener;
        info.listenerInstance = n.listenerInstance;
        info.changes = n.changes;
        info.contentions = n.contentions;
        out.push_back(info);
    }
    return out;
}

// Registering the same device and instance again succeeds and changes nothing; a listener value of
// 0 means the net has none, so kind 0 cannot hold a net.
bool ListenToNet(Machine& m, Net net, u16 device, u16 instance, std::string& error) {
    Machine::Guard g(m);
    NetState& n = StateOf(m, net);
    if (n.listener && (n.listener != device || n.listenerInstance != instance)) {
        const DeviceModel* other = FindDeviceModel(n.listener);
        error = std::string("the net ") + NetName(net) + " has a listener already (" +
                (other ? other->Name() : "?") + " #" + std::to_string(n.listenerInstance) + ")";
        return false;
    }
    n.listener = device;
    n.listenerInstance = instance;
    return true;
}

// Any nonzero level counts as 1, so a level of 2 drives high; the level is stored even when drive
// is false but then plays no part in Resolve.
void DriveNet(Machine& m, Net net, NetSide side, bool drive, u8 level) {
    Machine::Guard g(m);
    NetState& n = StateOf(m, net);
    level = level ? 1 : 0;
    if (side == NetSide::Host) {
        n.hostDrives = drive;
        n.hostLevel = level;
    } else {
        n.deviceDrives = drive;
        n.deviceLevel = level;
    }
    // Contention needs both sides driving different levels; it is counted and traced only on the
    // step from not contended to contended, so repeated drives during one clash count once.
    const bool contended = n.hostDrives && n.deviceDrives && n.hostLevel != n.deviceLevel;
    if (contended && !n.contended) {
        ++n.contentions;
        Trace(m, net, NET_EVENT_CONTENTION, n.hostLevel);
    }
    n.contended = contended;
    // The stuck flag is recomputed on every drive from what the fault rules answer for this net
    // now, and cleared whenever no rules exist, so it can appear or vanish only at a drive.
    n.stuckLow = m.Shared().faultRules && m.TakeDeviceFault(kNetsKind, NET_FAULT_STUCK_LOW, static_cast<u8>(net));
    const u8 now = Resolve(n);
    // A drive that leaves the resolved level as it was, such as the host letting go while the
    // device still drives 1, is neither counted, traced nor reported to the listener.
    if (now == n.level) return;
    n.level = now;
    ++n.changes;
    Trace(m, net, NET_EVENT_LEVEL, now);
    Notify(m, net, now);
}

// Returns the level stored by the last DriveNet; it is not resolved again here, so a fault rule
// added since then shows only after the next drive.
u8 NetLevel(const Machine& m, Net net) {
    Machine::Guard g(m);
    return m.Shared().nets[static_cast<u8>(net) % kNetCount].level;
}

// One static instance, built on first use and shared by every machine.
DeviceModel& NetsModel() {
    static Model model;
    return model;
}

}  // namespace sim
