// The LED microcontroller's flash and ICP decoder (see LedMcu.h).
#include "sim/LedMcu.h"

#include <openssl/evp.h>

#include <cstdio>
#include <cstring>

namespace sim {
namespace {

IcpPhase PhaseOf(const LedMcuState& s) { return static_cast<IcpPhase>(s.phase); }
IcpEntry EntryOf(const LedMcuState& s) { return static_cast<IcpEntry>(s.entry); }
void SetPhase(LedMcuState& s, IcpPhase p) { s.phase = static_cast<u8>(p); }
void SetEntry(LedMcuState& s, IcpEntry e) { s.entry = static_cast<u8>(e); }

void Release(LedMcuState& s) {
    // An undriven DAT reads high, so datOut is kept at 1 while released.
    s.datDriven = 0;
    s.datOut = 1;
}

void StartWord(LedMcuState& s, IcpPhase phase) {
    SetPhase(s, phase);
    s.bitCount = 0;
    s.shift = 0;
    // Every field that collects a word or a byte starts again, and DAT is released so that a new
    // word never begins with the part still driving.
    s.byte = 0;
    s.ninth = 0;
    Release(s);
}

// How many pattern bits a level held `heldNs` stands for; 0 when the time
// is no whole number of bit times.
u32 PatternBits(u64 heldNs) {
    // Rounds to the nearest whole bit. A level held 3 × kIcpBitNs + 10 ns gives n = 3, and it is
    // accepted when those 10 ns are within kIcpBitToleranceNs.
    const u64 n = (heldNs + kIcpBitNs / 2) / kIcpBitNs;
    if (n == 0 || n > ICP_ENTRY_PATTERN_BITS) return 0;
    const u64 nominal = n * kIcpBitNs;
    const u64 off = heldNs > nominal ? heldNs - nominal : nominal - heldNs;
    return off <= kIcpBitToleranceNs ? static_cast<u32>(n) : 0;
}

// Appends the bits of a level held `heldNs` to the pattern; false (and the
// collection abandoned) when they do not fit a pattern.
bool AppendPatternBits(LedMcuState& s, u8 level, u64 heldNs) {
    const u32 n = PatternBits(heldNs);
    if (n == 0 || s.entryBits + n > ICP_ENTRY_PATTERN_BITS) {
        SetEntry(s, IcpEntry::Idle);
        return false;
    }
    // Each bit time shifts the level in at the low end, so earlier levels end up in higher bits.
    for (u32 i = 0; i < n; ++i) s.pattern = (s.pattern << 1) | level;
    s.entryBits = static_cast<u8>(s.entryBits + n);
    return true;
}

void OnRstChange(LedMcuState& s, u8 level, u64 nowNs) {
    // held is how long the previous level lasted, measured from the last RST edge.
    const u64 held = nowNs - s.rstEdgeNs;
    const u8 old = s.rst;
    s.rst = level;
    s.rstEdgeNs = nowNs;

    // A reset pulse ends any burst; ICP mode itself survives it.
    const IcpPhase phase = PhaseOf(s);
    // Resetting a burst returns to Command rather than Off, so the host can send a new command
    // without entering again.
    if (phase == IcpPhase::ReadBurst || phase == IcpPhase::WriteBurst || phase == IcpPhase::Erase)
        StartWord(s, IcpPhase::Command);

    switch (EntryOf(s)) {
    case IcpEntry::Pattern:
        // In pattern collection, each RST edge adds the level that just ended; a wrong width
        // abandons the entry.
        AppendPatternBits(s, old, held);
        return;
    case IcpEntry::RstHigh:
        if (level == 0) {
            // The first high bit has its own width; its exact match starts a pattern of one 1 bit.
            // A short high pulse arms the plain reset-and-clock entry instead.
            const u64 off = held > kIcpFirstBitNs ? held - kIcpFirstBitNs : kIcpFirstBitNs - held;
            if (off <= kIcpFirstBitToleranceNs) {
                SetEntry(s, IcpEntry::Pattern);
                s.pattern = 1;
                s.entryBits = 1;
            } else if (held <= kIcpShortPulseMaxNs) {
                SetEntry(s, IcpEntry::Armed);
            } else {
                SetEntry(s, IcpEntry::Idle);
            }
        }
        return;
    case IcpEntry::Idle:
    case IcpEntry::Armed:
        // RstHigh is reached only by a rising RST after a low of at least kIcpResetMinNs; any
        // other edge goes back to Idle.
        SetEntry(s, level == 1 && held >= kIcpResetMinNs ? IcpEntry::RstHigh : IcpEntry::Idle);
        return;
    }
}

// At the first CLK rising edge after an entry sequence: whether it was one.
void FinishEntry(LedMcuState& s, u64 nowNs) {
    const u64 held = nowNs - s.rstEdgeNs;
    bool valid = false;
    if (EntryOf(s) == IcpEntry::Pattern) {
        // The level still held at the first CLK rise is the pattern's last run. It is appended
        // here, and the entry is valid only when exactly ICP_ENTRY_PATTERN_BITS have been
        // collected and they equal ICP_ENTRY_PATTERN.
        valid = AppendPatternBits(s, s.rst, held) && s.entryBits == ICP_ENTRY_PATTERN_BITS &&
                s.pattern == ICP_ENTRY_PATTERN;
    } else if (EntryOf(s) == IcpEntry::Armed) {
        valid = s.rst == 0 && held >= kIcpResetMinNs;
    }
    // The entry detector is cleared either way; only a valid entry moves on to clocking in the
    // 24-bit entry word.
    SetEntry(s, IcpEntry::Idle);
    if (valid) StartWord(s, IcpPhase::EntryWord);
}

u8 ReadAt(const LedMcuState& s) {
    switch (static_cast<IcpSpace>(s.space)) {
    case IcpSpace::Flash:
        // A locked part reads its flash as zeros, and addresses past the flash read as 0xFF.
        if (s.locked) return 0x00;
        return s.address < kLedMcuFlashSize ? s.flash[s.address] : 0xFF;
    case IcpSpace::CompanyId:
        if (s.address != 0) return 0xFF;
        return s.locked ? kLedMcuLockedCompanyId : kLedMcuCompanyId;
    case IcpSpace::DeviceId:
        return s.address == 0 ? kLedMcuDeviceId : s.address == 1 ? s.deviceId2 : 0xFF;
    case IcpSpace::None:
        break;
    }
    return 0xFF;
}

bool Answers(const LedMcuState& s) {
    // The idUnanswered fault silences only the two ID spaces, never the flash.
    return static_cast<IcpSpace>(s.space) == IcpSpace::Flash || !s.faults.idUnanswered;
}

void Decode(LedMcuState& s) {
    // Only the last 24 bits clocked in count: the upper 18 are the address and the low 6 are the
    // command code. Word (0x10 << 6) | code gives address 0x10.
    const u32 word = s.shift & 0xFFFFFF;
    const u32 address = word >> 6;
    const u8 code = static_cast<u8>(word & 0x3F);
    // The exit word is checked whole, before the split. The lockAfterRun fault locks only a part
    // that took a program pulse in this ICP session.
    if (word == ICP_EXIT_WORD) {
        if (s.programmed && s.faults.lockAfterRun) s.locked = 1;
        StartWord(s, IcpPhase::Off);
        return;
    }
    // Unknown codes and mass-erase words with the wrong address still go on to a write burst, but
    // with no space, so the bytes are clocked in and then dropped.
    IcpPhase next = IcpPhase::WriteBurst;
    s.space = static_cast<u8>(IcpSpace::None);
    switch (code) {
    case ICP_CMD_READ:
        next = IcpPhase::ReadBurst;
        s.space = static_cast<u8>(IcpSpace::Flash);
        break;
    case ICP_CMD_READ_CID:
        next = IcpPhase::ReadBurst;
        s.space = static_cast<u8>(IcpSpace::CompanyId);
        break;
    case ICP_CMD_READ_DID:
        next = IcpPhase::ReadBurst;
        s.space = static_cast<u8>(IcpSpace::DeviceId);
        break;
    case ICP_CMD_PROGRAM:
        s.space = static_cast<u8>(IcpSpace::Flash);
        break;
    case ICP_CMD_MASS_ERASE:
        if (address == ICP_MASS_ERASE_ADDRESS) next = IcpPhase::Erase;
        break;
    default: break;
    }
    StartWord(s, next);
    // The address is kept only for flash; the ID spaces count from 0.
    s.address = s.space == static_cast<u8>(IcpSpace::Flash) ? address : 0;
}

void Program(LedMcuState& s) {
    if (s.space != static_cast<u8>(IcpSpace::Flash) || s.locked || s.address >= kLedMcuFlashSize) return;
    u8 value = s.byte;
    if (s.faults.verifyFailsAlways && s.address == s.faults.weakCellAddress) value ^= 0x01;
    // Programming can only clear bits, as the code ANDs with the old byte: 0xF0 programmed with
    // 0x3C leaves 0x30. Only a mass erase sets bits again.
    s.flash[s.address] &= value;
    s.programmed = 1;
}

void MassErase(LedMcuState& s) {
    std::memset(s.flash, 0xFF, sizeof s.flash);
    // Erasing also clears the lock. The blank-check fault leaves one stuck byte, on the first
    // erase only.
    s.locked = 0;
    ++s.erases;
    if (s.faults.blankCheckFailsOnce) {
        s.flash[kLedMcuStuckByteAddress] = kLedMcuStuckByteValue;
        s.faults.blankCheckFailsOnce = 0;
    }
}

void OnClkRise(LedMcuState& s, u64 nowNs) {
    // A pending entry is settled at the first clock rise, before that rise is handled, so this
    // edge already counts as bit 1 of the entry word.
    if (EntryOf(s) == IcpEntry::Pattern || EntryOf(s) == IcpEntry::Armed) FinishEntry(s, nowNs);
    switch (PhaseOf(s)) {
    case IcpPhase::Off:
        return;
    case IcpPhase::EntryWord:
    case IcpPhase::Command:
        // Bits come in MSB first; anything past 24 is ignored until the fall after the 24th bit
        // ends the word.
        if (s.bitCount < 24) {
            s.shift = (s.shift << 1) | s.dat;
            ++s.bitCount;
        }
        return;
    case IcpPhase::ReadBurst:
        if (s.bitCount < 8) {
            // Bit n is driven MSB first on each rise and released again on the following fall. The
            // ninth bit comes from the host.
            if (Answers(s)) {
                s.datDriven = 1;
                s.datOut = (ReadAt(s) >> (7 - s.bitCount)) & 1;
            }
        } else {
            s.ninth = s.dat;
        }
        return;
    case IcpPhase::WriteBurst:
    case IcpPhase::Erase:
        if (s.bitCount < 8) {
            s.byte = static_cast<u8>((s.byte << 1) | s.dat);
        } else {
            s.ninth = s.dat;
            // The rise of the ninth clock starts the program or erase pulse; its length is
            // measured at the following fall.
            s.ninthRiseNs = nowNs;
        }
        return;
    }
}

// A word is complete when the clock of its last bit falls; what follows it
// starts with the next clock.
void FinishWord(LedMcuState& s) {
    if (PhaseOf(s) == IcpPhase::Command) {
        Decode(s);
        return;
    }
    const bool entered = (s.shift & 0xFFFFFF) == ICP_ENTRY_WORD;
    // Any entry word other than ICP_ENTRY_WORD leaves ICP mode at once. A match starts a fresh
    // session: programmed is cleared and entries counted.
    StartWord(s, entered ? IcpPhase::Command : IcpPhase::Off);
    if (entered) {
        s.programmed = 0;
        ++s.entries;
    }
}

void OnClkFall(LedMcuState& s, u64 nowNs) {
    const IcpPhase phase = PhaseOf(s);
    if ((phase == IcpPhase::EntryWord || phase == IcpPhase::Command) && s.bitCount == 24) {
        FinishWord(s);
        return;
    }
    if (phase != IcpPhase::ReadBurst && phase != IcpPhase::WriteBurst && phase != IcpPhase::Erase) return;
    if (s.bitCount < 8) {
        Release(s);
        // The fall of the eighth bit marks the end of the byte, the reference point for the setup
        // time.
        if (++s.bitCount == 8) s.byteEndNs = nowNs;
        return;
    }
    // setup is the wait from the byte's end to the ninth rise, and pulse is how long the ninth
    // clock stays high. Both must reach their minimums for a program or erase to happen.
    const u64 setup = s.ninthRiseNs - s.byteEndNs;
    const u64 pulse = nowNs - s.ninthRiseNs;
    if (phase == IcpPhase::WriteBurst && setup >= kIcpProgramSetupNs && pulse >= kIcpProgramPulseNs) Program(s);
    if (phase == IcpPhase::Erase) {
        if (setup >= kIcpEraseSetupNs && pulse >= kIcpErasePulseNs) MassErase(s);
        // An erase burst always returns to Command after its one byte, whether or not its timing
        // was good.
        StartWord(s, IcpPhase::Command);
        return;
    }
    // A ninth bit of 1 ends the burst. A 0 keeps it going at the next address, which also steps
    // the ID spaces.
    if (s.ninth) {
        StartWord(s, IcpPhase::Command);
        return;
    }
    ++s.address;
    s.bitCount = 0;
    s.byte = 0;
}

}  // namespace

void LedMcuPowerOn(LedMcuState& s) {
    std::memset(&s, 0, sizeof s);
    std::memset(s.flash, 0xFF, sizeof s.flash);
    s.deviceId2 = kLedMcuDeviceId2;
    // RST and DAT start high, so the part starts running, and the first RST edge the reset
    // detector sees is a fall.
    s.rst = 1;
    s.dat = 1;
    Release(s);
}

void LedMcuPinChanged(LedMcuState& s, LedMcuPin pin, u8 level, u64 nowNs) {
    level = level ? 1 : 0;
    switch (pin) {
    case LedMcuPin::Rst:
        // RST and CLK act only on real edges, so repeating a level changes nothing. DAT is just
        // latched for sampling at the next CLK rise.
        if (level != s.rst) OnRstChange(s, level, nowNs);
        return;
    case LedMcuPin::Clk:
        if (level == s.clk) return;
        s.clk = level;
        if (level) OnClkRise(s, nowNs);
        else OnClkFall(s, nowNs);
        return;
    case LedMcuPin::Dat:
        s.dat = level;
        return;
    }
}

bool LedMcuDrivesDat(const LedMcuState& s, u8& level) {
    if (!s.datDriven) return false;
    level = s.datOut;
    return true;
}

bool LedMcuInIcp(const LedMcuState& s) { return PhaseOf(s) != IcpPhase::Off; }

bool LedMcuInReset(const LedMcuState& s) { return s.rst == 0; }

bool LedMcuFlashBlank(const LedMcuState& s) {
    for (u8 b : s.flash)
        if (b != 0xFF) return false;
    return true;
}

bool LedMcuFirmwareRuns(const LedMcuState& s) {
    // Also silent while an entry pattern is being collected, because RST toggles during it.
    return s.rst == 1 && PhaseOf(s) == IcpPhase::Off && EntryOf(s) != IcpEntry::Pattern && !LedMcuFlashBlank(s);
}

void LedMcuFirmwareVersion(const LedMcuState& s, u8& major, u8& minor) {
    major = s.flash[kFirmwareVersionOffset];
    minor = s.flash[kFirmwareVersionOffset + 1];
}

void LedMcuLoadFlash(LedMcuState& s, const u8* data, u32 size) {
    std::memset(s.flash, 0xFF, sizeof s.flash);
    // The rest of the flash stays erased at 0xFF, and data beyond the flash size is dropped.
    if (data && size) std::memcpy(s.flash, data, size < kLedMcuFlashSize ? size : kLedMcuFlashSize);
}

std::vector<u8> LedMcuFirmwareImage(u8 major, u8 minor, u32 size) {
    std::vector<u8> image(size < kLedMcuFlashSize ? size : kLedMcuFlashSize);
    u32 x = 0x4E563531;  // a fixed seed: the same image on every build
    for (u8& b : image) {
        // A linear congruential generator fills the image with the same bytes for the same size,
        // whatever the version.
        x = x * 1103515245u + 12345u;
        b = static_cast<u8>(x >> 16);
    }
    // The version bytes are written only when the image is long enough to hold both; a shorter
    // image keeps generated bytes there.
    if (image.size() > kFirmwareVersionOffset + 1) {
        image[kFirmwareVersionOffset] = major;
        image[kFirmwareVersionOffset + 1] = minor;
    }
    return image;
}

std::vector<u8> LedMcuShippedImage(u8 major, u8 minor) {
    // An unlisted version gets the size of the table's second entry. When several entries match,
    // the last one wins.
    u32 size = kLedMcuShippedImages[1].size;
    for (const LedMcuImageSpec& spec : kLedMcuShippedImages) {
        if (spec.major == major && spec.minor == minor) size = spec.size;
    }
    return LedMcuFirmwareImage(major, minor, size);
}

const char* LedMcuIcpStateName(const LedMcuState& s) {
    switch (PhaseOf(s)) {
    // Off with an entry sequence in progress is shown as "entry".
    case IcpPhase::Off: return EntryOf(s) == IcpEntry::Pattern || EntryOf(s) == IcpEntry::Armed ? "entry" : "off";
    case IcpPhase::EntryWord: return "entry";
    case IcpPhase::Command: return "icp";
    case IcpPhase::ReadBurst: return "read";
    case IcpPhase::WriteBurst: return "program";
    case IcpPhase::Erase: return "erase";
    }
    return "?";
}

std::string LedMcuFlashText(const LedMcuState& s) {
    u32 used = kLedMcuFlashSize;
    while (used > 0 && s.flash[used - 1] == 0xFF) --used;
    if (used == 0) return "blank";
    u8 digest[EVP_MAX_MD_SIZE];
    unsigned length = 0;
    // The digest covers the whole flash, not just the used part. If hashing fails, the text
    // carries no hex digits.
    if (EVP_Digest(s.flash, sizeof s.flash, digest, &length, EVP_sha256(), nullptr) != 1) length = 0;
    std::string text = "SHA-256 ";
    char hex[3];
    for (unsigned i = 0; i < length; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", digest[i]);
        text += hex;
    }
    char range[40];
    // A flash whose last non-0xFF byte is at 0x1FFF shows "programmed 0x0000-0x1FFF".
    std::snprintf(range, sizeof range, ", programmed 0x0000-0x%04X", used - 1);
    return text + range;
}

}  // namespace sim
