// The LED microcontroller's ICP side, driven edge by edge on a virtual clock.
#include "sim/LedMcu.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using sim::LedMcuPin;

// Virtual time is counted in nanoseconds, so kUs is 1,000 and kMs is 1,000,000; 20 * kMs is
// therefore 20,000,000 units.
constexpr u64 kUs = 1000, kMs = 1000000;

// A host on the three lines: every line change costs 1 us of virtual time;
// DAT is the host's level, the device's while the host has let go of it,
// else high (pull-up).
class Host {
public:
    // Each Host owns a freshly powered-on device state, and tests read or set its public fields
    // directly.
    Host() { sim::LedMcuPowerOn(s); }

    // Every call costs 1 us before the change takes effect, so one Bit spans 3 us. A DAT change
    // only sets the host's own drive; the device hears of it through UpdateDat. Clock and reset go
    // straight to the device, and DAT is then re-resolved because the device may have started or
    // stopped driving it.
    void Set(LedMcuPin pin, u8 level) {
        t += kUs;
        if (pin == LedMcuPin::Dat) {
            hostDat = level;
            hostDrives = true;
            UpdateDat();
            return;
        }
        sim::LedMcuPinChanged(s, pin, level, t);
        UpdateDat();
    }
    // Advances the clock with no edge, for hold, setup and pulse times.
    void Wait(u64 ns) { t += ns; }
    // Hands DAT to the device or the pull-up; reads need this, or the host's last data bit would
    // mask the device's answer.
    void ReleaseDat() {
        hostDrives = false;
        UpdateDat();
    }

    // Data is set before the rising clock edge, so it is already stable when the clock goes high.
    void Bit(u8 b) {
        Set(LedMcuPin::Dat, b);
        Set(LedMcuPin::Clk, 1);
        Set(LedMcuPin::Clk, 0);
    }
    void Word(u32 w) {
        // Sends the 24 low bits of w, most significant first; anything above bit 23 is dropped.
        for (int i = 23; i >= 0; --i) Bit((w >> i) & 1);
    }
    void Byte(u8 v) {
        for (int i = 7; i >= 0; --i) Bit((v >> i) & 1);
    }
    u8 ReadByte() {
        ReleaseDat();
        u8 v = 0;
        for (int i = 0; i < 8; ++i) {
            Set(LedMcuPin::Clk, 1);
            // Samples the resolved line while the clock is high, most significant bit first:
            // levels 1,0,1,0,0,1,0,1 give 0xA5. DAT stays released until the next Set of DAT takes
            // it back.
            v = static_cast<u8>(v << 1 | net);
            Set(LedMcuPin::Clk, 0);
        }
        return v;
    }
    // A programmed byte's ninth bit: DAT, 5 us, clock high `pulse`, low.
    void SlowNinth(u8 b, u64 setup, u64 pulse) {
        // The setup wait comes before DAT changes; the erase and program tests show that too short
        // a setup or pulse leaves flash unchanged.
        Wait(setup);
        Set(LedMcuPin::Dat, b);
        Wait(5 * kUs);
        Set(LedMcuPin::Clk, 1);
        Wait(pulse);
        Set(LedMcuPin::Clk, 0);
    }

    // RST low 20 ms, then the pattern with the given hold times.
    void LongEntry(u64 firstBit = 120 * kMs, u64 bit = 10 * kMs, u32 pattern = sim::ICP_ENTRY_PATTERN) {
        Set(LedMcuPin::Dat, 0);
        Set(LedMcuPin::Clk, 0);
        Set(LedMcuPin::Rst, 0);
        Wait(20 * kMs);
        // RST follows the 26 pattern bits from bit 25 down. The first level is held firstBit (120
        // ms by default) and every later one bit (10 ms).
        for (int i = 25; i >= 0; --i) {
            Set(LedMcuPin::Rst, (pattern >> i) & 1);
            Wait(i == 25 ? firstBit : bit);
        }
        // The entry word is clocked in only after the last pattern bit's hold has passed.
        Word(sim::ICP_ENTRY_WORD);
    }
    // A single high RST pulse of width pulse between two low periods; the 20 us default enters
    // ICP, while 2 ms is rejected in the timing test.
    void ShortEntry(u64 pulse = 20 * kUs) {
        Set(LedMcuPin::Dat, 0);
        Set(LedMcuPin::Clk, 0);
        Set(LedMcuPin::Rst, 0);
        Wait(20 * kMs);
        Set(LedMcuPin::Rst, 1);
        Wait(pulse);
        Set(LedMcuPin::Rst, 0);
        Wait(5 * kMs);
        Word(sim::ICP_ENTRY_WORD);
    }
    void Exit() {
        Word(sim::ICP_EXIT_WORD);
        // RST is released high after the exit word, which lets a programmed flash run its firmware
        // again.
        Set(LedMcuPin::Rst, 1);
    }

    u8 CompanyId() {
        Word(sim::ICP_CMD_READ_CID);
        u8 v = ReadByte();
        // A ninth bit of 1 ends the identifier transfer.
        Bit(1);
        return v;
    }
    std::vector<u8> Read(u32 address, u32 n) {
        // Command word: the address sits above bit 5 and the command code in the low six bits, so
        // 0x100 becomes 0x4000 | command. Only 24 bits are sent, so only 18 address bits reach the
        // device.
        Word(address << 6 | sim::ICP_CMD_READ);
        std::vector<u8> out;
        for (u32 i = 0; i < n; ++i) {
            out.push_back(ReadByte());
            // The ninth bit after each byte is 0 to ask for another byte and 1 after the last one
            // to end the read.
            Bit(i + 1 == n);
        }
        return out;
    }
    void Program(u32 address, const std::vector<u8>& bytes, u64 setup = 20 * kUs, u64 pulse = 5 * kUs) {
        Word(address << 6 | sim::ICP_CMD_PROGRAM);
        for (size_t i = 0; i < bytes.size(); ++i) {
            Byte(bytes[i]);
            // Each byte is followed by a slow ninth bit whose setup and pulse give the device its
            // programming time, 20 us and 5 us by default.
            SlowNinth(i + 1 == bytes.size(), setup, pulse);
        }
    }
    void Erase(u32 address = sim::ICP_MASS_ERASE_ADDRESS, u64 setup = 50 * kMs) {
        Word(address << 6 | sim::ICP_CMD_MASS_ERASE);
        Byte(0xFF);
        // The ninth bit is held high for 244 us after a setup that defaults to 50 ms; the erase
        // test shows that 10 ms is too short.
        SlowNinth(1, setup, 244 * kUs);
    }

    // Public so that tests can set lock and fault flags or read the entry and erase counters.
    sim::LedMcuState s;
    u64 t = 0;
    // The resolved DAT level as last reported to the device; it starts high, matching the pull-up.
    u8 net = 1;

private:
    // Resolves the line: the host's level while hostDrives is set, else device when
    // LedMcuDrivesDat reports driving, else 1 from the pull-up. The device is notified only on a
    // real change, stamped with t, so equal levels in a row make no edges.
    void UpdateDat() {
        u8 device = 1;
        const bool deviceDrives = sim::LedMcuDrivesDat(s, device);
        const u8 level = hostDrives ? hostDat : deviceDrives ? device : 1;
        if (level != net) {
            net = level;
            sim::LedMcuPinChanged(s, LedMcuPin::Dat, level, t);
        }
    }
    bool hostDrives = true;
    u8 hostDat = 1;
};

TEST(LedMcu, LongAndShortEntriesAnswerTheIdentifiers) {
    Host h;
    h.LongEntry();
    ASSERT_TRUE(sim::LedMcuInIcp(h.s));
    EXPECT_EQ(h.CompanyId(), sim::kLedMcuCompanyId);
    h.Word(sim::ICP_CMD_READ_DID);
    EXPECT_EQ(h.ReadByte(), sim::kLedMcuDeviceId);
    h.Bit(0);
    EXPECT_EQ(h.ReadByte(), sim::kLedMcuDeviceId2);
    h.Bit(1);
    h.Exit();
    EXPECT_FALSE(sim::LedMcuInIcp(h.s));

    h.ShortEntry();
    ASSERT_TRUE(sim::LedMcuInIcp(h.s));
    EXPECT_EQ(h.CompanyId(), sim::kLedMcuCompanyId);
    // Both the long and the short entry count, in the same Host.
    EXPECT_EQ(h.s.entries, 2u);
}

TEST(LedMcu, EntriesOutOfTimeOrWithAWrongWordAreIgnored) {
    struct Case {
        const char* what;
        u64 firstBit, bit;
        u32 pattern;
    } cases[] = {
        {"first bit too short", 60 * kMs, 10 * kMs, sim::ICP_ENTRY_PATTERN},
        {"bits too short", 120 * kMs, 6 * kMs, sim::ICP_ENTRY_PATTERN},
        {"bits too long", 120 * kMs, 14 * kMs, sim::ICP_ENTRY_PATTERN},
        {"another pattern", 120 * kMs, 10 * kMs, sim::ICP_ENTRY_PATTERN ^ 0x10},
    };
    // Each case fails either on a hold time outside tolerance or on a pattern with bit 4 flipped.
    for (const Case& c : cases) {
        Host h;
        h.LongEntry(c.firstBit, c.bit, c.pattern);
        EXPECT_FALSE(sim::LedMcuInIcp(h.s)) << c.what;
    }
    Host pulse;
    pulse.ShortEntry(2 * kMs);
    EXPECT_FALSE(sim::LedMcuInIcp(pulse.s)) << "short pulse too long";

    Host word;
    word.Set(LedMcuPin::Rst, 0);
    word.Wait(20 * kMs);
    word.Set(LedMcuPin::Rst, 1);
    word.Wait(20 * kUs);
    word.Set(LedMcuPin::Rst, 0);
    word.Wait(5 * kMs);
    // Correct reset timing, but the entry word's low bit is flipped.
    word.Word(sim::ICP_ENTRY_WORD ^ 1);
    EXPECT_FALSE(sim::LedMcuInIcp(word.s));
    EXPECT_EQ(word.CompanyId(), 0xFF) << "nobody drives DAT";
}

TEST(LedMcu, EraseProgramAndReadBack) {
    Host h;
    h.LongEntry();
    h.Program(0x100, {0x12, 0x34});
    EXPECT_EQ(h.Read(0x100, 2), (std::vector<u8>{0x12, 0x34}));

    h.Program(0x100, {0xF0});  // programming only clears bits
    // 0x12 AND 0xF0 gives 0x10.
    EXPECT_EQ(h.Read(0x100, 1), (std::vector<u8>{0x10}));

    h.Erase(0x3A5A4);          // not the erase address: ignored
    EXPECT_EQ(h.Read(0x100, 1), (std::vector<u8>{0x10}));
    h.Erase(sim::ICP_MASS_ERASE_ADDRESS, 10 * kMs);  // not given its time
    EXPECT_EQ(h.Read(0x100, 1), (std::vector<u8>{0x10}));
    h.Erase();
    EXPECT_EQ(h.Read(0x100, 2), (std::vector<u8>{0xFF, 0xFF}));
    // Only the default 50 ms erase counts; the two ignored erases above do not.
    EXPECT_EQ(h.s.erases, 1u);

    // A byte without its programming time is not programmed.
    h.Program(0x200, {0x00}, 10 * kUs, 5 * kUs);
    // Neither the 10 us setup at 0x200 nor the 1 us pulse at 0x201 is enough, so both bytes stay
    // 0xFF.
    h.Program(0x201, {0x00}, 20 * kUs, 1 * kUs);
    EXPECT_EQ(h.Read(0x200, 2), (std::vector<u8>{0xFF, 0xFF}));

    // Beyond the flash: nothing is written, reads are blank.
    h.Program(sim::kLedMcuFlashSize, {0x00});
    // Reads the last flash byte and the one past it.
    EXPECT_EQ(h.Read(sim::kLedMcuFlashSize - 1, 2), (std::vector<u8>{0xFF, 0xFF}));
}

TEST(LedMcu, FirmwareRunsFromAProgrammedFlashWithResetReleased) {
    Host h;
    EXPECT_FALSE(sim::LedMcuFirmwareRuns(h.s)) << "blank";
    const auto image = sim::LedMcuFirmwareImage(1, 4, 64);
    sim::LedMcuLoadFlash(h.s, image.data(), static_cast<u32>(image.size()));
    EXPECT_TRUE(sim::LedMcuFirmwareRuns(h.s));
    u8 major = 0, minor = 0;
    sim::LedMcuFirmwareVersion(h.s, major, minor);
    EXPECT_EQ(major, 1);
    EXPECT_EQ(minor, 4);

    // Holding RST low stops the firmware, and releasing it lets the firmware run again.
    h.Set(LedMcuPin::Rst, 0);
    EXPECT_TRUE(sim::LedMcuInReset(h.s));
    EXPECT_FALSE(sim::LedMcuFirmwareRuns(h.s));
    h.Set(LedMcuPin::Rst, 1);
    EXPECT_TRUE(sim::LedMcuFirmwareRuns(h.s));
    h.LongEntry();
    EXPECT_FALSE(sim::LedMcuFirmwareRuns(h.s)) << "in ICP";
    EXPECT_STREQ(sim::LedMcuIcpStateName(h.s), "icp");
    h.Exit();
    EXPECT_TRUE(sim::LedMcuFirmwareRuns(h.s));
}

TEST(LedMcu, LockedPartHidesItsFlashUntilErased) {
    Host h;
    const auto image = sim::LedMcuFirmwareImage(1, 2, 32);
    sim::LedMcuLoadFlash(h.s, image.data(), 32);
    // The lock is set straight on the state after loading, with no ICP session.
    h.s.locked = 1;
    h.LongEntry();
    EXPECT_EQ(h.CompanyId(), sim::kLedMcuLockedCompanyId);
    // While locked, CID gives the locked identifier and reads give zeros.
    EXPECT_EQ(h.Read(0, 2), (std::vector<u8>{0x00, 0x00}));
    h.Program(0, {0x00});
    h.Erase();
    // The mass erase clears the lock as well as the flash.
    EXPECT_EQ(h.s.locked, 0);
    EXPECT_EQ(h.CompanyId(), sim::kLedMcuCompanyId);
    EXPECT_EQ(h.Read(0, 1), (std::vector<u8>{0xFF}));
}

TEST(LedMcu, FaultFlags) {
    Host h;
    h.s.faults.blankCheckFailsOnce = 1;
    h.s.faults.verifyFailsAlways = 1;
    h.s.faults.lockAfterRun = 1;
    h.LongEntry();
    h.Erase();
    // With blankCheckFailsOnce set, the first erase leaves the stuck byte behind and the second
    // erase clears it.
    EXPECT_EQ(h.Read(sim::kLedMcuStuckByteAddress, 1), (std::vector<u8>{sim::kLedMcuStuckByteValue}));
    h.Erase();
    EXPECT_EQ(h.Read(sim::kLedMcuStuckByteAddress, 1), (std::vector<u8>{0xFF}));

    h.Program(0, {0x5A, 0x5A});
    // verifyFailsAlways flips bit 0 of the first programmed byte, so 0x5A reads back as 0x5B while
    // the second byte stays intact.
    EXPECT_EQ(h.Read(0, 2), (std::vector<u8>{0x5A ^ 0x01, 0x5A}));
    h.Exit();
    // lockAfterRun locks the part at exit after a session that programmed.
    EXPECT_EQ(h.s.locked, 1);

    Host quiet;
    quiet.s.faults.idUnanswered = 1;
    quiet.LongEntry();
    ASSERT_TRUE(sim::LedMcuInIcp(quiet.s));
    // With idUnanswered set, ICP is entered but CID gets no answer, so the pull-up reads 0xFF.
    EXPECT_EQ(quiet.CompanyId(), 0xFF);
    quiet.Exit();
    EXPECT_EQ(quiet.s.locked, 0) << "nothing was programmed";
}

TEST(LedMcu, ResetPulseEndsABurstButNotIcpMode) {
    Host h;
    h.LongEntry();
    h.Word(sim::ICP_CMD_PROGRAM);
    h.Byte(0x00);
    // RST goes high for 5 ms in the middle of the burst, before the ninth bit: the program burst
    // ends and ICP stays, but address 0 is not written.
    h.Set(LedMcuPin::Rst, 1);
    h.Wait(5 * kMs);
    h.Set(LedMcuPin::Rst, 0);
    EXPECT_TRUE(sim::LedMcuInIcp(h.s));
    EXPECT_EQ(h.Read(0, 1), (std::vector<u8>{0xFF}));
}

}  // namespace
