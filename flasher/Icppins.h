#pragma once
// The three ICP lines of the LED microcontroller (RST, CLK, DAT) on the
// board's pins, through one of two back-ends chosen once per run:
//  - Intel processors: three GPIO pads of a known chipset (PCH), each a
//    32-bit pad configuration register in physical memory. The back-end
//    writes only PCH_PAD_OUTPUT_LOW, PCH_PAD_OUTPUT_HIGH and PCH_PAD_INPUT and
//    makes no port access.
//  - other processors: three GPIO pins of a known super-I/O chip, through
//    its configuration ports (flasher/Nctsio.h).
//
// Init saves each pin's configuration the first time it runs, then makes
// all three lines outputs driven low. Restore ends every ICP job: it
// releases RST and puts every pin back as Init found it.
#include "base/Strings.h"
#include "base/Types.h"

struct IcpPinOperations {
    void (*Init)();
    void (*SetRst)(u8 level);
    void (*SetClk)(u8 level);
    void (*SetDat)(u8 level);
    void (*DatToInput)();
    u8 (*ReadDat)();
    void (*Restore)();
};

// The operations in force; until a back-end is chosen they do nothing (and
// ReadDat gives 1, an idle line).
extern IcpPinOperations IcpPinOps;
extern const IcpPinOperations NoPinOps;
extern const IcpPinOperations PchPinOps;
extern const IcpPinOperations SioPinOps;

// The link's calls that address a super-I/O line's logical device (and turn
// DAT back into an output); they do nothing unless the super-I/O back-end is
// in use.
void SioSelectRstDevice();
void SioSelectClkDevice();
void SioSelectDatDevice();
void SioDatToOutput();

// Boards of the lists below match by their whole SMBIOS model name, exactly.
inline constexpr const wchar_t* PushPullBoards[] = {L"Quillon TS6", L"Bracken Velo", L"Bracken Duro"};
inline constexpr const wchar_t* SioDriveModeBoards[] = {L"Quillon TS6", L"Quillon Basis", L"Ferrow Basis"};
bool IsPushPullBoard(const UnicodeString& modelName);
bool IsSioDriveModeBoard(const UnicodeString& modelName);

// Chooses and installs the back-end for this board: sets PushPullBoard,
// SioDriveModeBoard, IsIntelPlatform and SuperIo. False, with the no-op
// operations installed, when the pins cannot be driven safely: an Intel
// processor on a chipset whose pads are not known, or a super-I/O whose chip
// is not known.
bool SelectPinBackend(const UnicodeString& modelName);
// Tests: SelectPinBackend sets the board flags as usual but installs these
// operations in place of either back-end (null: the real back-ends again).
void SetPinBackendForTesting(const IcpPinOperations* ops);
// Deletes the super-I/O object (when there is one) and installs the no-op
// operations; the saved pin configurations are forgotten.
void ReleasePinBackend();

// ---- PCH pads ----
inline constexpr u64 PchPadRst = 0xFDAE04C8;
inline constexpr u64 PchPadClk = 0xFDAE07E0;
inline constexpr u64 PchPadDat = 0xFDAE07E8;
// Pad configuration bits.
inline constexpr u32 PAD_CFG_TX_STATE = 1u << 0;    // level driven
inline constexpr u32 PAD_CFG_RX_STATE = 1u << 1;    // level read
inline constexpr u32 PAD_CFG_TX_DISABLE = 1u << 8;  // output buffer off
inline constexpr u32 PAD_CFG_RX_DISABLE = 1u << 9;  // input buffer off
inline constexpr u32 PCH_PAD_OUTPUT_LOW = PAD_CFG_RX_DISABLE;
inline constexpr u32 PCH_PAD_OUTPUT_HIGH = PAD_CFG_RX_DISABLE | PAD_CFG_TX_STATE;
inline constexpr u32 PCH_PAD_INPUT = PAD_CFG_TX_DISABLE;

// The chipsets whose pads sit at the addresses above, by the vendor and
// device ID of their LPC bridge (bus 0, device 0x1F, function 0).
struct PchId {
    u16 Vendor;
    u16 Device;
};
inline constexpr PchId KnownPchs[] = {{0x8086, 0x7A51}};
bool IsKnownPch();

void PchPinInit();
void PchSetRst(u8 level);
void PchSetClk(u8 level);
void PchSetDat(u8 level);
void PchDatToInput();
u8 PchReadDat();
void PchRestore();
