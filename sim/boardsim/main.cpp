// boardsim: the command line of the simulated machine of the current sysroot
// (NORVIK_SYSROOT). Creates it from a board profile, shows it, changes values,
// injects faults and prints the access trace.
#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <memory>
#include <stdexcept>

#include "cli/CommandLine.h"
#include "os/Console.h"
#include "os/Sysroot.h"
#include "sim/Machine.h"
#include "sim/Device.h"
#include "sim/Profile.h"
#include "sim/boardsim/Show.h"
#include "sim/tables/FirmwareModel.h"

using namespace boardsim;

namespace {

// The single exception kind the commands throw when input is bad or the machine refuses a change.
// main catches it as a std::exception, prints "boardsim: " and the message, and exits with 1.
struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Parses decimal or 0x hex through ParseNumber, capped at `max`. On failure it throws a message
// naming `what` and giving the cap through Hex, so each caller's bound shows up in its own error.
u64 Num(const std::string& text, u64 max, const char* what) {
    u64 v = 0;
    if (!ParseNumber(text, max, v))
        throw Failure("bad " + std::string(what) + " '" + text + "' (decimal or 0x hex, at most " + Hex(max) + ")");
    return v;
}

u8 Width(const std::string& text, bool allow8 = false) {
    // Parsing with a cap of 8 lets Num refuse large widths such as 16. The test below then refuses
    // 3, 5, 6 and 7 (and 8 unless allow8), which pass the cap but are not access sizes.
    u64 w = Num(text, 8, "width");
    if (w != 1 && w != 2 && w != 4 && !(allow8 && w == 8))
        throw Failure("width is 1, 2 or 4" + std::string(allow8 ? " or 8" : ""));
    return u8(w);
}

// A byte of a hex dump: one or two hex digits, no 0x.
u8 HexByte(const std::string& text) {
    // The text is checked for one or two bare hex digits before "0x" is put in front of it. Text
    // like "0x1", "123" or "" is therefore refused with the byte message instead of being handed
    // on as "0x0x1" or "0x123".
    u64 v = 0;
    bool digits = !text.empty() && text.size() <= 2 &&
                  text.find_first_not_of("0123456789abcdefABCDEF") == std::string::npos;
    if (!digits || !ParseNumber("0x" + text, 0xFF, v)) throw Failure("bad byte '" + text + "' (two hex digits)");
    return u8(v);
}

// Opens the machine already in the sysroot. Machine::Open gives its reason through `why`, and that
// becomes the Failure text.
std::unique_ptr<sim::Machine> OpenMachine() {
    std::string why;
    auto m = sim::Machine::Open(&why);
    if (!m) throw Failure(why);
    return m;
}

// Every --json output goes through here, as JSON indented by two spaces with a newline after it.
void Print(const Json& j) { std::cout << j.dump(2) << "\n"; }

// ---- commands ----

void Create(const std::string& profileName) {
    sim::Profile p;
    std::string error;
    // An empty --profile falls back to Profile::DefaultName(). Load and Create both report through
    // the one error string, which becomes the Failure.
    if (!sim::Profile::Load(profileName.empty() ? sim::Profile::DefaultName() : profileName, p, error))
        throw Failure(error);
    auto m = sim::Machine::Create(p, &error);
    if (!m) throw Failure(error);
    std::cout << "Created " << p.boardName << " (" << p.name << ") in " << os::SysRoot() << "\n";
}

void Show(bool asJson) {
    auto m = OpenMachine();
    // The text form is built from the same JSON, so `show` and `show --json` report the same data.
    Json j = DescribeMachine(*m);
    if (asJson) Print(j);
    else std::cout << MachineText(j);
}

// The raw strings of `set`, parsed only when an item needs them, so options an item ignores are
// never checked. The defaults are width 1, every processor, any subleaf (empty `sub`) and instance
// 0.
struct SetArgs {
    std::string what;
    std::vector<std::string> values;
    std::string width = "1";
    std::string cpu = "all";
    std::string sub;
    std::string instance = "0";
};

// `set MODEL ARGS...`: the device model changes its own state.
void SetDevice(sim::Machine& m, sim::DeviceModel& model, const SetArgs& a) {
    // The instance is taken as a 16-bit number. The loop below then requires this machine to have
    // that kind and instance, so a model that exists but is absent from the board is refused
    // before its Set runs.
    const u16 instance = u16(Num(a.instance, 0xFFFF, "instance"));
    bool present = false;
    for (auto [kind, inst] : m.DeviceInstances()) present = present || (kind == model.Kind() && inst == instance);
    if (!present) throw Failure("the machine has no [" + std::string(model.Name()) + "] #" + std::to_string(instance));
    sim::Machine::Guard g(m);
    sim::DeviceContext ctx(m, model.Kind(), instance);
    std::string error;
    if (!model.Set(ctx, a.values, error)) throw Failure("set " + std::string(model.Name()) + ": " + error);
}

void Set(const SetArgs& a) {
    auto m = OpenMachine();
    const auto& v = a.values;
    // A device model's name is tried before the built-in items. Its values go to the model's own
    // Set and are not counted by `need`.
    if (sim::DeviceModel* model = sim::FindDeviceModel(a.what)) return SetDevice(*m, *model, a);
    // Each built-in item takes an exact number of values; any other count throws that item's usage
    // line.
    auto need = [&](size_t n, const char* form) {
        if (v.size() != n) throw Failure(std::string("usage: boardsim set ") + form);
    };
    if (a.what == "port") {
        need(2, "port PORT VALUE");
        // The port is bounded to 16 bits and the value to a byte. A false return from SetPortByte
        // is reported as a full port table.
        if (!m->SetPortByte(u16(Num(v[0], 0xFFFF, "port")), u8(Num(v[1], 0xFF, "value"))))
            throw Failure("the port table is full");
    } else if (a.what == "pci") {
        need(3, "pci BB:DD.F OFFSET VALUE [--width W]");
        u8 bus, dev, fn;
        if (!ParseBdf(v[0], bus, dev, fn)) throw Failure("bad PCI function '" + v[0] + "' (BB:DD.F, hex)");
        u8 w = Width(a.width);
        // Offsets reach 0xFFF, a 4 KB configuration space. The value's cap follows the width: a
        // width of 2 gives (1 << 16) - 1 = 0xFFFF.
        u16 offset = u16(Num(v[1], 0xFFF, "offset"));
        if (!m->PokePci(bus, dev, fn, offset, w, u32(Num(v[2], (u64(1) << (8 * w)) - 1, "value"))))
            throw Failure("no PCI function " + v[0] + " or offset beyond its configuration space");
    } else if (a.what == "mem") {
        need(2, "mem ADDRESS VALUE [--width W]");
        u8 w = Width(a.width, true);
        // Width 8 uses all ones as the cap because shifting 1 by 64 is undefined. Width 4 gives
        // 0xFFFFFFFF.
        u64 value = Num(v[1], w == 8 ? ~u64(0) : (u64(1) << (8 * w)) - 1, "value");
        u8 bytes[8];
        // The value is split low byte first, and only the first `w` bytes are passed on. For
        // example, 0x1234 with width 2 becomes bytes 0x34, 0x12.
        for (int i = 0; i < 8; ++i) bytes[i] = u8(value >> (8 * i));
        if (!m->PokeMemory(Num(v[0], ~u64(0), "address"), bytes, w))
            throw Failure("the address is not in a ram or rom region");
    } else if (a.what == "msr") {
        need(2, "msr MSR VALUE [--cpu N|all]");
        u32 msr = u32(Num(v[0], 0xFFFFFFFF, "MSR"));
        u64 value = Num(v[1], ~u64(0), "value");
        // With "all" the MSR is set on processors 0 through total - 1. A number sets only that
        // one, capped at total - 1. The first full table stops the loop.
        u32 total = m->GetTopology().Total();
        u32 first = 0, last = total - 1;
        if (a.cpu != "all") first = last = u32(Num(a.cpu, total - 1, "processor"));
        for (u32 c = first; c <= last; ++c)
            if (!m->SetMsr(c, msr, value)) throw Failure("the MSR table is full");
    } else if (a.what == "cpuid") {
        need(5, "cpuid LEAF EAX EBX ECX EDX [--sub N]");
        sim::CpuidRegs r {u32(Num(v[1], 0xFFFFFFFF, "EAX")), u32(Num(v[2], 0xFFFFFFFF, "EBX")),
                          u32(Num(v[3], 0xFFFFFFFF, "ECX")), u32(Num(v[4], 0xFFFFFFFF, "EDX"))};
        // An empty --sub stores 0xFFFFFFFF, the help's "any" subleaf. An explicit subleaf is
        // therefore capped at 0xFFFFFFFE so it never takes that value.
        u32 sub = a.sub.empty() ? 0xFFFFFFFF : u32(Num(a.sub, 0xFFFFFFFE, "subleaf"));
        if (!m->SetCpuid(u32(Num(v[0], 0xFFFFFFFF, "leaf")), sub, r)) throw Failure("the CPUID table is full");
    } else if (a.what == "top-of-memory") {
        need(1, "top-of-memory ADDRESS");
        m->SetTopOfMemory(u32(Num(v[0], 0xFFFFFFFF, "address")));
    } else if (a.what == "bios-info") {
        // "none" on its own clears the record by passing nullptr. Anything else must be exactly 64
        // bytes, each one or two bare hex digits.
        if (v.size() == 1 && v[0] == "none") {
            m->SetBiosInfo(nullptr);
        } else {
            need(64, "bios-info HH HH ... (64 bytes) | none");
            u8 record[64];
            for (size_t i = 0; i < 64; ++i) record[i] = HexByte(v[i]);
            m->SetBiosInfo(&record);
        }
    } else {
        throw Failure("unknown item '" + a.what +
                      "' (port, pci, mem, msr, cpuid, top-of-memory, bios-info, or a device model's name)");
    }
}

// The raw strings of `fault`. `count` defaults to "always" and `skip` to "0"; the other fields
// stay empty unless given.
struct FaultArgs {
    std::string action;
    std::string op;
    std::string at, range, pci;
    std::string count = "always";
    std::string device, code, value;  // empty when not given
    std::string skip = "0";
    bool asJson = false;
};

// What --at takes for a device fault's code, in words; empty when the model
// consults the code's rules at any address. (No address but the highest is
// asked: a model with a limit refuses that one.)
std::string DeviceAddressLimit(const sim::DeviceModel* model, const sim::Fault& f) {
    // The rule is copied with first and last set to all ones and checked with the value flag true.
    // A missing --value then cannot mask the answer, and only an Address refusal yields the
    // model's limit text.
    sim::Fault highest = f;
    highest.first = highest.last = ~u64(0);
    const sim::FaultRefusal refusal = model ? model->CheckFault(highest, true) : sim::FaultRefusal {};
    return refusal.part == sim::FaultRefusal::Part::Address ? refusal.limit : "";
}

// An address of --at or --range: a device fault's is refused with what the
// model takes.
u64 Address(const std::string& text, const sim::DeviceModel* model, const sim::Fault& f) {
    // Only device faults consult the model. When it has a limit, a text that does not parse is
    // refused with that limit in the message. Whether the number fits the limit is left to
    // CheckDeviceFault, once the whole rule is filled in.
    const std::string limit = f.op == sim::Op::Device ? DeviceAddressLimit(model, f) : "";
    if (limit.empty()) return Num(text, ~u64(0), "address");
    u64 v = 0;
    if (!ParseNumber(text, ~u64(0), v)) throw Failure("bad address '" + text + "' (decimal or 0x hex; " + limit + ")");
    return v;
}

// The models that take faults. Their own lists of codes (FaultCodes) are
// what both the check of a rule and the help go by.
std::vector<const sim::DeviceModel*> FaultingModels() {
    // Models with at least one fault code, in the order AllDeviceModels gives them. Both the help
    // and the error lists below are built from this list.
    std::vector<const sim::DeviceModel*> models;
    for (const sim::DeviceModel* m : sim::AllDeviceModels())
        if (!m->FaultCodes().empty()) models.push_back(m);
    return models;
}

std::string CodeNames(const sim::DeviceModel& model) {
    std::string names;
    // Joins the model's code names with ", ".
    for (const sim::NamedCode& c : model.FaultCodes()) names += std::string(names.empty() ? "" : ", ") + c.name;
    return names;
}

// The model --device names (by name or number), one that takes faults.
const sim::DeviceModel& FaultingModel(const std::string& text) {
    u16 kind = 0;
    // `named` is set only when the text gives a kind and a model exists for it. This separates
    // three errors: no --device at all, a model that takes no faults, and an unknown name.
    const sim::DeviceModel* named = DeviceKindFromText(text, kind) ? sim::FindDeviceModel(kind) : nullptr;
    if (named && !named->FaultCodes().empty()) return *named;
    std::string names;
    for (const sim::DeviceModel* m : FaultingModels()) names += std::string(names.empty() ? "" : ", ") + m->Name();
    const std::string list = " (the devices that take faults: " + names + ")";
    if (text.empty()) throw Failure("a device fault needs --device" + list);
    if (named) throw Failure("device '" + text + "' takes no faults" + list);
    throw Failure("unknown device '" + text + "'" + list);
}

// The fault code --code names, one of the model's.
u16 FaultCode(const sim::DeviceModel& model, const std::string& text) {
    u16 code = 0;
    // On a failed lookup, empty text means --code was not given. Any other text is an unknown
    // code. Both messages list the model's code names.
    if (sim::CodeFromName(model.FaultCodes(), text, code)) return code;
    const std::string list = " (" + CodeNames(model) + ")";
    if (text.empty()) throw Failure("a device fault needs --code" + list);
    throw Failure("unknown fault code '" + text + "'" + list);
}

// A model's codes for the help, in groups that --at names the same thing
// for: "a|b (or 1|2)", what --at names, and what --value is for a code
// that needs one.
std::vector<std::string> CodeGroups(const sim::DeviceModel& model) {
    std::vector<std::string> groups;
    std::string names, numbers, address, values;
    // Appends one group: "names (or numbers)", then the indented address limit if there is one,
    // then the lines for codes that need --value. It resets names, numbers and values but keeps
    // `address`, which the next code is compared against.
    const auto close = [&] {
        const std::string at = address.empty() ? "" : "      " + address + "\n";
        groups.push_back(names + " (or " + numbers + ")\n" + at + values);
        names = numbers = values = "";
    };
    for (const sim::NamedCode& c : model.FaultCodes()) {
        sim::Fault rule;  // at any address
        rule.op = sim::Op::Device;
        rule.device = model.Kind();
        rule.code = c.code;
        const std::string at = DeviceAddressLimit(&model, rule);
        // Codes in a row that share an address limit form one group, and a change of limit closes
        // the group before it. For example, codes a and b with no limit and c with limit L give
        // "a|b (or 1|2)" and then "c (or 3)" with L indented under it.
        if (!names.empty() && at != address) close();
        names += (names.empty() ? "" : "|") + std::string(c.name);
        numbers += (numbers.empty() ? "" : "|") + std::to_string(c.code);
        address = at;
        // With the value flag false and no address set, a Value refusal can only mean this code
        // needs --value. Its limit text says what the value must be.
        const sim::FaultRefusal need = model.CheckFault(rule, false);
        if (need.part == sim::FaultRefusal::Part::Value)
            values += "      " + std::string(c.name) + " --value: " + need.limit + "\n";
    }
    // Closes the last group. FaultingModels only yields models with codes, so this never closes an
    // empty group.
    close();
    return groups;
}

// The help's lines on device faults; models whose codes agree share theirs.
std::string DeviceFaultHelp() {
    struct Shared {
        std::string names, numbers;
        std::vector<std::string> groups;
    };
    std::vector<Shared> shared;
    for (const sim::DeviceModel* m : FaultingModels()) {
        std::vector<std::string> groups = CodeGroups(*m);
        // Models whose group lists are equal share one entry, with their names and kinds joined by
        // "|".
        auto same = std::find_if(shared.begin(), shared.end(), [&](const Shared& s) { return s.groups == groups; });
        if (same == shared.end()) {
            shared.push_back({m->Name(), std::to_string(m->Kind()), groups});
        } else {
            same->names += "|" + std::string(m->Name());
            same->numbers += "|" + std::to_string(m->Kind());
        }
    }
    std::string text;
    for (const Shared& s : shared)
        for (const std::string& group : s.groups)
            text += "  --device " + s.names + " (or " + s.numbers + ") --code " + group;
    return text;
}

// Refuses a device fault that could never fire, naming what the model takes.
void CheckDeviceFault(const sim::DeviceModel* model, const sim::Fault& f, const FaultArgs& a) {
    // A null model means the rule is not a device fault, so there is nothing to check.
    if (!model) return;
    // The value flag tells the model whether --value was given, so it can tell a missing value
    // from a bad one.
    const sim::FaultRefusal refusal = model->CheckFault(f, !a.value.empty());
    switch (refusal.part) {
    case sim::FaultRefusal::Part::None: return;
    case sim::FaultRefusal::Part::Address:
        // An address refusal names --range when one was given, and --at otherwise.
        if (!a.range.empty()) throw Failure("bad range '" + a.range + "' (" + refusal.limit + ")");
        throw Failure("bad address '" + a.at + "' (" + refusal.limit + ")");
    case sim::FaultRefusal::Part::Value:
        if (a.value.empty()) throw Failure("--code " + a.code + " needs --value (" + refusal.limit + ")");
        throw Failure("bad value '" + a.value + "' (" + refusal.limit + ")");
    }
}

void FaultCmd(const FaultArgs& a) {
    auto m = OpenMachine();
    // clear and list use no other options.
    if (a.action == "clear") {
        m->ClearFaults();
        return;
    }
    if (a.action == "list") {
        auto faults = m->Faults();
        if (a.asJson) {
            Json j = Json::array();
            for (const auto& f : faults) j.push_back(FaultJson(f));
            Print(j);
        } else {
            for (const auto& f : faults) std::cout << FaultText(f) << "\n";
        }
        return;
    }
    if (a.action != "add") throw Failure("unknown fault action '" + a.action + "' (add, clear or list)");
    sim::Fault f;
    if (!sim::OpFromName(a.op, f.op))
        throw Failure("unknown request kind '" + a.op +
                      "' (port-read, port-write, pci-read, pci-write, mem-read, mem-write, set-memory-block, "
                      "msr-read, msr-write, cpuid, top-of-memory, bios-info, board-check, device)");
    // At most one address option may be given. With none, f.first and f.last stay as sim::Fault
    // sets them.
    if (int(!a.at.empty()) + int(!a.range.empty()) + int(!a.pci.empty()) > 1)
        throw Failure("give one of --at, --range, --pci");
    const sim::DeviceModel* model = nullptr;
    // Only device faults take --device and --code, and they need both: FaultingModel and FaultCode
    // throw when either is missing.
    if (f.op == sim::Op::Device) {
        model = &FaultingModel(a.device);
        f.device = model->Kind();
        f.code = FaultCode(*model, a.code);
    } else if (!a.device.empty() || !a.code.empty()) {
        throw Failure("--device and --code go with device faults only");
    }
    if (!a.at.empty()) {
        // A single address is a range of one: first equals last.
        f.first = f.last = Address(a.at, model, f);
    } else if (!a.range.empty()) {
        // The range is split at its first dash, so "0x10-0x20" gives first 0x10 and last 0x20.
        // Each side is parsed separately through Address.
        size_t dash = a.range.find('-');
        if (dash == std::string::npos) throw Failure("--range is FIRST-LAST");
        f.first = Address(a.range.substr(0, dash), model, f);
        f.last = Address(a.range.substr(dash + 1), model, f);
        if (f.last < f.first) throw Failure("--range ends before it starts");
    } else if (!a.pci.empty()) {
        // A PCI function names configuration addresses; on other requests it
        // would stand for ports or physical memory that merely share the numbers.
        if (f.op != sim::Op::PciRead && f.op != sim::Op::PciWrite)
            throw Failure("--pci goes with pci-read and pci-write only");
        u8 bus, dev, fn;
        if (!ParseBdf(a.pci, bus, dev, fn)) throw Failure("bad PCI function '" + a.pci + "' (BB:DD.F, hex)");
        // A whole PCI function covers configuration offsets 0 through 0xFFF from its address at
        // offset 0.
        f.first = sim::PciAddress(bus, dev, fn, 0);
        f.last = f.first + 0xFFF;
    }
    // "always" is stored as -1. A number is capped at 0x7FFFFFFF so it fits in i32, and 0 is
    // refused below.
    f.count = a.count == "always" ? -1 : i32(Num(a.count, 0x7FFFFFFF, "count"));
    if (f.count == 0) throw Failure("--count is at least 1 (or 'always')");
    // `skip` counts the matching requests or events that pass before the rule starts to fail them.
    f.skip = u32(Num(a.skip, 0xFFFFFFFF, "skip count"));
    if (!a.value.empty()) f.value = Num(a.value, ~u64(0), "value");
    // The model is checked only after addresses, count, skip and value are all in place, because
    // its refusal may concern any of them.
    if (f.op == sim::Op::Device) CheckDeviceFault(model, f, a);
    if (!m->AddFault(f)) throw Failure("the fault table is full");
}

// `trace --keep NAME,...|all`: which device models' events the trace keeps.
void KeepInTrace(sim::Machine& m, const std::string& names) {
    // An empty `kinds` list stands for "all". The loop runs while `at` is at most the size, so an
    // empty piece (a trailing comma or ",,") reaches DeviceKindFromText as an empty name. For
    // example, "a,b" gives "a" (at 0, comma 1), then "b" (at 2, no comma, so the size 3), and
    // stops at 4.
    std::vector<u16> kinds;
    if (names != "all") {
        for (size_t at = 0; at <= names.size();) {
            size_t comma = names.find(',', at);
            if (comma == std::string::npos) comma = names.size();
            const std::string name = names.substr(at, comma - at);
            u16 kind = 0;
            // Kind 0 is refused along with unknown names.
            if (!DeviceKindFromText(name, kind) || kind == 0) throw Failure("unknown device '" + name + "'");
            kinds.push_back(kind);
            at = comma + 1;
        }
    }
    // The machine refuses a list of more than 8 models.
    if (!m.KeepInTrace(kinds)) throw Failure("the trace keeps at most 8 device models");
}

void TraceCmd(bool clear, bool asJson, const std::string& last, const std::string& keep) {
    auto m = OpenMachine();
    // --keep only changes what is recorded from now on. It returns without printing and ignores
    // the other options.
    if (!keep.empty()) return KeepInTrace(*m, keep);
    auto trace = m->Trace();
    if (!last.empty()) {
        u64 n = Num(last, 0xFFFFFFFF, "count");
        // Keeps the newest n entries. --last 0 prints nothing, and a shorter trace is left as it
        // is.
        if (trace.size() > n) trace.erase(trace.begin(), trace.end() - long(n));
    }
    if (asJson) Print(TraceJson(trace));
    else std::cout << TraceText(trace);
    // Clearing happens after printing and empties the whole trace, including entries that --last
    // left unprinted.
    if (clear) m->ClearTrace();
}

void DumpSmbios(const std::string& file) {
    auto m = OpenMachine();
    std::string error;
    // The dump is written by sim::tables::WriteMachineSmbiosDump, and its error string becomes the
    // Failure.
    if (!sim::tables::WriteMachineSmbiosDump(*m, file, error)) throw Failure(error);
}

void Profiles() {
    // A profile that fails to load is still listed, with its error, so the remaining profiles are
    // still shown.
    for (const auto& name : sim::Profile::Available()) {
        sim::Profile p;
        std::string error;
        if (sim::Profile::Load(name, p, error))
            std::cout << name << (name == sim::Profile::DefaultName() ? " (default)" : "") << "  " << p.boardName
                      << " by " << p.maker << ", " << p.cpuVendor << "\n";
        else
            std::cout << name << "  (unreadable: " << error << ")\n";
    }
}

}  // namespace

int main(int argc, char** argv) {
    os::OpenStandardStreams();
    CLI::App app {"boardsim: the simulated machine of the sysroot named by NORVIK_SYSROOT.\n"
                  "Numbers are decimal or 0x hex; PCI functions are BB:DD.F in hex."};
    // Exactly one subcommand must be given, so the dispatch below runs exactly one command.
    app.require_subcommand(1);

    std::string profile;
    auto* create = app.add_subcommand("create", "Create the machine from a board profile (replaces any machine)");
    create->add_option("--profile", profile, "Profile name (see `profiles`) or file path; default " +
                                                 sim::Profile::DefaultName());

    bool showJson = false;
    auto* show = app.add_subcommand("show", "Show the board, processors, PCI functions, memory, faults");
    show->add_flag("--json", showJson, "As JSON");

    SetArgs setArgs;
    auto* set = app.add_subcommand("set", "Change a value in the machine (not traced, write masks ignored):\n"
                                          "  set port PORT VALUE                 a latch byte\n"
                                          "  set pci BB:DD.F OFFSET VALUE [--width 1|2|4]\n"
                                          "  set mem ADDRESS VALUE [--width 1|2|4|8]   ram or rom\n"
                                          "  set msr MSR VALUE [--cpu N|all]\n"
                                          "  set cpuid LEAF EAX EBX ECX EDX [--sub N]\n"
                                          "  set top-of-memory ADDRESS\n"
                                          "  set bios-info HH HH ... (64 hex bytes) | none\n"
                                          "  set MODEL ARGS... [--instance N]   a device model's own items:\n"
                                          "      smbus-pch|smbus-ich|smbus-amd busy-reads N\n"
                                          "      smbus-register-file register C [HH ...]\n"
                                          "      led-controller flash FILE | lock");
    set->add_option("what", setArgs.what, "port, pci, mem, msr, cpuid, top-of-memory, bios-info")->required();
    set->add_option("values", setArgs.values, "Values of the item");
    set->add_option("--width", setArgs.width, "Bytes (pci, mem)");
    set->add_option("--cpu", setArgs.cpu, "Processor number, or all (msr)");
    set->add_option("--sub", setArgs.sub, "Subleaf (cpuid); default any");
    set->add_option("--instance", setArgs.instance, "Instance of a device model (default 0)");

    FaultArgs faultArgs;
    auto* fault = app.add_subcommand("fault", "Make requests fail:\n"
                                              "  fault add OP [--at A | --range A-B | --pci BB:DD.F] [--count N]\n"
                                              "            [--skip N] [--device MODEL --code NAME [--value V]]\n"
                                              "  fault list [--json]\n"
                                              "  fault clear\n"
                                              "OP: port-read port-write pci-read pci-write mem-read mem-write\n"
                                              "    set-memory-block msr-read msr-write cpuid top-of-memory\n"
                                              "    bios-info board-check device\n"
                                              "Device faults (OP device), each code under what --at or --range\n"
                                              "names for it:\n" +
                                                  DeviceFaultHelp() +
                                                  "fault list shows each rule with its addresses (or 'any address').");
    fault->add_option("action", faultArgs.action, "add, list or clear")->required();
    fault->add_option("op", faultArgs.op, "Request kind (add)");
    fault->add_option("--at", faultArgs.at, "One address (port, physical address, MSR, leaf)");
    fault->add_option("--range", faultArgs.range, "Addresses FIRST-LAST");
    fault->add_option("--pci", faultArgs.pci, "A whole PCI function");
    fault->add_option("--count", faultArgs.count, "Fail this many times, or always (default)");
    fault->add_option("--device", faultArgs.device, "Device model name or kind (device faults), e.g. smbus");
    fault->add_option("--code", faultArgs.code, "Fault code of the device model, by name or number");
    fault->add_option("--value", faultArgs.value, "A value the fault uses (e.g. the wrong count)");
    fault->add_option("--skip", faultArgs.skip, "Let this many matching requests or events pass first");
    fault->add_flag("--json", faultArgs.asJson, "As JSON (list)");

    bool traceClear = false, traceJson = false;
    std::string traceLast, traceKeep;
    auto* trace = app.add_subcommand("trace", "Print the access trace, oldest first");
    trace->add_flag("--clear", traceClear, "Empty the trace after printing");
    trace->add_flag("--json", traceJson, "As JSON");
    trace->add_option("--last", traceLast, "Only the newest N entries");
    trace->add_option("--keep", traceKeep,
                      "From now on keep only the events of these device models (e.g. smbus,led-controller), "
                      "or every entry again (all); prints nothing");

    auto* profiles = app.add_subcommand("profiles", "List the board profiles");

    std::string dumpFile;
    auto* dumpSmbios = app.add_subcommand("dump-smbios", "Write the board's SMBIOS entry point and table as a dump "
                                                         "file (read it with dmidecode --from-dump FILE)");
    dumpSmbios->add_option("FILE", dumpFile, "The dump file to write")->required();

    cli::RefuseEmptyValues(app);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Parse errors, including requests for help, go to cli::Exit, which gives the exit code.
        return cli::Exit(app, e);
    }
    try {
        if (create->parsed()) Create(profile);
        else if (show->parsed()) Show(showJson);
        else if (set->parsed()) Set(setArgs);
        else if (fault->parsed()) FaultCmd(faultArgs);
        else if (trace->parsed()) TraceCmd(traceClear, traceJson, traceLast, traceKeep);
        else if (profiles->parsed()) Profiles();
        else if (dumpSmbios->parsed()) DumpSmbios(dumpFile);
    } catch (const std::exception& e) {
        // Any std::exception, Failure included, is printed with the program's name and ends with
        // exit status 1.
        std::cerr << "boardsim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
