/*
 * Bit-bangs the ICP protocol through IcpPinOps, calling the Sio* select hooks before each group of
 * pin writes. A written bit is DAT set, then a CLK high-low pulse. A read pulses CLK and samples
 * DAT while it is high. Bytes and command words go most significant bit first. Entry holds the
 * part in reset and then clocks RST; leaving drives the lines low, pulses RST, sends the exit word
 * and toggles CLK.
 */
#include "flasher/Icplink.h"

#include "flasher/Icppins.h"
#include "os/PerformanceCounter.h"

void DelayMicroseconds(u32 microseconds) {
    if (microseconds == 0) return;
    i64 frequency = 0, start = 0, now = 0;
    os::QueryPerformanceFrequency(&frequency);
    // With no usable frequency it returns without waiting rather than dividing by zero.
    if (frequency <= 0) return;
    os::QueryPerformanceCounter(&start);
    // Ticks are scaled to microseconds, multiplying first: at 10 MHz, 500 ticks give 50 us.
    do {
        os::QueryPerformanceCounter(&now);
    } while ((now - start) * 1000000 / frequency < static_cast<i64>(microseconds));
}

void IcpWriteBit(u8 bit) {
    IcpPinOps.SetDat(bit);
    IcpPinOps.SetClk(1);
    IcpPinOps.SetClk(0);
}

void IcpWriteBitSlow(u8 bit, u32 microseconds) {
    IcpPinOps.SetDat(bit);
    DelayMicroseconds(5);
    IcpPinOps.SetClk(1);
    DelayMicroseconds(microseconds);
    IcpPinOps.SetClk(0);
}

void IcpWriteByte(u8 value) {
    SioSelectDatDevice();
    for (int bit = 7; bit >= 0; --bit) IcpWriteBit((value >> bit) & 1);
}

u8 IcpReadBit() {
    IcpPinOps.SetClk(1);
    const u8 bit = IcpPinOps.ReadDat() ? 1 : 0;
    IcpPinOps.SetClk(0);
    return bit;
}

u8 IcpReadByte() {
    IcpPinOps.DatToInput();
    SioSelectDatDevice();
    u8 value = 0;
    for (int i = 0; i < 8; ++i) value = static_cast<u8>((value << 1) | IcpReadBit());
    // The super-I/O level setters leave the direction alone, so DAT is turned back into an output
    // here.
    SioDatToOutput();
    return value;
}

void IcpSendCommand(u32 word) {
    SioSelectDatDevice();
    for (int bit = 23; bit >= 0; --bit) IcpWriteBit((word >> bit) & 1);
    IcpPinOps.SetClk(0);
}

namespace {

// DAT and CLK low, then RST low for 20 ms: the part is held in reset.
void HoldInReset() {
    SioSelectDatDevice();
    IcpPinOps.SetDat(0);
    IcpPinOps.SetClk(0);
    SioSelectRstDevice();
    IcpPinOps.SetRst(0);
    DelayMicroseconds(20000);
}

}  // namespace

void IcpEnterLong() {
    HoldInReset();
    for (int bit = 25; bit >= 0; --bit) {
        IcpPinOps.SetRst((ICP_ENTRY_PATTERN >> bit) & 1);
        // The first RST level, bit 25, is held 120 ms; each later one is held 10 ms.
        DelayMicroseconds(bit == 25 ? 120000 : 10000);
    }
}

void IcpEnterShort() {
    HoldInReset();
    IcpPinOps.SetRst(1);
    DelayMicroseconds(20);
    IcpPinOps.SetRst(0);
    DelayMicroseconds(5000);
}

void IcpExit() {
    SioSelectDatDevice();
    IcpPinOps.SetDat(0);
    IcpPinOps.SetClk(0);
    DelayMicroseconds(5000);
    SioSelectRstDevice();
    IcpPinOps.SetRst(1);
    DelayMicroseconds(5000);
    IcpPinOps.SetRst(0);
    DelayMicroseconds(10000);
}

void IcpSendEntryCommand() { IcpSendCommand(ICP_ENTRY_WORD); }

void IcpSendExitCommand() {
    IcpSendCommand(ICP_EXIT_WORD);
    DelayMicroseconds(10000);
    SioSelectRstDevice();
    IcpPinOps.SetRst(1);
    SioSelectClkDevice();
    // 350 steps of 1 ms alternate CLK low and high, giving 175 pulses.
    for (int i = 0; i < 350; ++i) {
        IcpPinOps.SetClk(i & 1);
        DelayMicroseconds(1000);
    }
}

void IcpLeave() {
    IcpExit();
    IcpSendExitCommand();
}
