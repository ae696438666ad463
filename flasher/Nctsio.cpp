/*
 * Drives the three ICP lines through a super-I/O chip's index and data ports. Constructing TNCTSio
 * writes the enter key twice, reads the chip ID and picks a pin map, with a second CLK and DAT map
 * for one board name; destroying it writes the exit key. SioPinInit snapshots each pin once into
 * the object and then drives all three low; SioRestore puts the snapshot back. Pin changes are
 * read-modify-writes of one masked bit in the selected logical device.
 */
#include "flasher/Nctsio.h"

#include "driver/Readwrite.h"
#include "flasher/Flasherstate.h"
#include "platform/Smbiosbase.h"

std::unique_ptr<TNCTSio> SuperIo;

namespace {

// The pin maps: chip 0x62C5 (its CLK and DAT elsewhere on one board) and
// chip 0x11C9.
constexpr SioPin Rst62C5 = {0x07, 0xE0, 0xE1, 0xE6, 0x08};
constexpr SioPin Clk62C5 = {0x09, 0xF0, 0xF1, 0xE3, 0x20};
constexpr SioPin Dat62C5 = {0x09, 0xF0, 0xF1, 0xE3, 0x10};
constexpr SioPin Clk62C5BasisLt = {0x08, 0xF0, 0xF1, 0xE0, 0x04};
constexpr SioPin Dat62C5BasisLt = {0x08, 0xF0, 0xF1, 0xE0, 0x08};
constexpr SioPin Rst11C9 = {0x07, 0xE4, 0xE5, 0xE7, 0x10};
constexpr SioPin Clk11C9 = {0x07, 0xE4, 0xE5, 0xE7, 0x02};
constexpr SioPin Dat11C9 = {0x07, 0xE4, 0xE5, 0xE7, 0x01};
constexpr const wchar_t* BasisLtBoard = L"Quillon Basis/LT";

bool BitSet(u8 value, u8 mask) { return (value & mask) != 0; }

TNCTSio::FoundPin ReadFound(TNCTSio& sio, const SioPin& pin) {
    TNCTSio::FoundPin found {};
    // The drive-mode bit is read only on drive-mode boards; elsewhere DriveMode stays false.
    if (SioDriveModeBoard) {
        sio.SelectDevice(sio.DriveModeDevice);
        found.DriveMode = BitSet(sio.ReadRegister(pin.DriveModeRegister), pin.Mask);
    }
    sio.SelectDevice(pin.Device);
    // A set direction bit means input, as SioDatToInput sets it.
    found.Input = BitSet(sio.ReadRegister(pin.DirectionRegister), pin.Mask);
    found.High = BitSet(sio.ReadRegister(pin.DataRegister), pin.Mask);
    return found;
}

// Output driven low, as Init leaves every line.
void DriveLow(TNCTSio& sio, const SioPin& pin) {
    if (SioDriveModeBoard) {
        sio.SelectDevice(sio.DriveModeDevice);
        // Drive mode goes off first, then the pin becomes an output, then its data bit goes low.
        sio.ChangeBits(pin.DriveModeRegister, pin.Mask, false);
    }
    sio.SelectDevice(pin.Device);
    sio.ChangeBits(pin.DirectionRegister, pin.Mask, false);
    sio.ChangeBits(pin.DataRegister, pin.Mask, false);
}

// An input is released before its latch is put back; an output gets its
// level before it drives again. So the pin never drives a level it was not
// found with.
void PutBack(TNCTSio& sio, const SioPin& pin, const TNCTSio::FoundPin& found) {
    sio.SelectDevice(pin.Device);
    if (found.Input) {
        sio.ChangeBits(pin.DirectionRegister, pin.Mask, true);
        sio.ChangeBits(pin.DataRegister, pin.Mask, found.High);
    } else {
        sio.ChangeBits(pin.DataRegister, pin.Mask, found.High);
        sio.ChangeBits(pin.DirectionRegister, pin.Mask, false);
    }
    // Drive mode is put back last, after the direction and the level.
    if (SioDriveModeBoard) {
        sio.SelectDevice(sio.DriveModeDevice);
        sio.ChangeBits(pin.DriveModeRegister, pin.Mask, found.DriveMode);
    }
}

}  // namespace

TNCTSio::TNCTSio() : ReadWrite(TReadWrite::Instance()), Smbios(TSmbiosBase::Instance()) {
    BoardName = Smbios->GetModelName();
    ReadWrite->WritePortByte(SIO_INDEX_PORT, SIO_ENTER_KEY);
    ReadWrite->WritePortByte(SIO_INDEX_PORT, SIO_ENTER_KEY);
    ChipId = ReadChipId();
    if (ChipId == SioChip62C5) {
        // This is an exact match against the whole model name.
        const bool basisLt = BoardName == BasisLtBoard;
        Rst = Rst62C5;
        Clk = basisLt ? Clk62C5BasisLt : Clk62C5;
        Dat = basisLt ? Dat62C5BasisLt : Dat62C5;
        // DatBit is the bit SioReadDat shifts down from the data register, so it has to match the
        // bit of Dat's mask in each map.
        DatBit = basisLt ? 3 : 4;
        PinMapKnown = true;
    } else if (ChipId == SioChip11C9) {
        Rst = Rst11C9;
        Clk = Clk11C9;
        Dat = Dat11C9;
        DatBit = 0;
        PinMapKnown = true;
    }
}

TNCTSio::~TNCTSio() {
    ReadWrite->WritePortByte(SIO_INDEX_PORT, SIO_EXIT_KEY);
    // Releases the two singletons whose instances the constructor took.
    TReadWrite::Release();
    TSmbiosBase::Release();
}

u8 TNCTSio::ReadRegister(u8 index) {
    // Each register access is two port operations with the index first, so no other port access
    // may come between them.
    ReadWrite->WritePortByte(SIO_INDEX_PORT, index);
    return ReadWrite->ReadPortByte(SIO_DATA_PORT);
}

void TNCTSio::WriteRegister(u8 index, u8 value) {
    ReadWrite->WritePortByte(SIO_INDEX_PORT, index);
    ReadWrite->WritePortByte(SIO_DATA_PORT, value);
}

u16 TNCTSio::ReadChipId() {
    // The high byte is read first: 0x12 then 0x34 give 0x1234.
    const u16 high = ReadRegister(SIO_CHIP_ID_HIGH);
    return static_cast<u16>(high << 8 | ReadRegister(SIO_CHIP_ID_LOW));
}

void TNCTSio::SelectDevice(u8 device) { WriteRegister(SIO_LDN_SELECT, device); }

void TNCTSio::ChangeBits(u8 index, u8 mask, bool set) {
    const u8 value = ReadRegister(index);
    // Value 0x35 with mask 0x10 cleared gives 0x25; with the bit set, 0x35 stays unchanged.
    WriteRegister(index, static_cast<u8>(set ? value | mask : value & ~mask));
}

void SioPinInit() {
    // Does nothing without an object or a known pin map.
    if (!SuperIo || !SuperIo->HasPinMap()) return;
    TNCTSio& sio = *SuperIo;
    // The snapshot lives in the object, so the low levels written below are never saved over it.
    if (!sio.Saved) {
        sio.FoundRst = ReadFound(sio, sio.Rst);
        sio.FoundClk = ReadFound(sio, sio.Clk);
        sio.FoundDat = ReadFound(sio, sio.Dat);
        sio.Saved = true;
    }
    DriveLow(sio, sio.Rst);
    DriveLow(sio, sio.Clk);
    DriveLow(sio, sio.Dat);
}

void SioSetRst(u8 level) {
    // Only the data bit changes and no device is selected here, so the caller's select hook must
    // already have chosen the right one.
    if (SuperIo) SuperIo->ChangeBits(SuperIo->Rst.DataRegister, SuperIo->Rst.Mask, level != 0);
}

void SioSetClk(u8 level) {
    if (SuperIo) SuperIo->ChangeBits(SuperIo->Clk.DataRegister, SuperIo->Clk.Mask, level != 0);
}

void SioSetDat(u8 level) {
    if (SuperIo) SuperIo->ChangeBits(SuperIo->Dat.DataRegister, SuperIo->Dat.Mask, level != 0);
}

void SioDatToInput() {
    if (!SuperIo) return;
    TNCTSio& sio = *SuperIo;
    if (SioDriveModeBoard) {
        sio.SelectDevice(sio.DriveModeDevice);
        // DAT enters drive mode here; SioDatToOutput clears it again.
        sio.ChangeBits(sio.Dat.DriveModeRegister, sio.Dat.Mask, true);
    }
    sio.SelectDevice(sio.Dat.Device);
    sio.ChangeBits(sio.Dat.DirectionRegister, sio.Dat.Mask, true);
}

u8 SioReadDat() {
    if (!SuperIo) return 1;
    // A register value of 0x18 with DatBit 3 gives 1.
    return (SuperIo->ReadRegister(SuperIo->Dat.DataRegister) >> SuperIo->DatBit) & 1;
}

void SioRestore() {
    if (!SuperIo || !SuperIo->Saved) return;
    TNCTSio& sio = *SuperIo;
    // RST is released first; a reset found held low is released all the same.
    TNCTSio::FoundPin rst = sio.FoundRst;
    // A found output low (Input false, High false) becomes High true, so PutBack sets the latch
    // high before making it an output.
    if (!rst.Input) rst.High = true;
    PutBack(sio, sio.Rst, rst);
    PutBack(sio, sio.Clk, sio.FoundClk);
    PutBack(sio, sio.Dat, sio.FoundDat);
}
