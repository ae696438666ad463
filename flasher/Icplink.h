#pragma once
// The ICP link: bits, bytes and command words on the three lines, the
// sequences that enter and leave the controller's programming mode, and the
// busy waits that time them (on the performance counter, os/PerformanceCounter.h).
//
// A command word is 24 bits, most significant first: an 18-bit flash address
// << 6 | a 6-bit code. Every byte after a command word, in either direction,
// is followed by a ninth bit the host writes: 0 when another byte of the
// burst follows, 1 after the last. The byte routines do not send it.
#include "base/Types.h"

inline constexpr u8 ICP_CMD_READ = 0x00;
inline constexpr u8 ICP_CMD_READ_CID = 0x0B;
inline constexpr u8 ICP_CMD_READ_DID = 0x0C;
inline constexpr u8 ICP_CMD_PROGRAM = 0x21;
inline constexpr u8 ICP_CMD_MASS_ERASE = 0x26;
inline constexpr u32 ICP_MASS_ERASE_ADDRESS = 0x3A5A5;
inline constexpr u32 ICP_ENTRY_WORD = 0x5AA503;
inline constexpr u32 ICP_EXIT_WORD = 0x0F78F0;
inline constexpr u32 ICP_ENTRY_PATTERN = 0x2AE1CB6;
inline constexpr u8 ICP_COMPANY_ID = 0xDA;
inline constexpr u8 ICP_DEVICE_ID = 0x50;

constexpr u32 IcpCommandWord(u32 address, u8 code) { return (address << 6) | code; }

// Busy wait on the performance counter; returns at once for 0.
void DelayMicroseconds(u32 microseconds);

void IcpWriteBit(u8 bit);
// The bit with DAT set 5 us before the clock and the clock held high
// `microseconds`: the ninth bit of programming and erase.
void IcpWriteBitSlow(u8 bit, u32 microseconds);
void IcpWriteByte(u8 value);
u8 IcpReadBit();
u8 IcpReadByte();
void IcpSendCommand(u32 word);

void IcpEnterLong();
void IcpEnterShort();
void IcpExit();
void IcpSendEntryCommand();
void IcpSendExitCommand();
// IcpExit, then IcpSendExitCommand: the part leaves ICP mode and runs.
void IcpLeave();
