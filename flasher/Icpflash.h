#pragma once
// The flash operations over the ICP link: read the flash into ImageBuffer,
// erase, blank-check, program (with the two indicator bytes) and verify with
// retries, and check the lock. Each leaves ICP mode before it returns and
// writes its own progress and error lines. A stop request
// (flasher/Stopsignals.h) ends each as a failure at its next byte or entry,
// without an error line.
#include "base/Types.h"

inline constexpr u32 DualBiosIndicatorAddress = 0x37F0;
inline constexpr u32 PushPullIndicatorAddress = 0x37F1;
inline constexpr int MaxFailedEntries = 10;
inline constexpr int MaxFailedPasses = 5;
inline constexpr int MaxLockCheckTries = 5;

bool IcpReadFlash();
bool IcpProgramFlash();
// 0: the controller answered as unlocked; 1: locked or not entered.
// *locked, when given, tells the two apart: true for the locked answer.
int IcpCheckLock(bool* locked = nullptr);

// Progress marks of a loop over `total` bytes: the mark after every byte
// whose index is a non-zero multiple of 512, one more at the end when the
// loop had at least 512 bytes, then a line end.
class TProgressMarks {
public:
    TProgressMarks(char mark, u32 total) : Mark(mark), Total(total) {}
    void After(u32 index);
    void Finish();
    u32 Count() const { return Written; }

private:
    char Mark;
    u32 Total;
    u32 Written = 0;
};

// The identifiers the part answers after an entry, as the report shows them.
struct IcpIds {
    u8 CompanyId = 0;
    u8 DeviceId[2] = {};
};
// Reads both identifiers and writes the report line.
IcpIds IcpReportIds();
