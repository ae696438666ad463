// Reading board profiles. The files are outside input: every line is checked
// and an error names the file and line.
#include "sim/Profile.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

#include "common/Checksum.h"
#include "sim/Device.h"
#include "sim/State.h"

namespace sim {
namespace {

// Both the file size check in Load and the text size check in Parse use this limit.
constexpr size_t kMaxProfileBytes = 1 << 20;

// Thrown by any check inside the parser and caught only in Profile::Parse, where it becomes one
// "source:line: text" message.
struct ParseError {
    int line;
    std::string text;
};

[[noreturn]] void Throw(int line, const std::string& text) { throw ParseError {line, text}; }

// Decimal, or hex after "0x"/"0X"; "0x" alone has no digits after the prefix, falls back to
// decimal and fails on the 'x'.
bool ParseU64(const std::string& t, u64& out) {
    if (t.empty()) return false;
    int base = 10;
    size_t i = 0;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        base = 16;
        i = 2;
    }
    u64 v = 0;
    for (; i < t.size(); ++i) {
        int d;
        char c = t[i];
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        else return false;
        // Refuses a digit that would overflow: for base 10, v may be at most (2^64 - 1 - d) / 10,
        // so 18446744073709551615 parses and ...616 is refused.
        if (v > (~u64(0) - u64(d)) / u64(base)) return false;
        v = v * u64(base) + u64(d);
    }
    out = v;
    return true;
}

// The line's numbers are read only after Args has checked the count, so arg is within l.args here.
u64 Number(const ProfileLine& l, size_t arg, u64 max, const char* what) {
    u64 v = 0;
    const std::string& t = l.args[arg];
    if (!ParseU64(t, v)) Throw(l.line, "bad " + std::string(what) + " '" + t + "' (a number, decimal or 0x hex)");
    if (v > max) {
        std::ostringstream os;
        os << what << " '" << t << "' is too large (at most 0x" << std::hex << max << ")";
        Throw(l.line, os.str());
    }
    return v;
}

// Exactly two hex digits, no prefix: "0a" gives 10, while "a" or "0x0a" are refused.
u8 HexByte(const ProfileLine& l, const std::string& t) {
    u64 v = 0;
    if (t.size() != 2 || !std::isxdigit(u8(t[0])) || !std::isxdigit(u8(t[1])) || !ParseU64("0x" + t, v))
        Throw(l.line, "bad byte '" + t + "' (two hex digits)");
    return u8(v);
}

void Args(const ProfileLine& l, size_t min, size_t max) {
    if (l.args.size() < min || l.args.size() > max) {
        std::string want = min == max ? std::to_string(min) : std::to_string(min) + " to " + std::to_string(max);
        Throw(l.line, "'" + l.key + "' takes " + want + " values, found " + std::to_string(l.args.size()));
    }
}

// The text is the trimmed rest of the line after the key, so a key standing alone is refused.
void NeedText(const ProfileLine& l) {
    if (l.rest.empty()) Throw(l.line, "'" + l.key + "' needs a text");
}

// Splits a line at blanks; "#" at the start or after a blank starts a comment.
std::string StripComment(const std::string& raw) {
    for (size_t i = 0; i < raw.size(); ++i)
        if (raw[i] == '#' && (i == 0 || std::isspace(u8(raw[i - 1])))) return raw.substr(0, i);
    return raw;
}

std::string Trim(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && std::isspace(u8(s[b]))) ++b;
    while (e > b && std::isspace(u8(s[e - 1]))) --e;
    return s.substr(b, e - b);
}

// Splits on whitespace; rest is the text after the first occurrence of the key, trimmed, which
// keeps inner spacing of free texts such as names.
ProfileLine Tokenize(int lineNo, const std::string& text) {
    ProfileLine l;
    l.line = lineNo;
    std::istringstream in(text);
    in >> l.key;
    std::string a;
    while (in >> a) l.args.push_back(a);
    size_t at = text.find(l.key) + l.key.size();
    l.rest = Trim(text.substr(at));
    return l;
}

// Holds the state of one pass over the lines: the current section, the sections seen once, whether
// an open device section is collecting lines, and values completed only in Finish.
class Parser {
public:
    Parser(Profile& p) : p_(p) {}

    // Control characters other than tab and carriage return are refused before comments are
    // stripped, so they are caught even inside a comment.
    void Line(int lineNo, const std::string& raw) {
        for (char c : raw)
            if (u8(c) < 0x20 && c != '\t' && c != '\r') Throw(lineNo, "control character in line");
        std::string text = Trim(StripComment(raw));
        if (text.empty()) return;
        if (text.front() == '[') return OpenSection(lineNo, text);
        if (section_.empty()) Throw(lineNo, "'" + text + "' stands before any [section]");
        ProfileLine l = Tokenize(lineNo, text);
        // Lines of a device model's section are kept raw and checked only by the model when the
        // section closes.
        if (device_) {
            p_.devices.back().lines.push_back(l);
            return;
        }
        // Section names reaching this chain have been accepted by OpenSection; device sections are
        // handled above, so every other name here matches one branch.
        if (section_ == "board") Board(l);
        else if (section_ == "processor") Processor(l);
        else if (section_ == "memory") Memory(l);
        else if (section_ == "pci") Pci(l);
        else if (section_ == "msr") Msr(l);
        else if (section_ == "cpuid") Cpuid(l);
        else if (section_ == "ports") Ports(l);
        else if (section_ == "bios-info") BiosInfo(l);
    }

    // Must run after the last line: it closes the last device section, checks the collected
    // memory, processor and BIOS data and fills in the checksum byte.
    void Finish() {
        CloseDevice();
        FinishMemory();
        FinishCpu();
        if (p_.hasBiosInfo && biosBytes_ != 64)
            Throw(biosLine_, "[bios-info] holds " + std::to_string(biosBytes_) + " bytes; the record has 64");
        // The checksum byte is zeroed first, then set to 0x100 minus the sum ByteSum gives for all
        // 64 bytes, truncated to 8 bits.
        if (checksumAt_ >= 0) {
            p_.biosInfo[size_t(checksumAt_)] = 0;
            p_.biosInfo[size_t(checksumAt_)] = u8(0x100 - ByteSum(p_.biosInfo.data(), p_.biosInfo.size()));
        }
    }

private:
    // The previous device section is closed before the new header is read, so its model's error is
    // reported even if this header is bad.
    void OpenSection(int lineNo, const std::string& text) {
        if (text.back() != ']') Throw(lineNo, "section header without ']'");
        CloseDevice();
        std::istringstream in(text.substr(1, text.size() - 2));
        std::string name, arg, extra;
        in >> name >> arg >> extra;
        if (name.empty()) Throw(lineNo, "empty section name");
        if (!extra.empty()) Throw(lineNo, "section [" + name + "] takes at most one argument");
        // Sections in this set may appear once and take no argument; [pci] takes a BB:DD.F
        // argument and may repeat; a device model's name opens that model's section.
        static const std::set<std::string> once = {"board", "processor", "memory", "msr", "cpuid", "ports", "bios-info"};
        section_ = name;
        if (once.count(name)) {
            if (!arg.empty()) Throw(lineNo, "section [" + name + "] takes no argument");
            if (!seen_.insert(name).second) Throw(lineNo, "section [" + name + "] given twice");
            if (name == "cpuid") p_.hasCpuid = true;
            if (name == "bios-info") {
                p_.hasBiosInfo = true;
                biosLine_ = lineNo;
            }
        } else if (name == "pci") {
            OpenPci(lineNo, arg);
        } else if (FindDeviceModel(name)) {
            device_ = true;
            ProfileSection sec;
            sec.line = lineNo;
            sec.name = name;
            sec.arg = arg;
            p_.devices.push_back(sec);
        } else {
            Throw(lineNo, "unknown section [" + name + "]");
        }
    }

    // The model's CheckSection sees every collected line; its error is reported at the section
    // header's line.
    void CloseDevice() {
        if (!device_) return;
        device_ = false;
        const ProfileSection& sec = p_.devices.back();
        std::string error;
        if (!FindDeviceModel(sec.name)->CheckSection(sec, error)) throw ParseError {sec.line, error};
    }

    // Each key here may repeat; the last value wins.
    void Board(const ProfileLine& l) {
        if (l.key == "name") NeedText(l), p_.boardName = l.rest;
        else if (l.key == "maker") NeedText(l), p_.maker = l.rest;
        else if (l.key == "audio-driver-version") NeedText(l), p_.audioDriverVersion = l.rest;
        else if (l.key == "audio-driver-name") NeedText(l), p_.audioDriverName = l.rest;
        else if (l.key == "subsystem-vendor") Args(l, 1, 1), p_.subsystemVendor = u16(Number(l, 0, 0xFFFF, "vendor ID"));
        else Unknown(l);
    }

    void Processor(const ProfileLine& l) {
        if (l.key == "vendor") {
            Args(l, 1, 1);
            p_.cpuVendor = l.args[0];
        } else if (l.key == "groups") {
            // Between 1 and kMaxGroups counts of 1 to 64 each; a later 'groups' line replaces an
            // earlier one and its total must stay within kMaxProcessors.
            Args(l, 1, kMaxGroups);
            p_.groups.clear();
            u32 total = 0;
            for (size_t i = 0; i < l.args.size(); ++i) {
                u32 n = u32(Number(l, i, 64, "processors per group"));
                if (n == 0) Throw(l.line, "a processor group needs at least one processor");
                p_.groups.push_back(n);
                total += n;
            }
            if (total > kMaxProcessors) Throw(l.line, "too many processors");
        } else {
            Unknown(l);
        }
    }

    // Region keys share one path: ram and rom take an optional 'locked', hole, fail and ecam take
    // exactly base and length.
    void Memory(const ProfileLine& l) {
        static const std::pair<const char*, MemKind> kinds[] = {
            {"ram", MemKind::Ram},   {"rom", MemKind::Rom},   {"hole", MemKind::Hole},
            {"fail", MemKind::Fail}, {"ecam", MemKind::Ecam}};
        for (const auto& [key, kind] : kinds) {
            if (l.key != key) continue;
            const bool data = kind == MemKind::Ram || kind == MemKind::Rom;
            Args(l, 2, data ? 3 : 2);
            if (l.args.size() == 3 && l.args[2] != "locked") Throw(l.line, "unexpected '" + l.args[2] + "' (only 'locked')");
            MemRegionSpec r;
            r.line = l.line;
            r.base = Number(l, 0, ~u64(0), "base");
            r.length = Number(l, 1, ~u64(0), "length");
            r.kind = kind;
            r.needsUnlock = l.args.size() == 3;
            if (r.length == 0) Throw(l.line, "a region needs a length");
            // A region ending at the very top, such as base 0xFFFFFFFFFFFFF000 with length 0x1000,
            // passes; one byte more wraps and is refused.
            if (r.base + r.length - 1 < r.base) Throw(l.line, "region runs past the top of the address space");
            if (kind == MemKind::Ecam && (r.base % (1 << 20) != 0 || r.length % (1 << 20) != 0))
                Throw(l.line, "an ecam window is whole 1 MB buses");
            p_.memory.push_back(r);
            return;
        }
        if (l.key == "unmapped") {
            Args(l, 1, 1);
            if (l.args[0] != "ones" && l.args[0] != "fail") Throw(l.line, "'unmapped' is 'ones' or 'fail'");
            p_.unmappedFails = l.args[0] == "fail";
        } else if (l.key == "top-of-memory") {
            Args(l, 1, 1);
            p_.topOfMemory = u32(Number(l, 0, 0xFFFFFFFF, "address"));
        } else if (l.key == "bytes") {
            // Up to 4095 bytes on one line after the address; each is two hex digits.
            Args(l, 2, 4096);
            MemBytesSpec b {l.line, Number(l, 0, ~u64(0), "address"), {}};
            for (size_t i = 1; i < l.args.size(); ++i) b.bytes.push_back(HexByte(l, l.args[i]));
            p_.memoryBytes.push_back(b);
        } else if (l.key == "dword") {
            Args(l, 2, 2);
            u32 v = u32(Number(l, 1, 0xFFFFFFFF, "value"));
            // The dword is stored little-endian: 0x11223344 becomes the bytes 44 33 22 11.
            p_.memoryBytes.push_back({l.line, Number(l, 0, ~u64(0), "address"),
                                      {u8(v), u8(v >> 8), u8(v >> 16), u8(v >> 24)}});
        } else if (l.key == "text") {
            if (l.args.size() < 2) Throw(l.line, "'text' takes an address and a text");
            u64 address = Number(l, 0, ~u64(0), "address");
            // The text keeps inner spacing and is stored as raw characters with no terminating
            // zero.
            std::string t = Trim(l.rest.substr(l.args[0].size()));
            p_.memoryBytes.push_back({l.line, address, std::vector<u8>(t.begin(), t.end())});
        } else {
            Unknown(l);
        }
    }

    // Runs on a sorted copy, so p_.memory keeps the profile's order; an overlap is reported at the
    // later of the two lines.
    void FinishMemory() {
        auto regions = p_.memory;
        std::sort(regions.begin(), regions.end(), [](auto& a, auto& b) { return a.base < b.base; });
        for (size_t i = 1; i < regions.size(); ++i) {
            if (regions[i - 1].base + regions[i - 1].length - 1 >= regions[i].base)
                Throw(std::max(regions[i].line, regions[i - 1].line),
                      "region overlaps the region of line " + std::to_string(std::min(regions[i].line, regions[i - 1].line)));
        }
        if (regions.size() > kMaxRegions) Throw(regions.back().line, "too many memory regions");
        for (const auto& b : p_.memoryBytes) {
            u64 at = b.address, left = b.bytes.size();
            // Initial bytes may span adjacent ram or rom regions: 4 bytes at 0xFFE, with ram
            // ending at 0xFFF and rom starting at 0x1000, are checked as 2 bytes in each.
            while (left > 0) {
                auto it = std::find_if(regions.begin(), regions.end(), [&](const MemRegionSpec& r) {
                    return at >= r.base && at - r.base < r.length && (r.kind == MemKind::Ram || r.kind == MemKind::Rom);
                });
                if (it == regions.end()) Throw(b.line, "initial bytes lie outside the ram and rom regions");
                u64 n = std::min<u64>(left, it->base + it->length - at);
                at += n;
                left -= n;
            }
        }
    }

    void OpenPci(int lineNo, const std::string& arg) {
        // The argument must be exactly BB:DD.F in hex, e.g. "00:1f.3"; the format check runs
        // before stoul, so stoul only sees hex digits.
        auto hex = [](char c) { return std::isxdigit(u8(c)) != 0; };
        auto val = [](const std::string& t) { return unsigned(std::stoul(t, nullptr, 16)); };
        if (arg.size() != 7 || !hex(arg[0]) || !hex(arg[1]) || arg[2] != ':' || !hex(arg[3]) || !hex(arg[4]) ||
            arg[5] != '.' || !hex(arg[6]))
            Throw(lineNo, "PCI function '" + arg + "' is not BB:DD.F (hex)");
        unsigned bus = val(arg.substr(0, 2)), dev = val(arg.substr(3, 2)), fn = val(arg.substr(6, 1));
        if (dev > 0x1F || fn > 7) Throw(lineNo, "PCI function '" + arg + "': device is at most 1f, function at most 7");
        for (const auto& f : p_.pci)
            if (f.bus == bus && f.dev == dev && f.fn == fn) Throw(lineNo, "PCI function " + arg + " given twice");
        if (p_.pci.size() >= kMaxPciFunctions) Throw(lineNo, "too many PCI functions");
        PciFunctionSpec f;
        f.line = lineNo;
        f.bus = u8(bus);
        f.dev = u8(dev);
        f.fn = u8(fn);
        // Writable by default: command register, cache line size, latency,
        // interrupt line, and the device-specific registers from 0x40.
        f.wmask[0x04] = 0xFF;
        f.wmask[0x05] = 0x07;
        f.wmask[0x0C] = 0xFF;
        f.wmask[0x0D] = 0xFF;
        f.wmask[0x3C] = 0xFF;
        std::fill(f.wmask.begin() + 0x40, f.wmask.end(), 0xFF);
        p_.pci.push_back(f);
    }

    // The range check uses the function's current size, so 'express' must come before lines that
    // write beyond byte 255.
    void Put(PciFunctionSpec& f, const ProfileLine& l, u64 offset, u64 value, u32 width) {
        u32 limit = f.express ? 4096 : 256;
        if (offset + width > limit)
            Throw(l.line, "offset beyond the " + std::to_string(limit) + "-byte configuration space" +
                              (f.express ? "" : " (put 'express' first for 4096 bytes)"));
        for (u32 i = 0; i < width; ++i) f.config[offset + i] = u8(value >> (8 * i));
    }

    // Lines of a [pci] section always follow OpenPci, so back() is the function the section
    // opened.
    void Pci(const ProfileLine& l) {
        PciFunctionSpec& f = p_.pci.back();
        if (l.key == "express") {
            Args(l, 0, 0);
            f.express = true;
        } else if (l.key == "id") {
            Args(l, 2, 2);
            Put(f, l, 0, Number(l, 0, 0xFFFF, "vendor ID"), 2);
            Put(f, l, 2, Number(l, 1, 0xFFFF, "device ID"), 2);
        } else if (l.key == "class") {
            Args(l, 1, 2);
            Put(f, l, 9, Number(l, 0, 0xFFFFFF, "class code"), 3);
            if (l.args.size() == 2) Put(f, l, 8, Number(l, 1, 0xFF, "revision"), 1);
        } else if (l.key == "header") {
            Args(l, 1, 1);
            Put(f, l, 0x0E, Number(l, 0, 0xFF, "header type"), 1);
        } else if (l.key == "subsystem") {
            Args(l, 2, 2);
            Put(f, l, 0x2C, Number(l, 0, 0xFFFF, "subsystem vendor ID"), 2);
            Put(f, l, 0x2E, Number(l, 1, 0xFFFF, "subsystem ID"), 2);
        } else if (l.key == "bar") {
            Args(l, 3, 3);
            u32 index = u32(Number(l, 0, 5, "BAR index"));
            u32 value = u32(Number(l, 1, 0xFFFFFFFF, "BAR value"));
            // The BAR size sets the write mask so that writing all ones reads back the size: size
            // 0x1000 on a memory BAR gives the mask 0xFFFFF000, and the low flag bits stay as
            // configured.
            u64 size = Number(l, 2, 0x80000000, "BAR size");
            bool io = value & 1;
            if (size < (io ? 4u : 16u) || (size & (size - 1)))
                Throw(l.line, "BAR size must be a power of two of at least " + std::string(io ? "4" : "16"));
            u32 offset = 0x10 + 4 * index;
            Put(f, l, offset, value, 4);
            u32 mask = u32(~(size - 1)) & (io ? ~3u : ~15u);
            for (u32 i = 0; i < 4; ++i) f.wmask[offset + i] = u8(mask >> (8 * i));
        } else if (l.key == "byte" || l.key == "word" || l.key == "dword") {
            Args(l, 2, 2);
            u32 width = l.key == "byte" ? 1 : l.key == "word" ? 2 : 4;
            Put(f, l, Number(l, 0, 0xFFF, "offset"), Number(l, 1, detailOnes(width), "value"), width);
        } else if (l.key == "writable" || l.key == "readonly") {
            // writable takes an optional bit mask (default 0xFF); readonly clears the mask over
            // the range; both replace any earlier masks there, including those set by 'bar'.
            Args(l, 2, l.key == "writable" ? 3 : 2);
            u64 offset = Number(l, 0, 0xFFF, "offset");
            u64 length = Number(l, 1, 0x1000, "length");
            u8 mask = l.key == "readonly" ? 0 : l.args.size() == 3 ? u8(Number(l, 2, 0xFF, "mask")) : 0xFF;
            if (length == 0 || offset + length > (f.express ? 4096u : 256u))
                Throw(l.line, "range lies outside the configuration space");
            std::fill(f.wmask.begin() + long(offset), f.wmask.begin() + long(offset + length), mask);
        } else {
            Unknown(l);
        }
    }

    static u64 detailOnes(u32 width) { return (u64(1) << (8 * width)) - 1; }

    // Every key other than 'msr' is refused; the processor check waits for Finish, since the
    // 'groups' line may come later in the file.
    void Msr(const ProfileLine& l) {
        if (l.key != "msr") Unknown(l);
        if (l.args.size() < 2) Throw(l.line, "'msr' takes an MSR number and a value");
        PendingMsr m;
        m.msr = u32(Number(l, 0, 0xFFFFFFFF, "MSR number"));
        m.value = Number(l, 1, ~u64(0), "value");
        for (size_t i = 2; i < l.args.size(); ++i) {
            const std::string& w = l.args[i];
            if (w == "ro") {
                m.readOnly = true;
            } else if ((w == "step" || w == "cpu") && i + 1 < l.args.size() && m.step == 0 && m.cpu < 0) {
                if (w == "step") m.step = Number(l, ++i, ~u64(0), "step");
                else m.cpu = i64(Number(l, ++i, kMaxProcessors - 1, "processor"));
            } else {
                Throw(l.line, "unexpected '" + w + "' (after the value: step N, cpu N, ro)");
            }
        }
        m.cpuLine = l.line;
        msrs_.push_back(m);
    }

    // Vendor and brand texts are turned into leaves only in Finish; hasVendor_ and hasBrand_ hold
    // their line numbers, 0 meaning absent.
    void Cpuid(const ProfileLine& l) {
        if (l.key == "vendor") {
            if (l.rest.size() != 12) Throw(l.line, "the CPUID vendor text has 12 characters");
            u32 r[3] = {};
            // Character i lands in byte i % 4 of word i / 4, first character lowest; "ABCD" gives
            // 0x44434241.
            for (int i = 0; i < 12; ++i) r[i / 4] |= u32(u8(l.rest[size_t(i)])) << (8 * (i % 4));
            vendor_ = {0, r[0], r[2], r[1]};  // EBX, EDX, ECX order of the text
            hasVendor_ = l.line;
        } else if (l.key == "brand") {
            if (l.rest.empty() || l.rest.size() > 47) Throw(l.line, "the brand text has 1 to 47 characters");
            brand_ = l.rest;
            hasBrand_ = l.line;
        } else if (l.key == "leaf") {
            CpuidSpec c;
            size_t at = 1;
            // With seven values the second must be 'sub'; a subleaf is at most 0xFFFFFFFE, the
            // largest value being kept for kAnySubleaf.
            if (l.args.size() == 7 && l.args[1] == "sub") {
                c.subleaf = u32(Number(l, 2, 0xFFFFFFFE, "subleaf"));
                at = 3;
            } else if (l.args.size() != 5) {
                Throw(l.line, "'leaf' takes LEAF [sub N] EAX EBX ECX EDX");
            }
            c.leaf = u32(Number(l, 0, 0xFFFFFFFF, "leaf"));
            c.regs.eax = u32(Number(l, at, 0xFFFFFFFF, "EAX"));
            c.regs.ebx = u32(Number(l, at + 1, 0xFFFFFFFF, "EBX"));
            c.regs.ecx = u32(Number(l, at + 2, 0xFFFFFFFF, "ECX"));
            c.regs.edx = u32(Number(l, at + 3, 0xFFFFFFFF, "EDX"));
            AddLeaf(l.line, c);
        } else {
            Unknown(l);
        }
    }

    // A leaf and subleaf pair may appear once; leaves generated from vendor and brand go through
    // the same check, so a profile also giving leaf 0 or 0x80000002-4 is refused.
    void AddLeaf(int line, const CpuidSpec& c) {
        for (const auto& e : p_.cpuid)
            if (e.leaf == c.leaf && e.subleaf == c.subleaf) Throw(line, "CPUID leaf given twice");
        if (p_.cpuid.size() >= kMaxCpuidLeaves) Throw(line, "too many CPUID leaves");
        p_.cpuid.push_back(c);
    }

    void FinishCpu() {
        u32 total = 0;
        for (u32 n : p_.groups) total += n;
        // With no 'groups' line the total is 0 and any msr line naming a cpu is refused.
        for (auto& m : msrs_) {
            if (m.cpu >= i64(total))
                Throw(m.cpuLine, "processor " + std::to_string(m.cpu) + " is beyond the " + std::to_string(total) +
                                     " processors of the board");
            p_.msrs.push_back(m);
        }
        if (hasBrand_) {
            // The brand has at most 47 characters, so the zeroed 48-byte buffer always ends in a
            // zero byte; each of the three leaves holds 16 bytes.
            char text[48] = {};
            std::copy(brand_.begin(), brand_.end(), text);
            for (u32 k = 0; k < 3; ++k) {
                CpuidSpec c;
                c.leaf = 0x80000002 + k;
                u32* r[4] = {&c.regs.eax, &c.regs.ebx, &c.regs.ecx, &c.regs.edx};
                for (int i = 0; i < 16; ++i) *r[i / 4] |= u32(u8(text[k * 16 + u32(i)])) << (8 * (i % 4));
                AddLeaf(hasBrand_, c);
            }
            // Leaf 0x80000000 is added with EAX 0x80000004 only when the profile does not give it,
            // so the brand leaves can be reached.
            if (std::none_of(p_.cpuid.begin(), p_.cpuid.end(), [](auto& c) { return c.leaf == 0x80000000; }))
                AddLeaf(hasBrand_, CpuidSpec {0x80000000, kAnySubleaf, {0x80000004, 0, 0, 0}});
        }
        // Runs after the brand leaves are added, but those lie above 0x80000000 and do not count:
        // EAX of leaf 0 becomes the highest basic leaf given in the profile, or 0 if none.
        if (hasVendor_) {
            u32 maxBasic = 0;
            for (const auto& c : p_.cpuid)
                if (c.leaf < 0x80000000) maxBasic = std::max(maxBasic, c.leaf);
            CpuidSpec c {0, kAnySubleaf, vendor_};
            c.regs.eax = maxBasic;
            AddLeaf(hasVendor_, c);
        }
    }

    // Each port may appear once, up to kMaxPortLatches; the mask is optional.
    void Ports(const ProfileLine& l) {
        if (l.key != "byte") Unknown(l);
        Args(l, 2, 3);
        PortSpec s;
        s.port = u16(Number(l, 0, 0xFFFF, "port"));
        s.value = u8(Number(l, 1, 0xFF, "value"));
        if (l.args.size() == 3) s.wmask = u8(Number(l, 2, 0xFF, "mask"));
        for (const auto& e : p_.ports)
            if (e.port == s.port) Throw(l.line, "port given twice");
        if (p_.ports.size() >= kMaxPortLatches) Throw(l.line, "too many ports");
        p_.ports.push_back(s);
    }

    // Bytes may spread over several lines; Finish requires exactly 64 in total.
    void BiosInfo(const ProfileLine& l) {
        if (l.key == "bytes") {
            Args(l, 1, 64);
            for (const auto& t : l.args) {
                if (biosBytes_ >= 64) Throw(l.line, "more than 64 bytes in [bios-info]");
                p_.biosInfo[size_t(biosBytes_++)] = HexByte(l, t);
            }
        } else if (l.key == "checksum") {
            Args(l, 1, 1);
            // The index can be named before or after the bytes, since the checksum is computed in
            // Finish.
            checksumAt_ = int(Number(l, 0, 63, "byte index"));
        } else {
            Unknown(l);
        }
    }

    [[noreturn]] void Unknown(const ProfileLine& l) {
        Throw(l.line, "unknown key '" + l.key + "' in [" + section_ + "]");
    }

    // Keeps the line of each msr entry so the processor check in Finish can report it.
    struct PendingMsr : MsrSpec {
        int cpuLine = 0;
    };
    Profile& p_;
    std::string section_;
    std::set<std::string> seen_;
    bool device_ = false;
    std::vector<PendingMsr> msrs_;
    CpuidRegs vendor_;
    int hasVendor_ = 0;
    std::string brand_;
    int hasBrand_ = 0;
    int biosBytes_ = 0;
    int biosLine_ = 0;
    int checksumAt_ = -1;
};

// One to 64 characters of letters, digits, '-', '_' and '.', not starting with '.', so the name
// has no '/' and names a file directly inside each profile folder.
bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(u8(c)) || c == '-' || c == '_' || c == '.'; }) &&
           name.front() != '.';
}

// The directory of the running executable, read from /proc/self/exe; if that link cannot be read,
// the current directory.
std::string ProgramDir() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::string(".") : exe.parent_path().string();
}

}  // namespace

bool ParseProfileNumber(const std::string& text, u64& out) { return ParseU64(text, out); }

// Used by device models that check their own sections; the error names the line and key but not
// the profile file, which the caller adds.
bool SectionNumber(const ProfileLine& line, size_t index, u64 max, const char* what, u64& out, std::string& error) {
    u64 v = 0;
    if (index >= line.args.size() || !ParseU64(line.args[index], v) || v > max) {
        error = "line " + std::to_string(line.line) + ": bad " + what + " for '" + line.key + "'";
        return false;
    }
    out = v;
    return true;
}

// The profile name is the file name without extension; out is replaced only when the whole text
// parses, so a failure leaves it as it was.
bool Profile::Parse(const std::string& text, const std::string& source, Profile& out, std::string& error) {
    Profile p;
    p.source = source;
    p.name = std::filesystem::path(source).stem().string();
    // Also checked here because Parse can be given text that was not read by Load.
    if (text.size() > kMaxProfileBytes) {
        error = source + ": profile is larger than 1 MB";
        return false;
    }
    Parser parser(p);
    int lineNo = 0;
    try {
        std::istringstream in(text);
        std::string raw;
        while (std::getline(in, raw)) parser.Line(++lineNo, raw);
        parser.Finish();
    } catch (const ParseError& e) {
        error = source + ":" + std::to_string(e.line) + ": " + e.text;
        return false;
    }
    out = std::move(p);
    return true;
}

std::string Profile::DefaultName() { return "bracken-velo"; }

// The folder beside the executable comes first, so its profiles win over the staged folder when
// both hold the same name.
std::vector<std::string> Profile::Folders() {
    std::vector<std::string> dirs = {ProgramDir() + "/profiles"};
#ifdef SIM_STAGED_PROFILES
    if (std::string(SIM_STAGED_PROFILES) != dirs[0]) dirs.push_back(SIM_STAGED_PROFILES);
#endif
    return dirs;
}

// Names from all folders are merged and sorted by the set, each name once; folders that cannot be
// read are skipped.
std::vector<std::string> Profile::Available() {
    std::set<std::string> names;
    for (const auto& dir : Folders()) {
        std::error_code ec;
        for (auto it = std::filesystem::directory_iterator(dir, ec); !ec && it != std::filesystem::directory_iterator();
             it.increment(ec)) {
            if (it->path().extension() == ".profile") names.insert(it->path().stem().string());
        }
    }
    return {names.begin(), names.end()};
}

bool Profile::Load(const std::string& nameOrPath, Profile& out, std::string& error) {
    std::string path;
    // Text with a '/' or ending in ".profile" with at least one character before it (e.g.
    // "x.profile") is taken as a path; anything else is a name looked up in the folders.
    const bool isPath = nameOrPath.find('/') != std::string::npos ||
                        (nameOrPath.size() > 8 && nameOrPath.ends_with(".profile"));
    if (isPath) {
        path = nameOrPath;
    } else {
        if (!ValidName(nameOrPath)) {
            error = "bad profile name '" + nameOrPath + "'";
            return false;
        }
        // The first folder holding the file wins.
        for (const auto& dir : Folders()) {
            std::string candidate = dir + "/" + nameOrPath + ".profile";
            std::error_code ec;
            if (std::filesystem::is_regular_file(candidate, ec)) {
                path = candidate;
                break;
            }
        }
        if (path.empty()) {
            error = "no profile named '" + nameOrPath + "' (see `boardsim profiles`)";
            return false;
        }
    }
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "cannot read profile " + path;
        return false;
    }
    // The size is checked before reading, so a file over 1 MB is never loaded into memory.
    auto size = std::filesystem::file_size(path, ec);
    if (ec || size > kMaxProfileBytes) {
        error = path + ": cannot read or larger than 1 MB";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (!in && !in.eof()) {
        error = "cannot read profile " + path;
        return false;
    }
    return Parse(text, path, out, error);
}

}  // namespace sim
