/*
 * Turns a simulated machine into a JSON snapshot and into text for display. DescribeMachine
 * gathers the board, PCI functions, memory regions, claimed ranges, shared state, faults, trace
 * size, nets and each device model's Describe lines into one object. MachineText only renders that
 * object, so it depends on the keys DescribeMachine writes. FaultJson/FaultText and
 * TraceJson/TraceText format faults and trace entries, naming devices and their codes through the
 * registered device models. ParseNumber, ParseBdf and DeviceKindFromText read user text back into
 * numbers, PCI addresses and device kinds. Shared state and model hooks are read only while
 * holding the machine's Guard.
 */
#include "sim/boardsim/Show.h"

#include <cstdio>
#include <sstream>

#include "os/Registry.h"
#include "sim/Device.h"
#include "sim/Nets.h"
#include "sim/State.h"

namespace boardsim {

using json = Json;

// Pads to at least digits hex digits. For example, Hex(0x1F, 4) gives "0x001F".
std::string Hex(u64 v, int digits) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0x%0*llX", digits, static_cast<unsigned long long>(v));
    return buf;
}

// Reads a decimal number, or hex after "0x" or "0X". There is no sign and no whitespace. "0x"
// alone is not treated as hex and fails on the 'x'. The check v > (~0 - d) / base guarantees v *
// base + d fits in 64 bits. For example, "18446744073709551616" is rejected before it can wrap.
// The result must also be at most max.
bool ParseNumber(const std::string& text, u64 max, u64& out) {
    if (text.empty()) return false;
    size_t i = 0;
    unsigned base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        i = 2;
    }
    u64 v = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        unsigned d;
        if (c >= '0' && c <= '9') d = unsigned(c - '0');
        else if (base == 16 && c >= 'a' && c <= 'f') d = unsigned(c - 'a' + 10);
        else if (base == 16 && c >= 'A' && c <= 'F') d = unsigned(c - 'A' + 10);
        else return false;
        if (v > (~u64(0) - d) / base) return false;
        v = v * base + d;
    }
    if (v > max) return false;
    out = v;
    return true;
}

// Reads "bb:dd.f" in hex, such as "00:1f.3", which gives bus 0, device 0x1F, function 3. A
// trailing character fills tail and makes the count 4, so the text is rejected. Device 0x20 or
// above and function 8 or above are also rejected.
bool ParseBdf(const std::string& text, u8& bus, u8& dev, u8& fn) {
    unsigned b = 0, d = 0, f = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%2x:%2x.%1x%c", &b, &d, &f, &tail) != 3 || b > 0xFF || d > 0x1F || f > 7)
        return false;
    bus = u8(b);
    dev = u8(d);
    fn = u8(f);
    return true;
}

// Writes the same form ParseBdf reads, in lowercase.
static std::string BdfText(unsigned bus, unsigned dev, unsigned fn) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%02x:%02x.%x", bus, dev, fn);
    return buf;
}

// Kind 0 means no device and gives an empty name. A kind with no registered model gets "device-"
// and its decimal number.
static std::string DeviceName(u16 kind) {
    if (kind == 0) return "";
    if (sim::DeviceModel* m = sim::FindDeviceModel(kind)) return m->Name();
    return "device-" + std::to_string(kind);
}

// An unregistered kind yields an empty table, so CodeName gets no names to match.
static std::vector<sim::NamedCode> EventCodes(u16 kind) {
    sim::DeviceModel* m = sim::FindDeviceModel(kind);
    return m ? m->EventCodes() : std::vector<sim::NamedCode>{};
}

static std::vector<sim::NamedCode> FaultCodes(u16 kind) {
    sim::DeviceModel* m = sim::FindDeviceModel(kind);
    return m ? m->FaultCodes() : std::vector<sim::NamedCode>{};
}

// A registered model name is tried before a number. A number must be at most 0xFFFF.
bool DeviceKindFromText(const std::string& text, u16& kind) {
    if (sim::DeviceModel* m = sim::FindDeviceModel(text)) {
        kind = m->Kind();
        return true;
    }
    u64 v = 0;
    if (!ParseNumber(text, 0xFFFF, v)) return false;
    kind = u16(v);
    return true;
}

// What a trace entry of a device or fault is about, in words.
static std::string EventText(const sim::TraceEntry& e) {
    // Device entries name their code from the model's event codes. Fault entries with a device use
    // its fault codes. Any other entry's code is read as an Op value.
    if (e.op == sim::Op::Device) return sim::CodeName(EventCodes(e.device), e.code);
    if (e.device) return sim::CodeName(FaultCodes(e.device), e.code);
    return sim::OpName(static_cast<sim::Op>(e.code));
}

json DescribeMachine(sim::Machine& m) {
    json j;
    sim::BoardInfo b = m.Board();
    j["profile"] = b.profile;
    j["board"] = {{"name", b.name}, {"maker", b.maker}, {"subsystemVendor", b.subsystemVendor}};
    sim::Topology t = m.GetTopology();
    j["processor"] = {{"vendor", b.cpuVendor}, {"groups", t.perGroup}, {"total", t.Total()}};

    json pci = json::array();
    for (const auto& f : m.PciFunctions()) {
        u32 id = 0, cls = 0, sub = 0, hdr = 0;
        // Splits the config dwords: offset 0 holds the vendor in the low half and the device in
        // the high half, for example 0xABCD1234 gives vendor 0x1234 and device 0xABCD. Offset 8
        // holds the class above the revision byte. Offset 0x2C holds the subsystem vendor and
        // subsystem. Offset 0x0E holds the header byte.
        m.PeekPci(f.bus, f.dev, f.fn, 0, 4, id);
        m.PeekPci(f.bus, f.dev, f.fn, 8, 4, cls);
        m.PeekPci(f.bus, f.dev, f.fn, 0x2C, 4, sub);
        m.PeekPci(f.bus, f.dev, f.fn, 0x0E, 1, hdr);
        json e = {{"address", BdfText(f.bus, f.dev, f.fn)},
                  {"vendor", id & 0xFFFF},
                  {"device", id >> 16},
                  {"class", cls >> 8},
                  {"revision", cls & 0xFF},
                  {"header", hdr},
                  {"subsystemVendor", sub & 0xFFFF},
                  {"subsystem", sub >> 16},
                  {"express", f.express}};
        if (f.device) e["owner"] = DeviceName(f.device);
        pci.push_back(e);
    }
    j["pci"] = pci;

    json mem = json::array();
    for (const auto& r : m.MemRegions()) {
        json e = {{"base", r.base}, {"length", r.length}, {"kind", sim::MemKindName(r.kind)}};
        // "locked" appears only for regions that need unlocking, and "owner" only for MMIO
        // regions.
        if (r.needsUnlock) e["locked"] = !r.unlocked;
        if (r.kind == sim::MemKind::Mmio) e["owner"] = DeviceName(r.device);
        mem.push_back(e);
    }
    j["memory"] = mem;

    json claims = json::array();
    for (const auto& c : m.Claims())
        claims.push_back({{"space", c.mmio ? "mmio" : "port"},
                          {"base", c.base},
                          {"length", c.length},
                          {"owner", DeviceName(c.device)},
                          {"instance", c.instance},
                          {"block", c.block},
                          {"width", c.width}});
    j["claims"] = claims;

    j["cpuid"] = m.HasCpuidTable();
    u8 record[64] = {};
    json bios = nullptr;
    {
        // Straight from the state rather than by requests: showing leaves no trace.
        sim::Machine::Guard g(m);
        const auto& st = m.Shared();
        j["topOfMemory"] = st.topOfMemory;
        j["msrCount"] = st.msrCount;
        j["clock"] = m.Now();
        // The 64 bytes are copied while holding the guard and shown as space-separated two-digit
        // hex, with substr(2) dropping "0x". bios stays null without BIOS info, which MachineText
        // prints as "none".
        if (st.hasBiosInfo) {
            std::copy(st.biosInfo, st.biosInfo + 64, record);
            std::ostringstream os;
            for (int i = 0; i < 64; ++i) os << (i ? " " : "") << Hex(record[i], 2).substr(2);
            bios = os.str();
        }
    }
    j["biosInfo"] = bios;
    j["boardCheck"] = {{"count", m.BoardCheckCount()}, {"vendor", m.BoardCheckVendor()}};

    json faults = json::array();
    for (const auto& f : m.Faults()) faults.push_back(FaultJson(f));
    j["faults"] = faults;
    j["traceEntries"] = m.Trace().size();
    json kept = json::array();
    for (u16 kind : m.KeptInTrace()) kept.push_back(DeviceName(kind));
    j["traceKeeps"] = kept;
    j["lockRecoveries"] = m.LockRecoveries();
    // The registry store beside the machine: a damaged line stops every change to it.
    const std::string damage = os::RegistryDamage();
    // null when the registry has no damage. Otherwise the damage text, prefixed with "damaged: ".
    j["registry"] = damage.empty() ? json(nullptr) : json("damaged: " + damage);

    json nets = json::array();
    for (const sim::NetInfo& n : sim::Nets(m)) {
        // A side is null while it lets go and holds its driven level while it drives.
        json e = {{"name", sim::NetName(n.net)}, {"level", n.level},
                  {"host", n.hostDrives ? json(n.hostLevel) : json(nullptr)},
                  {"device", n.deviceDrives ? json(n.deviceLevel) : json(nullptr)},
                  {"stuckLow", n.stuckLow}, {"changes", n.changes}, {"contentions", n.contentions}};
        e["listener"] = n.listener ? json(DeviceName(n.listener) + " #" + std::to_string(n.listenerInstance)) : json(nullptr);
        nets.push_back(e);
    }
    j["nets"] = nets;

    json devices = json::array();
    for (auto [kind, instance] : m.DeviceInstances()) {
        json d = {{"name", DeviceName(kind)}, {"instance", instance}};
        json items = json::object();
        if (sim::DeviceModel* model = sim::FindDeviceModel(kind)) {
            sim::Description lines;
            // The guard is taken per device, so it is released between models.
            sim::Machine::Guard g(m);  // a model's hooks run under the machine's lock
            model->Describe(sim::DeviceContext(m, kind, instance), lines);
            for (auto& [k, v] : lines) items[k] = v;
        }
        d["state"] = items;
        devices.push_back(d);
    }
    j["devices"] = devices;
    return j;
}

// Reads only the keys DescribeMachine writes. Optional keys such as "owner" and "locked" are
// tested with contains first. Device state values must be strings.
std::string MachineText(const json& j) {
    std::ostringstream os;
    os << "Board      " << j["board"]["name"].get<std::string>() << " (" << j["board"]["maker"].get<std::string>()
       << ", subsystem vendor " << Hex(j["board"]["subsystemVendor"].get<u64>(), 4) << ")\n";
    os << "Profile    " << j["profile"].get<std::string>() << "\n";
    os << "Processor  " << j["processor"]["vendor"].get<std::string>() << ", " << j["processor"]["total"].get<u64>()
       << " logical in groups of";
    for (const auto& g : j["processor"]["groups"]) os << " " << g.get<u64>();
    os << "\n";
    os << "CPUID      " << (j["cpuid"].get<bool>() ? "table present" : "no table") << "; " << j["msrCount"].get<u64>()
       << " MSR values\n";
    os << "Top of mem " << Hex(j["topOfMemory"].get<u64>(), 8) << "\n";
    os << "BIOS info  " << (j["biosInfo"].is_null() ? "none" : j["biosInfo"].get<std::string>()) << "\n";
    os << "Board check requests " << j["boardCheck"]["count"].get<u64>();
    if (j["boardCheck"]["count"].get<u64>()) os << " (vendor " << Hex(j["boardCheck"]["vendor"].get<u64>(), 4) << ")";
    os << "\n\nPCI functions\n";
    for (const auto& f : j["pci"]) {
        os << "  " << f["address"].get<std::string>() << "  " << Hex(f["vendor"].get<u64>(), 4).substr(2) << ":"
           << Hex(f["device"].get<u64>(), 4).substr(2) << "  class " << Hex(f["class"].get<u64>(), 6) << " rev "
           << Hex(f["revision"].get<u64>(), 2) << "  header " << Hex(f["header"].get<u64>(), 2) << "  subsystem "
           << Hex(f["subsystemVendor"].get<u64>(), 4).substr(2) << ":" << Hex(f["subsystem"].get<u64>(), 4).substr(2)
           << (f["express"].get<bool>() ? "  express" : "");
        if (f.contains("owner")) os << "  [" << f["owner"].get<std::string>() << "]";
        os << "\n";
    }
    os << "\nMemory\n";
    for (const auto& r : j["memory"]) {
        u64 base = r["base"].get<u64>(), len = r["length"].get<u64>();
        // The end is inclusive: base 0x1000 with length 0x1000 prints 0x1000-0x1FFF.
        os << "  " << Hex(base, 8) << "-" << Hex(base + len - 1, 8) << "  " << r["kind"].get<std::string>();
        if (r.contains("locked")) os << (r["locked"].get<bool>() ? "  locked" : "  unlocked");
        if (r.contains("owner")) os << "  [" << r["owner"].get<std::string>() << "]";
        os << "\n";
    }
    if (!j["claims"].empty()) {
        os << "\nClaimed ranges\n";
        for (const auto& c : j["claims"])
            os << "  " << c["space"].get<std::string>() << " " << Hex(c["base"].get<u64>(), 4) << " +"
               << Hex(c["length"].get<u64>()) << "  " << c["owner"].get<std::string>() << "#"
               << c["instance"].get<u64>() << " block " << c["block"].get<u64>() << ", "
               << c["width"].get<u64>() << "-byte registers\n";
    }
    os << "\nNets\n";
    for (const auto& n : j["nets"]) {
        // Turns a null side into "lets go" and a level into "drives 0" or "drives 1".
        auto driver = [](const json& side) { return side.is_null() ? std::string("lets go") : "drives " + std::to_string(side.get<int>()); };
        os << "  " << n["name"].get<std::string>() << "  " << n["level"].get<int>() << "  host " << driver(n["host"])
           << ", device " << driver(n["device"]) << (n["stuckLow"].get<bool>() ? ", stuck low" : "") << "; "
           << n["changes"].get<u64>() << " changes, " << n["contentions"].get<u64>() << " contentions";
        if (!n["listener"].is_null()) os << "; heard by " << n["listener"].get<std::string>();
        os << "\n";
    }
    for (const auto& d : j["devices"]) {
        os << "\n" << d["name"].get<std::string>() << " #" << d["instance"].get<u64>() << "\n";
        for (const auto& [k, v] : d["state"].items()) os << "  " << k << "  " << v.get<std::string>() << "\n";
    }
    os << "\nFaults     ";
    if (j["faults"].empty()) os << "none\n";
    else {
        os << "\n";
        for (const auto& f : j["faults"]) os << "  " << f["text"].get<std::string>() << "\n";
    }
    os << "Trace      " << j["traceEntries"].get<u64>() << " entries";
    if (!j["traceKeeps"].empty()) {
        os << " (keeping only";
        for (const auto& k : j["traceKeeps"]) os << " " << k.get<std::string>();
        os << ")";
    }
    os << "; clock " << j["clock"].get<u64>() << " ns\n";
    if (!j["registry"].is_null()) os << "Registry   " << j["registry"].get<std::string>() << "\n";
    return os.str();
}

// deviceName and codeName are added only for device faults. "text" carries the one-line form from
// FaultText, which MachineText prints.
json FaultJson(const sim::Fault& f) {
    json j = {{"op", sim::OpName(f.op)}, {"first", f.first}, {"last", f.last}, {"count", f.count},
              {"skip", f.skip},          {"value", f.value}, {"device", f.device}, {"code", f.code}};
    if (f.op == sim::Op::Device) {
        j["deviceName"] = DeviceName(f.device);
        j["codeName"] = sim::CodeName(FaultCodes(f.device), f.code);
    }
    j["hits"] = f.hits;
    j["text"] = FaultText(f);
    return j;
}

// The range 0 to ~0 reads "at any address", equal bounds give one address, and anything else gives
// a range. A negative count prints "always". Otherwise count is shown as the remaining number of
// times, followed by how often the fault has fired.
std::string FaultText(const sim::Fault& f) {
    std::ostringstream os;
    os << sim::OpName(f.op);
    if (f.op == sim::Op::Device) os << " " << DeviceName(f.device) << " " << sim::CodeName(FaultCodes(f.device), f.code);
    if (f.first == 0 && f.last == ~u64(0)) os << " at any address";
    else if (f.first == f.last) os << " at " << Hex(f.first);
    else os << " at " << Hex(f.first) << "-" << Hex(f.last);
    if (f.value) os << " value " << Hex(f.value);
    if (f.skip) os << " after " << f.skip << " passing";
    os << (f.count < 0 ? ", always" : ", " + std::to_string(f.count) + " more times") << ", fired " << f.hits;
    return os.str();
}

// length appears only when nonzero. cpu appears only on MSR entries. device and instance appear on
// device entries and on fault entries tied to a device. code and event appear on every device or
// fault entry.
json TraceJson(const std::vector<sim::TraceEntry>& trace) {
    json a = json::array();
    for (const auto& e : trace) {
        json x = {{"seq", e.seq},     {"clock", e.clock},     {"op", sim::OpName(e.op)},
                  {"address", e.address}, {"value", e.value}, {"width", e.width},
                  {"failed", e.failed != 0}};
        if (e.length) x["length"] = e.length;
        if (e.op == sim::Op::MsrRead || e.op == sim::Op::MsrWrite) x["cpu"] = e.cpu;
        if (e.op == sim::Op::Device || (e.op == sim::Op::Fault && e.device)) {
            x["device"] = DeviceName(e.device);
            x["instance"] = e.instance;
        }
        if (e.op == sim::Op::Device || e.op == sim::Op::Fault) {
            x["code"] = e.code;
            x["event"] = EventText(e);
        }
        a.push_back(x);
    }
    return a;
}

std::string TraceText(const std::vector<sim::TraceEntry>& trace) {
    std::ostringstream os;
    for (const auto& e : trace) {
        os << e.seq << "  t=" << e.clock << "  " << sim::OpName(e.op) << "  ";
        // Bus is bits 20 and up, device bits 15 to 19, function bits 12 to 14, and the offset the
        // low 12 bits. For example, address 0x0F8010 prints 00:1f.0+0x010.
        if (e.op == sim::Op::PciRead || e.op == sim::Op::PciWrite)
            os << BdfText(unsigned(e.address >> 20), unsigned((e.address >> 15) & 0x1F), unsigned((e.address >> 12) & 7))
               << "+" << Hex(e.address & 0xFFF, 3);
        else
            os << Hex(e.address);
        if (e.op == sim::Op::MsrRead || e.op == sim::Op::MsrWrite) os << " cpu " << e.cpu;
        if (e.op == sim::Op::Device || (e.op == sim::Op::Fault && e.device))
            os << " " << DeviceName(e.device) << "#" << e.instance;
        if (e.op == sim::Op::Device || e.op == sim::Op::Fault) os << " " << EventText(e);
        if (e.length) os << " len " << e.length;
        if (e.width) os << " w" << unsigned(e.width);
        // A failed device entry reads "NOT ACKNOWLEDGED". Any other failed entry reads "FAILED".
        os << " = " << Hex(e.value) << (e.failed ? (e.op == sim::Op::Device ? "  NOT ACKNOWLEDGED" : "  FAILED") : "")
           << "\n";
    }
    return os.str();
}

}  // namespace boardsim
