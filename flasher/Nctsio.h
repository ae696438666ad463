#pragma once
// The super-I/O back-end of the ICP lines: three GPIO pins of the board's
// super-I/O chip, reached through its configuration ports 0x2E (index) and
// 0x2F (data) in its extended function mode.
#include <memory>

#include "base/Strings.h"
#include "base/Types.h"

class TReadWrite;
class TSmbiosBase;

inline constexpr u16 SIO_INDEX_PORT = 0x2E;
inline constexpr u16 SIO_DATA_PORT = 0x2F;
inline constexpr u8 SIO_ENTER_KEY = 0x87;  // written twice
inline constexpr u8 SIO_EXIT_KEY = 0xAA;
inline constexpr u8 SIO_LDN_SELECT = 0x07;
inline constexpr u8 SIO_CHIP_ID_HIGH = 0x21;
inline constexpr u8 SIO_CHIP_ID_LOW = 0x20;
inline constexpr u8 SIO_DRIVE_MODE_DEVICE = 0x0F;
inline constexpr u16 SioChip62C5 = 0x62C5;
inline constexpr u16 SioChip11C9 = 0x11C9;

// One line: its logical device, its bit (Mask) in the direction register
// (set: input), the data register and the drive-mode register of logical
// device 0x0F.
struct SioPin {
    u8 Device;
    u8 DirectionRegister;
    u8 DataRegister;
    u8 DriveModeRegister;
    u8 Mask;
};

class TNCTSio {
public:
    // Takes the driver and SMBIOS singletons, enters the extended function
    // mode, reads the chip ID and fills the pin map (none for an unknown chip).
    TNCTSio();
    // Leaves the extended function mode and releases the two singletons.
    virtual ~TNCTSio();
    TNCTSio(const TNCTSio&) = delete;
    TNCTSio& operator=(const TNCTSio&) = delete;

    u8 ReadRegister(u8 index);
    void WriteRegister(u8 index, u8 value);
    u16 ReadChipId();
    void SelectDevice(u8 device);
    // Read-modify-write of one bit (mask) of a register of the selected device.
    void ChangeBits(u8 index, u8 mask, bool set);
    bool HasPinMap() const { return PinMapKnown; }

    TReadWrite* ReadWrite = nullptr;
    TSmbiosBase* Smbios = nullptr;
    u16 ChipId = 0;
    UnicodeString BoardName;
    SioPin Rst {};
    SioPin Clk {};
    SioPin Dat {};
    u8 DatBit = 0;
    u8 DriveModeDevice = SIO_DRIVE_MODE_DEVICE;
    bool PinMapKnown = false;

    // Each line as the first Init found it.
    struct FoundPin {
        bool Input;
        bool High;
        bool DriveMode;
    };
    bool Saved = false;
    FoundPin FoundRst {};
    FoundPin FoundClk {};
    FoundPin FoundDat {};
};

// The super-I/O object of the back-end; null unless it is in use.
extern std::unique_ptr<TNCTSio> SuperIo;

void SioPinInit();
void SioSetRst(u8 level);
void SioSetClk(u8 level);
void SioSetDat(u8 level);
void SioDatToInput();
u8 SioReadDat();
void SioRestore();
