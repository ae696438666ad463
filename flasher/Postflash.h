#pragma once
// The controller's configuration after flashing, over its SMBus registers
// (device 0xD4). Every value written is read back and compared; a
// mismatch (a differing value, a read-back that fails or brings another
// number of bytes than the register has) writes the step's message, shows
// the FAIL banner and sets ErrorFlag; the steps after it still run.
#include "common/Types.h"

// The LED controller's registers and mode codes this program uses.
namespace nv51 {
inline constexpr u8 DeviceAddress = 0xD4;
inline constexpr u8 CMD_VERSION = 0x00;
inline constexpr u8 CMD_CPU_TYPE = 0x03;
inline constexpr u8 CMD_LED_MODE = 0x30;
inline constexpr u8 CMD_LED_APPLY = 0x32;
inline constexpr u8 CMD_BIOS_TIMER_CFG = 0x51;
inline constexpr u8 CMD_RPD_HIGH_LOW = 0x61;
inline constexpr u8 LED_MODE_OFF = 0x10;
inline constexpr u8 LED_MODE_STATIC = 0x11;
inline constexpr u8 LED_MODE_WAVE = 0x18;
inline constexpr i32 BiosTimerCfgLength = 5;
// The bytes of a mode's property register (0 for Off and unknown codes).
u8 PropertyLength(u8 mode);
}  // namespace nv51

// The name of the FuncId 27 entry that holds the BIOS's default lighting.
inline constexpr char DefaultLightingEntryName[] = "KVR_VEXA_DEFAULT";
inline constexpr u32 DefaultLightingBufferSize = 12;

void SendCmdRpdHighLow();
void SendCmdCpuType();
void SendCmdBiosTimerCfg();
void ApplyBiosDefaultLed();
// data: the mode code, then its property bytes.
void SendCmdLedMode(const u8* data);

// One block read of a register into `buffer` of `length` bytes: true only
// when the transfer succeeded and the device sent exactly `length` bytes.
bool ReadRegisterExactly(u8 command, u8* buffer, i32 length);
