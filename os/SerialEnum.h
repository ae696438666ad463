#pragma once
// The machine's serial ports by name and caption, as the device query of the
// system lists them ("USB Serial Device (COM3)"), and where each COM number
// leads.
//
// Where the ports come from:
//  - On the simulated machine (the sysroot has a machine folder): the ports
//    it published in "<machine folder>/serial/ports", each served by a provider of
//    ours registered under a name (the simulated strip, sim/Strip.h). A
//    machine that published none has none: this computer's own ports are
//    never touched then.
//  - Otherwise this computer's USB serial devices from /sys/class/tty
//    (ttyACM*, ttyUSB* and any tty whose device sits on USB), numbered from
//    COM3 in the order they are first seen; a device keeps its number for the
//    life of the process.
// A COM number therefore only ever leads to a device this list holds: a
// provider's session or a node "/dev/<kernel's tty name>".
#include <memory>
#include <string>
#include <vector>

#include "base/Types.h"

namespace os {

// One serial port: its caption and its device path ("\\.\COM3").
struct SerialPortInfo {
    std::string Caption;
    std::string DevicePath;
};

// Every serial port, in the order of the list. False (last error
// ERROR_INVALID_DATA or a file error) when the published list is damaged or
// unreadable, or /sys/class/tty cannot be read.
bool EnumerateSerialPorts(std::vector<SerialPortInfo>& ports);

// ---- devices of our own behind simulated ports ----

// An open port of a provider: a terminal (a pty's slave side, say) that the
// serial layer drives with termios. Destroying it ends the device's side.
class SerialSession {
public:
    virtual ~SerialSession() = default;
    virtual int Fd() const = 0;
};

class SerialProvider {
public:
    virtual ~SerialProvider() = default;
    // The name the published list uses for it ([a-z0-9-], at most 32).
    virtual const char* Name() const = 0;
    // Opens port COM<number>; null with *error set (ERROR_FILE_NOT_FOUND
    // when it serves no such port).
    virtual std::unique_ptr<SerialSession> Open(u32 number, u32* error) = 0;
};

// Registers a provider for the life of the process (true, for static
// initialisers); a provider of the same name is replaced.
bool RegisterSerialProvider(SerialProvider* provider);

// A port of the simulated machine's list.
struct SimulatedSerialPort {
    u32 Number = 0;        // COM number, 1 to 255
    std::string Provider;  // the provider's name
    std::string Caption;   // printable text, at most 255 characters
};

inline constexpr u32 MaxComNumber = 255;

// "COM<n>" in any letter case, n from 1 to MaxComNumber without a leading
// zero; the number in `number`.
bool ParseComName(const std::string& name, u32& number);

// Writes the simulated machine's list into `machineFolder` (replacing it);
// false when an entry is invalid or the file cannot be written.
bool PublishSimulatedSerialPorts(const std::vector<SimulatedSerialPort>& ports, const std::string& machineFolder);

// ---- for the serial port layer (os/Serial.h) ----

// Where COM<number> leads: a provider (with the lock file that makes its
// opens exclusive) or a device node.
struct SerialPortTarget {
    SerialProvider* Provider = nullptr;
    std::string LockPath;
    std::string Node;
};
// False with the last error set (ERROR_FILE_NOT_FOUND when no port has the
// number, or its provider is not registered in this program).
bool FindSerialPort(u32 number, SerialPortTarget& target);

// Tests: read the host's ports from another /sys/class/tty and /dev (a fake
// tree); empty texts restore the real ones. Both forget the numbers given.
void SetHostSerialRootsForTesting(const std::string& classTty, const std::string& devFolder);
void ResetHostSerialRootsForTesting();

}  // namespace os
