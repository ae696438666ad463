#pragma once
// The LED microcontroller's programming side: its flash, its lock and its
// in-circuit programming (ICP) interface on three lines, RST, CLK and DAT.
//
// A self-contained core in the manner of an emulator's device model: a
// plain-data state (no pointers, fixed size, so it can live in the machine's
// shared state file) and functions that take it. The device learns of the
// lines only by their level changes, each with the virtual time at which it
// happened, and answers with the level it drives on DAT. It decodes purely
// by the times of edges, never by counting accesses:
//
//  - Long entry: RST low for at least 1 ms, then the 26 bits 25..0 of
//    ICP_ENTRY_PATTERN on RST, bit 25 held about 120 ms, every other bit
//    about 10 ms (a run of equal bits is one level held n x 10 ms). The last
//    run ends at the first CLK rising edge.
//  - Short entry: RST low for at least 1 ms, a high pulse of at most 1 ms,
//    then low for at least 1 ms before the first CLK rising edge.
//  - Either is followed by the 24-bit ICP_ENTRY_WORD; then ICP mode.
//  - In ICP mode, 24-bit command words (18-bit address << 6 | 6-bit code),
//    bits sampled at CLK rising edges, most significant first. Each byte of
//    a burst that follows is followed by a ninth bit that the host drives:
//    0 another byte follows (the address counts up), 1 the burst ends.
//    In a read burst the device drives DAT from the rising edge of each of
//    the eight data clocks to its falling edge.
//  - A programmed byte takes effect (flash &= byte) when the ninth clock
//    falls, provided it rose at least 20 us after the byte's last clock fell
//    and stayed high at least 5 us. A mass erase (code 0x26 at address
//    0x3A5A5, one byte, then the ninth bit) needs 50 ms before and 200 us of
//    the ninth clock high; it erases the flash to 0xFF and unlocks the part.
//  - ICP_EXIT_WORD leaves ICP mode. Any other command word is followed by a
//    burst the host writes and the part ignores. An RST change inside a
//    burst ends it.
//
// The firmware runs while RST is high, the part is not in ICP mode or an
// entry, and its flash is not blank. RST low holds it in reset.
#include <string>
#include <type_traits>
#include <vector>

#include "base/Types.h"

namespace sim {

inline constexpr u32 kLedMcuFlashSize = 0x4800;
inline constexpr u8 kLedMcuCompanyId = 0xDA;
inline constexpr u8 kLedMcuLockedCompanyId = 0xFF;
inline constexpr u8 kLedMcuDeviceId = 0x50;
inline constexpr u8 kLedMcuDeviceId2 = 0x26;  // the second device ID byte of our part

// A convention of ours for firmware images: the firmware's version, major
// then minor byte, sits at this offset of the image (and so of the flash),
// where the controller's firmware reports it from.
inline constexpr u32 kFirmwareVersionOffset = 0x0010;

// The firmware images the build stages beside Tolvane (norvik_fwimage),
// which a board profile's controller can also carry from the start.
struct LedMcuImageSpec {
    const char* file;
    u8 major, minor;
    u32 size;  // both stay below the indicator bytes (0x37F0), as firmware of this part does
};
inline constexpr LedMcuImageSpec kLedMcuShippedImages[] = {
    {"NV51_0104.bin", 1, 4, 0x3400},
    {"NV51_0102.bin", 1, 2, 0x3000},
};

inline constexpr u32 ICP_ENTRY_PATTERN = 0x2AE1CB6;  // 26 bits
inline constexpr u32 ICP_ENTRY_PATTERN_BITS = 26;
inline constexpr u32 ICP_ENTRY_WORD = 0x5AA503;
inline constexpr u32 ICP_EXIT_WORD = 0x0F78F0;
inline constexpr u8 ICP_CMD_READ = 0x00;
inline constexpr u8 ICP_CMD_READ_CID = 0x0B;
inline constexpr u8 ICP_CMD_READ_DID = 0x0C;
inline constexpr u8 ICP_CMD_PROGRAM = 0x21;
inline constexpr u8 ICP_CMD_MASS_ERASE = 0x26;
inline constexpr u32 ICP_MASS_ERASE_ADDRESS = 0x3A5A5;

// The timing the device checks, in virtual nanoseconds.
inline constexpr u64 kIcpResetMinNs = 1000000;           // RST low before an entry
inline constexpr u64 kIcpFirstBitNs = 120000000;         // bit 25 of the pattern
inline constexpr u64 kIcpFirstBitToleranceNs = 20000000;
inline constexpr u64 kIcpBitNs = 10000000;               // every other pattern bit
inline constexpr u64 kIcpBitToleranceNs = 1000000;
inline constexpr u64 kIcpShortPulseMaxNs = 1000000;      // the short entry's RST pulse
inline constexpr u64 kIcpProgramSetupNs = 20000;
inline constexpr u64 kIcpProgramPulseNs = 5000;
inline constexpr u64 kIcpEraseSetupNs = 50000000;
inline constexpr u64 kIcpErasePulseNs = 200000;

// The byte the "blank check fails once" fault leaves unerased.
inline constexpr u32 kLedMcuStuckByteAddress = 0x0010;
inline constexpr u8 kLedMcuStuckByteValue = 0x7F;

enum class LedMcuPin : u8 { Rst, Clk, Dat };

enum class IcpPhase : u8 {
    Off = 0,    // not in ICP mode
    EntryWord,  // an entry sequence was seen; the entry word is coming
    Command,    // in ICP mode, between transactions
    ReadBurst,
    WriteBurst,
    Erase,
};

enum class IcpEntry : u8 {
    Idle = 0,
    RstHigh,  // RST rose after a reset: a pattern's first bit or a short pulse
    Pattern,  // collecting pattern bits
    Armed,    // a short entry pulse was seen
};

// What a burst reads or writes; None: an unknown command's burst, whose
// bytes are clocked through and dropped, so the part stays in step.
enum class IcpSpace : u8 { Flash = 0, CompanyId, DeviceId, None };

// Fault settings; each is a flag the device consumes or keeps as described.
struct LedMcuFaults {
    u8 blankCheckFailsOnce;  // the next mass erase leaves one byte unerased, then clears itself
    u8 verifyFailsAlways;    // a weak cell: the byte at weakCellAddress programs with bit 0 flipped
    u8 idUnanswered;         // company and device ID reads are not driven
    u8 lockAfterRun;         // leaving ICP mode after programming locks the part
    u32 weakCellAddress;     // 0 unless set
};

struct LedMcuState {
    u8 flash[kLedMcuFlashSize];
    u8 locked;
    u8 deviceId2;
    // The lines as the device sees them.
    u8 rst, clk, dat;
    // What the device drives on DAT.
    u8 datDriven, datOut;
    // The ICP decoder.
    u8 phase;       // IcpPhase
    u8 entry;       // IcpEntry
    u8 entryBits;   // pattern bits received
    u8 bitCount;    // bits of the current word, or of the current byte (8: its ninth bit)
    u8 space;       // IcpSpace of a read burst
    u8 byte;        // the byte being written
    u8 ninth;       // the ninth bit sampled at its rising edge
    u8 programmed;  // a byte was programmed since ICP mode was entered
    u8 pad[1];
    u32 pattern;    // pattern bits so far
    u32 shift;      // the word being shifted in
    u32 address;    // the burst's current address
    u64 rstEdgeNs;  // when RST last changed
    u64 byteEndNs;  // when the eighth clock of the written byte fell
    u64 ninthRiseNs;
    u32 erases;     // mass erases carried out
    u32 entries;    // times ICP mode was entered
    LedMcuFaults faults;
};
static_assert(std::is_trivially_copyable_v<LedMcuState> && std::is_standard_layout_v<LedMcuState>);

// A part as it leaves the factory: erased, unlocked, out of ICP, RST high
// (pulled up), CLK low, DAT high (pulled up).
void LedMcuPowerOn(LedMcuState& s);
// A level change of one line at virtual time `nowNs` (non-decreasing). A
// "change" to the level the line already has is ignored.
void LedMcuPinChanged(LedMcuState& s, LedMcuPin pin, u8 level, u64 nowNs);
// The level the device drives on DAT; false when it leaves DAT alone.
bool LedMcuDrivesDat(const LedMcuState& s, u8& level);

bool LedMcuInIcp(const LedMcuState& s);
bool LedMcuInReset(const LedMcuState& s);
bool LedMcuFlashBlank(const LedMcuState& s);
bool LedMcuFirmwareRuns(const LedMcuState& s);
// The version bytes the firmware reports (0xFF 0xFF from a blank part).
void LedMcuFirmwareVersion(const LedMcuState& s, u8& major, u8& minor);
// Puts an image into the flash as a programmer would: erase, then the bytes
// (at most the flash's size).
void LedMcuLoadFlash(LedMcuState& s, const u8* data, u32 size);
// A firmware image of ours: `size` bytes (at most the flash's) of filler
// that is neither blank nor all zeros, with the version bytes at
// kFirmwareVersionOffset (when the image reaches that far).
std::vector<u8> LedMcuFirmwareImage(u8 major, u8 minor, u32 size);
// The image of that version as the build stages it; another version gets
// an image of the older shipped image's size.
std::vector<u8> LedMcuShippedImage(u8 major, u8 minor);
// The decoder's state as a word for tools: "off", "entry", "icp", "read",
// "program", "erase".
const char* LedMcuIcpStateName(const LedMcuState& s);
// The flash for tools: "SHA-256 <64 hex digits>, programmed 0x0000-0x37F1"
// (up to its last byte that is not erased), or "blank".
std::string LedMcuFlashText(const LedMcuState& s);

}  // namespace sim
