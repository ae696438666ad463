#pragma once
// The controller's configuration after flashing, over its SMBus registers
// (device 0xD4). Every value written is read back and compared; a
// mismatch (a differing value, a read-back that fails or brings another
// number of bytes than the register has) writes the step's message, shows
// the FAIL banner and sets ErrorFlag; the steps after it still run.
// The registers and mode codes are the command set's (lighting/Nv51.h).
#include "base/Types.h"
#include "lighting/Nv51.h"

inline constexpr i32 kBiosTimerCfgLength = nv51::RegisterLength(CMD_BIOS_TIMER_CFG);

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
