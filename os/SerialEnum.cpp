/*
 * Lists serial ports and resolves a COM number to what backs it, taking on each call the simulated
 * machine's published list when its machine folder exists and the host's USB ttys otherwise.
 * EnumerateSerialPorts and FindSerialPort share ReadSimulatedPorts and HostPorts, so listing and
 * opening agree on numbers. A process-wide Registry, guarded by its mutex, holds the registered
 * providers, the host roots and the tty-to-number map. PublishSimulatedSerialPorts writes the
 * tab-separated list that ParseLine reads back.
 */
#include "os/SerialEnum.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "os/Error.h"
#include "os/Files.h"
#include "os/Sysroot.h"

namespace os {
namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxListBytes = 64 << 10;
constexpr size_t kMaxCaption = 255;
constexpr size_t kMaxProviderName = 32;
constexpr u32 kFirstHostNumber = 3;  // COM1 and COM2 are the board's own UARTs

struct Registry {
    std::mutex lock;
    std::vector<SerialProvider*> providers;
    std::string classTty = "/sys/class/tty";
    std::string devFolder = "/dev";
    std::map<std::string, u32> hostNumbers;  // tty name -> COM number, never reused
};

// Constructed on first use, so providers registered from static initialisers in other files find
// it ready whatever the initialisation order.
Registry& Ports() {
    static Registry registry;
    return registry;
}

std::string SerialFolderOf(const std::string& machineFolder) { return machineFolder + "/serial"; }

std::string ComName(u32 number) { return "COM" + std::to_string(number); }
std::string DevicePathOf(u32 number) { return DevicePathPrefix + ComName(number); }

bool ValidProviderName(const std::string& name) {
    if (name.empty() || name.size() > kMaxProviderName) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'; });
}

// Bytes below 0x20 and 0x7F are refused, so a tab or the carriage return of a CRLF line
// invalidates the entry; bytes from 0x80 up pass.
bool ValidCaption(const std::string& caption) {
    if (caption.empty() || caption.size() > kMaxCaption) return false;
    return std::all_of(caption.begin(), caption.end(), [](char c) { return u8(c) >= 0x20 && u8(c) != 0x7F; });
}

bool ValidEntry(const SimulatedSerialPort& p) {
    return p.Number >= 1 && p.Number <= MaxComNumber && ValidProviderName(p.Provider) && ValidCaption(p.Caption);
}

// One line: "COM<n>" TAB provider TAB caption.
bool ParseLine(const std::string& line, SimulatedSerialPort& port) {
    // Fields split at the first two tabs: "COM5\tstrip\tBoard A" gives 5, "strip" and "Board A". A
    // line with fewer than two tabs is rejected before any substr; a third tab lands in the
    // caption and fails ValidCaption.
    const size_t first = line.find('\t');
    const size_t second = first == std::string::npos ? first : line.find('\t', first + 1);
    if (second == std::string::npos) return false;
    port.Provider = line.substr(first + 1, second - first - 1);
    port.Caption = line.substr(second + 1);
    return ParseComName(line.substr(0, first), port.Number) && ValidEntry(port);
}

bool HasSimulatedMachine() { return FolderExists(MachineFolder()); }

// The simulated machine's list; a missing list is an empty one.
bool ReadSimulatedPorts(std::vector<SimulatedSerialPort>& ports) {
    ports.clear();
    const std::string path = SerialFolderOf(MachineFolder()) + "/ports";
    if (!FileExists(path)) return true;
    std::vector<u8> bytes;
    if (!ReadWholeFile(path, bytes, kMaxListBytes)) return false;
    const std::string text(bytes.begin(), bytes.end());
    size_t start = 0;
    // One invalid line, an empty one included, or a repeated number fails the whole list with
    // ERROR_INVALID_DATA. A final newline adds no line: after "COM3\tx\ty\n" start equals the size
    // and the loop ends.
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        SimulatedSerialPort port;
        const bool valid = ParseLine(text.substr(start, end - start), port);
        const bool taken = std::any_of(ports.begin(), ports.end(), [&](auto& p) { return p.Number == port.Number; });
        if (!valid || taken) {
            SetLastError(ERROR_INVALID_DATA);
            return false;
        }
        ports.push_back(port);
        start = end + 1;
    }
    return true;
}

// ---- this computer's ports ----

struct HostPort {
    std::string name;  // the kernel's tty name, e.g. "ttyACM0"
    bool usbSerialDriver = false;
};

// A leading '.' and any '/' are refused, so "." and ".." never reach the path joins and a name is
// always one entry under the roots.
bool SafeTtyName(const std::string& name) {
    if (name.empty() || name.size() > 64 || name[0] == '.') return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
    });
}

// The bus a tty's device sits on: the name of its "subsystem" link.
std::string SubsystemOf(const fs::path& ttyEntry) {
    std::error_code ec;
    const fs::path device = fs::canonical(ttyEntry / "device", ec);
    if (ec) return "";
    const fs::path subsystem = fs::canonical(device / "subsystem", ec);
    return ec ? "" : subsystem.filename().string();
}

bool ListHostPorts(const std::string& classTty, std::vector<HostPort>& ports) {
    std::error_code ec;
    fs::directory_iterator it(classTty, ec);
    if (ec) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return false;
    }
    for (const auto& entry : it) {
        const std::string name = entry.path().filename().string();
        if (!SafeTtyName(name)) continue;
        const std::string subsystem = SubsystemOf(entry.path());
        if (subsystem == "usb" || subsystem == "usb-serial") ports.push_back({name, subsystem == "usb-serial"});
    }
    // Name order fixes which new tty is numbered first: ttyACM0 before ttyUSB0.
    std::sort(ports.begin(), ports.end(), [](auto& a, auto& b) { return a.name < b.name; });
    return true;
}

// A known tty keeps its number; a new one gets one above the highest ever given, starting at
// kFirstHostNumber, so freed numbers are not reused. With ttyACM0 = 3 and ttyUSB0 = 4 recorded, a
// new ttyUSB1 gets 5. Past 255 it returns 0 and HostPorts leaves the tty out.
u32 HostNumber(Registry& r, const std::string& name) {
    auto found = r.hostNumbers.find(name);
    if (found != r.hostNumbers.end()) return found->second;
    u32 next = kFirstHostNumber;
    for (const auto& [n, number] : r.hostNumbers) next = std::max(next, number + 1);
    if (next > MaxComNumber) return 0;
    r.hostNumbers[name] = next;
    return next;
}

// The host's ports with their numbers, sorted by number.
bool HostPorts(std::vector<std::pair<u32, HostPort>>& out) {
    Registry& r = Ports();
    // One lock covers listing and numbering, so two threads cannot give a new tty different
    // numbers. out is appended to, not cleared.
    std::lock_guard<std::mutex> guard(r.lock);
    std::vector<HostPort> ports;
    if (!ListHostPorts(r.classTty, ports)) return false;
    for (const auto& p : ports)
        if (u32 number = HostNumber(r, p.name)) out.push_back({number, p});
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first < b.first; });
    return true;
}

std::string HostCaption(const HostPort& p, u32 number) {
    // The captions the system gives the two kinds of driver.
    return std::string(p.usbSerialDriver ? "USB Serial Port" : "USB Serial Device") + " (" + ComName(number) + ")";
}

SerialProvider* FindProvider(const std::string& name) {
    Registry& r = Ports();
    std::lock_guard<std::mutex> guard(r.lock);
    for (SerialProvider* p : r.providers)
        if (name == p->Name()) return p;
    return nullptr;
}

}  // namespace

bool ParseComName(const std::string& name, u32& number) {
    // Length 4 to 6 is "COM" plus one to three digits; a '0' right after "COM" rules out "COM0"
    // and "COM03".
    if (name.size() < 4 || name.size() > 6 || name[3] == '0') return false;
    for (size_t i = 0; i < 3; ++i)
        if ((name[i] & ~0x20) != "COM"[i]) return false;
    u32 n = 0;
    for (size_t i = 3; i < name.size(); ++i) {
        if (name[i] < '0' || name[i] > '9') return false;
        n = n * 10 + u32(name[i] - '0');
    }
    if (n < 1 || n > MaxComNumber) return false;
    number = n;
    return true;
}

bool EnumerateSerialPorts(std::vector<SerialPortInfo>& ports) {
    ports.clear();
    // With a machine folder present, a damaged list fails the call; host ports are not used as a
    // fallback.
    if (HasSimulatedMachine()) {
        std::vector<SimulatedSerialPort> published;
        if (!ReadSimulatedPorts(published)) return false;
        for (const auto& p : published) ports.push_back({p.Caption, DevicePathOf(p.Number)});
        return true;
    }
    std::vector<std::pair<u32, HostPort>> host;
    if (!HostPorts(host)) return false;
    for (const auto& [number, p] : host) ports.push_back({HostCaption(p, number), DevicePathOf(number)});
    return true;
}

bool FindSerialPort(u32 number, SerialPortTarget& target) {
    target = SerialPortTarget{};
    if (HasSimulatedMachine()) {
        std::vector<SimulatedSerialPort> published;
        if (!ReadSimulatedPorts(published)) return false;
        for (const auto& p : published) {
            if (p.Number != number) continue;
            target.Provider = FindProvider(p.Provider);
            // LockPath is set before the provider check; an unregistered provider lets the loop
            // run on, and since duplicates were rejected it ends in ERROR_FILE_NOT_FOUND.
            target.LockPath = SerialFolderOf(MachineFolder()) + "/" + ComName(number) + ".lock";
            if (target.Provider) return true;
        }
        SetLastError(ERROR_FILE_NOT_FOUND);
        return false;
    }
    std::vector<std::pair<u32, HostPort>> host;
    if (!HostPorts(host)) return false;
    for (const auto& [n, p] : host) {
        if (n != number) continue;
        // The lock is taken again because SetHostSerialRootsForTesting may change devFolder.
        Registry& r = Ports();
        std::lock_guard<std::mutex> guard(r.lock);
        target.Node = r.devFolder + "/" + p.name;
        return true;
    }
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}

bool RegisterSerialProvider(SerialProvider* provider) {
    Registry& r = Ports();
    std::lock_guard<std::mutex> guard(r.lock);
    // A known name is replaced in place, keeping its position; the pointer is stored and never
    // deleted here.
    for (SerialProvider*& known : r.providers) {
        if (std::string(known->Name()) == provider->Name()) {
            known = provider;
            return true;
        }
    }
    r.providers.push_back(provider);
    return true;
}

bool PublishSimulatedSerialPorts(const std::vector<SimulatedSerialPort>& ports, const std::string& machineFolder) {
    std::string text;
    // All entries are checked, each against every earlier number, before any write, so a bad list
    // fails with ERROR_INVALID_PARAMETER and leaves the old file as it was.
    for (size_t i = 0; i < ports.size(); ++i) {
        const auto& p = ports[i];
        bool taken = false;
        for (size_t j = 0; j < i; ++j) taken = taken || ports[j].Number == p.Number;
        if (!ValidEntry(p) || taken) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return false;
        }
        text += ComName(p.Number) + "\t" + p.Provider + "\t" + p.Caption + "\n";
    }
    const std::string folder = SerialFolderOf(machineFolder);
    return CreateFolders(folder) && WriteWholeFile(folder + "/ports", text.data(), text.size());
}

void SetHostSerialRootsForTesting(const std::string& classTty, const std::string& devFolder) {
    Registry& r = Ports();
    std::lock_guard<std::mutex> guard(r.lock);
    r.classTty = classTty.empty() ? "/sys/class/tty" : classTty;
    r.devFolder = devFolder.empty() ? "/dev" : devFolder;
    // Numbering restarts at COM3 for the new tree.
    r.hostNumbers.clear();
}

void ResetHostSerialRootsForTesting() { SetHostSerialRootsForTesting("", ""); }

}  // namespace os
