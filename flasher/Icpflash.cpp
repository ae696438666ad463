#include "flasher/Icpflash.h"

#include <vector>

#include "flasher/Aaft.h"
#include "flasher/Flasherstate.h"
#include "flasher/Icplink.h"
#include "flasher/Postflash.h"
#include "flasher/Stopsignals.h"
#include "smbus/Smbus.h"

void TProgressMarks::After(u32 index) {
    if (index != 0 && index % 512 == 0) {
        ConsoleWrite(std::string(1, Mark));
        ++Written;
    }
}

void TProgressMarks::Finish() {
    if (Total >= 512) {
        ConsoleWrite(std::string(1, Mark));
        ++Written;
    }
    ConsoleLine();
}

namespace {

struct Indicator {
    u32 Address;
    const char* Name;     // the passing line
    const char* Failure;  // the failing line's label
};
constexpr Indicator DualBios {DualBiosIndicatorAddress, "Dual BIOS Supported", "Dual BIOS Indicator"};
constexpr Indicator PushPull {PushPullIndicatorAddress, "LED Channel PIN Set Push-pull",
                              "LED Channel PIN Set Push-pull Indicator"};

std::vector<Indicator> IndicatorsInUse() {
    std::vector<Indicator> in;
    if (TAAFT::Instance()->GetFuncId23Record()) in.push_back(DualBios);
    if (PushPullBoard) in.push_back(PushPull);
    return in;
}

// The ninth bit after byte `index` of a burst of `count`: 1 after the last
// byte, and 1 when a stop has been asked for (`stop`, looked at once per
// byte), which ends the burst there.
u8 NinthBit(u32 index, u32 count, bool stop) { return stop || index + 1 == count ? 1 : 0; }

// A burst cut short by a stop request: its progress line ends where it got to.
bool ProgressCut() {
    ConsoleLine();
    return false;
}

// Enter, with the identifier report; the first device ID byte decides.
IcpIds Enter(bool longEntry) {
    ConsoleLine("Enter ICP mode.");
    if (longEntry) IcpEnterLong();
    else IcpEnterShort();
    IcpSendEntryCommand();
    return IcpReportIds();
}

// Whether the controller's firmware answers on the SMBus (its version read).
bool FirmwareAnswers() {
    u8 version[2] = {0xFF, 0xFF};
    i32 count = 2;
    TSMBus::Instance()->ReadSmbusBlock(nv51::DeviceAddress, version, CMD_VERSION, &count, 2);
    return !nv51::NoFirmware(nv51::VersionWord(version[0], version[1]));
}

void Erase() {
    ConsoleWrite("Erasing:     ");
    FlashChanged = true;
    IcpSendCommand(IcpCommandWord(ICP_MASS_ERASE_ADDRESS, ICP_CMD_MASS_ERASE));
    IcpWriteByte(0xFF);
    DelayMicroseconds(50000);
    IcpWriteBitSlow(1, 244);
    DelayMicroseconds(10);
}

// Reads `count` bytes from flash address 0 in one burst, handing each to
// take(i, value). The burst ends early, with false, when take refuses a byte
// or a stop has been asked for. With a mark after every 512 bytes.
template <class Take>
bool ReadBurst(char mark, u32 count, Take take) {
    TProgressMarks marks(mark, count);
    if (count > 0) IcpSendCommand(IcpCommandWord(0, ICP_CMD_READ));
    for (u32 i = 0; i < count; ++i) {
        if (!take(i, IcpReadByte())) {
            IcpWriteBit(1);
            return false;
        }
        const bool stop = StopRequested();
        IcpWriteBit(NinthBit(i, count, stop));
        if (stop) return ProgressCut();
        marks.After(i);
    }
    marks.Finish();
    return true;
}

// A burst read compared with expected(i): the first byte that differs gets
// its error line and ends the burst (false).
template <class Expected, class ErrorLine>
bool ReadAndCompare(char mark, u32 count, Expected expected, ErrorLine errorLine) {
    return ReadBurst(mark, count, [&](u32 i, u8 value) {
        if (value == expected(i)) return true;
        ConsoleLine(errorLine(i, value));
        return false;
    });
}

// The flash into ImageBuffer; false when a stop request cut the burst.
bool ReadWholeFlash() {
    ConsoleWrite("Reading:   ");
    return ReadBurst('R', FlashSize, [](u32 i, u8 value) {
        ImageBuffer[i] = value;
        return true;
    });
}

bool BlankCheck() {
    return ReadAndCompare('E', FlashSize, [](u32) { return u8 {0xFF}; }, [](u32 i, u8 value) {
        return FormatText("Erase error: address=0x%08X, value=0x%08X", i, value);
    });
}

// One byte of a programming burst with its programming time.
void ProgramByte(u8 value, u8 ninth) {
    IcpWriteByte(value);
    DelayMicroseconds(20);
    IcpWriteBitSlow(ninth, 5);
}

// False when a stop request ended the programming burst.
bool Program(const std::vector<Indicator>& indicators) {
    ProgramChecksum = 0;
    ConsoleWrite("Programming: ");
    TProgressMarks marks('P', ImageSize);
    if (ImageSize > 0) IcpSendCommand(IcpCommandWord(0, ICP_CMD_PROGRAM));
    for (u32 i = 0; i < ImageSize; ++i) {
        const bool stop = StopRequested();
        ProgramByte(ImageBuffer[i], NinthBit(i, ImageSize, stop));
        ProgramChecksum = static_cast<u16>(ProgramChecksum + ImageBuffer[i]);
        if (stop) return ProgressCut();
        marks.After(i);
    }
    marks.Finish();
    // Indicators inside the image went with it (the buffer holds them).
    for (const Indicator& indicator : indicators) {
        if (indicator.Address < ImageSize) continue;
        IcpSendCommand(IcpCommandWord(indicator.Address, ICP_CMD_PROGRAM));
        ProgramByte(1, 1);
    }
    return true;
}

bool Verify() {
    ConsoleWrite("Verifying:   ");
    return ReadAndCompare('V', ImageSize, [](u32 i) { return ImageBuffer[i]; }, [](u32 i, u8 value) {
        return FormatText("Verify error: address=0x%08X, value: 0x%08X != 0x%08X", i, value, ImageBuffer[i]);
    });
}

bool CheckIndicators(const std::vector<Indicator>& indicators) {
    bool ok = true;
    for (const Indicator& indicator : indicators) {
        IcpSendCommand(IcpCommandWord(indicator.Address, ICP_CMD_READ));
        const u8 value = IcpReadByte();
        IcpWriteBit(1);
        if (value == 1) {
            ConsoleLine(indicator.Name);
        } else {
            ConsoleLine(FormatText("Verify error: %s(0x%04X) = 0x%02X", indicator.Failure, indicator.Address, value));
            ok = false;
        }
    }
    return ok;
}

}  // namespace

IcpIds IcpReportIds() {
    IcpIds ids;
    IcpSendCommand(IcpCommandWord(0, ICP_CMD_READ_CID));
    ids.CompanyId = IcpReadByte();
    IcpWriteBit(1);
    ConsoleWrite(FormatText("Company ID: 0x%08X", ids.CompanyId));
    IcpSendCommand(IcpCommandWord(0, ICP_CMD_READ_DID));
    ids.DeviceId[0] = IcpReadByte();
    IcpWriteBit(0);
    ids.DeviceId[1] = IcpReadByte();
    IcpWriteBit(1);
    ConsoleLine(FormatText(", Device ID: 0x%04X%04X", ids.DeviceId[1], ids.DeviceId[0]));
    return ids;
}

bool IcpReadFlash() {
    bool ok = false;
    const IcpIds ids = Enter(true);
    if (ids.CompanyId == 0x00 || ids.CompanyId == 0xFF || FlashSize > ImageBufferSize) {
        ConsoleLine("Read flash error!");
    } else {
        ok = ReadWholeFlash();
    }
    ConsoleLine("Exit ICP mode.");
    IcpLeave();
    ConsoleLine("Read done.");
    return ok;
}

bool IcpProgramFlash() {
    const std::vector<Indicator> indicators = EraseOnly ? std::vector<Indicator>{} : IndicatorsInUse();
    // The indicators that lie inside the image are programmed and verified
    // with it.
    for (const Indicator& indicator : indicators)
        if (indicator.Address < ImageSize) ImageBuffer[indicator.Address] = 1;

    bool longWanted = true;
    int failedEntries = 0, failedPasses = 0;
    for (;;) {
        for (bool entered = false; !entered;) {
            const bool firmwareAnswers = FirmwareAnswers();
            const IcpIds ids = Enter(firmwareAnswers || longWanted);
            if (StopRequested()) {
                IcpLeave();
                return false;
            }
            if (ids.DeviceId[0] == ICP_DEVICE_ID) {
                entered = true;
                if (ids.CompanyId == ICP_COMPANY_ID) longWanted = false;
                continue;
            }
            longWanted = false;
            IcpLeave();
            if (++failedEntries >= MaxFailedEntries) {
                ConsoleLine("Enter ICP mode fail.");
                return false;
            }
        }

        Erase();
        bool passed = BlankCheck();
        if (passed && EraseOnly) {
            ConsoleLine("Exit ICP mode.");
            IcpLeave();
            ConsoleLine("Erase done.");
            return true;
        }
        if (passed) passed = Program(indicators) && Verify();
        if (!passed) {
            IcpLeave();
            if (StopRequested() || ++failedPasses >= MaxFailedPasses) return false;
            continue;
        }
        const bool ok = CheckIndicators(indicators);
        ConsoleLine("Exit ICP mode.");
        IcpLeave();
        ConsoleLine("Program done.");
        return ok;
    }
}

int IcpCheckLock(bool* locked) {
    if (locked) *locked = false;
    for (int attempt = 0; attempt < MaxLockCheckTries; ++attempt) {
        if (StopRequested()) return 1;
        ConsoleWrite("\n\n");
        const IcpIds ids = Enter(true);
        IcpLeave();
        if (StopRequested()) return 1;
        if (ids.DeviceId[0] != ICP_DEVICE_ID) continue;
        if (ids.CompanyId == ICP_COMPANY_ID) {
            ConsoleLine("MCU is not locked.");
            ConsoleLine("Flash successful.");
            return 0;
        }
        if (ids.CompanyId == 0xFF) {
            if (locked) *locked = true;
            ConsoleLine("MCU is locked.");
            ShowFailBanner();
            return 1;
        }
    }
    ConsoleLine("Enter ICP mode fail.");
    ShowFailBanner();
    return 1;
}
