#pragma once
// Serial ports, as the system's communications functions drive them, on
// termios.
//
// CreateFile("\\.\COM<n>", GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING)
// opens the port that the port list (os/SerialEnum.h) gives that number;
// ReadFile, WriteFile and CloseHandle work on the handle. The line is raw
// from the open on, as a port of the system is: no echo, no translation, no
// flow control (the open keeps speed and framing). An open port is
// exclusive: a second open, from this process or another, fails with
// ERROR_ACCESS_DENIED (an flock on the device or, for a simulated port, on
// its lock file; TIOCEXCL keeps other programs out of a real device).
//
// Timing follows COMMTIMEOUTS (all in ms):
//  - a read returns when `size` bytes arrived, when the total time-out
//    (ReadTotalTimeoutMultiplier * size + ReadTotalTimeoutConstant) ran out,
//    or when, after the first byte, no byte came for ReadIntervalTimeout;
//    0 means no such limit, so with all three 0 a read waits for every byte.
//    ReadIntervalTimeout MAXDWORD with both totals 0 returns at once with
//    what has arrived. A read that times out succeeds with fewer bytes.
//  - a write waits at most WriteTotalTimeoutMultiplier * size +
//    WriteTotalTimeoutConstant (0: no limit) for the device to take the
//    bytes; one that times out succeeds with fewer bytes written.
// The time-outs, like the line settings, belong to the port: they stay from
// one open to the next (in this process; the line settings on the device).
#include <string>

#include "base/Types.h"
#include "os/Handle.h"

namespace os {

inline constexpr u32 MAXDWORD = 0xFFFFFFFF;

inline constexpr u8 NOPARITY = 0;
inline constexpr u8 ODDPARITY = 1;
inline constexpr u8 EVENPARITY = 2;
inline constexpr u8 ONESTOPBIT = 0;
inline constexpr u8 TWOSTOPBITS = 2;
inline constexpr u32 CBR_9600 = 9600;
inline constexpr u32 CBR_19200 = 19200;
inline constexpr u32 CBR_115200 = 115200;

// The line settings of a port (the fields this system uses).
struct DCB {
    u32 DCBlength = sizeof(DCB);
    u32 BaudRate = 0;
    u8 ByteSize = 8;  // 5 to 8
    u8 Parity = NOPARITY;
    u8 StopBits = ONESTOPBIT;
};

struct COMMTIMEOUTS {
    u32 ReadIntervalTimeout = 0;
    u32 ReadTotalTimeoutMultiplier = 0;
    u32 ReadTotalTimeoutConstant = 0;
    u32 WriteTotalTimeoutMultiplier = 0;
    u32 WriteTotalTimeoutConstant = 0;
};

inline constexpr u32 PURGE_TXABORT = 0x1;
inline constexpr u32 PURGE_RXABORT = 0x2;
inline constexpr u32 PURGE_TXCLEAR = 0x4;
inline constexpr u32 PURGE_RXCLEAR = 0x8;

// True for "COM<n>" (any letter case), the names CreateFile hands here.
bool IsSerialPortName(const std::string& name);
// Opens the port `name` ("COM3"); InvalidHandle with the last error set:
// ERROR_FILE_NOT_FOUND (no such port), ERROR_ACCESS_DENIED (in use),
// ERROR_GEN_FAILURE (the device is not a terminal).
Handle OpenSerialPort(const std::string& name, u32 access);

// The driver's queue sizes: accepted (the terminal has its own buffers).
bool SetupComm(Handle port, u32 inQueue, u32 outQueue);
// Line settings: speed and framing. A speed or framing unknown here or that
// the device cannot run fails with ERROR_INVALID_PARAMETER and changes
// nothing.
bool GetCommState(Handle port, DCB* dcb);
bool SetCommState(Handle port, const DCB* dcb);
bool GetCommTimeouts(Handle port, COMMTIMEOUTS* timeouts);
bool SetCommTimeouts(Handle port, const COMMTIMEOUTS* timeouts);
// Discards what waits to be sent (PURGE_TXCLEAR) and what was received and
// not read (PURGE_RXCLEAR); the abort flags have nothing to abort here.
bool PurgeComm(Handle port, u32 flags);

}  // namespace os
