/*
 * Carries out the controller's after-flash configuration as SMBus block writes to
 * nv51::DeviceAddress, each checked by a block read of the same register. The single-byte steps go
 * through WriteAndCheckByte. SendCmdBiosTimerCfg reads the whole record first and changes only two
 * of its bytes. ApplyBiosDefaultLed finds its lighting record among the AAFT model-reference
 * entries and hands it to SendCmdLedMode.
 */
#include "flasher/Postflash.h"

#include <algorithm>
#include <cstring>

#include "flasher/Aaft.h"
#include "flasher/Flasherstate.h"
#include "smbus/Smbus.h"

namespace {

// Every caller ignores this result, so a failed write shows up only through the read-back that
// follows.
bool WriteRegister(u8 command, const u8* data, i32 length) {
    return TSMBus::Instance()->WriteSmbusBlock(nv51::DeviceAddress, data, command, length);
}

void Mismatch(const char* message) {
    ConsoleWrite(message);
    ShowFailBanner();
    ErrorFlag = 1;
}

// Writes one byte and checks that it reads back.
void WriteAndCheckByte(u8 command, u8 value, const char* message) {
    WriteRegister(command, &value, 1);
    u8 back = 0;
    if (!ReadRegisterExactly(command, &back, 1) || back != value) Mismatch(message);
}

}  // namespace

bool ReadRegisterExactly(u8 command, u8* buffer, i32 length) {
    // count starts as the requested length, and a transfer that ends with any other count is
    // treated as a failed read.
    i32 count = length;
    return TSMBus::Instance()->ReadSmbusBlock(nv51::DeviceAddress, buffer, command, &count, length) &&
           count == length;
}

void SendCmdRpdHighLow() { WriteAndCheckByte(CMD_RPD_HIGH_LOW, 0x00, "\nCMD_RPD_HIGH_LOW data not match. \n"); }

void SendCmdCpuType() {
    WriteAndCheckByte(CMD_CPU_TYPE, IsIntelPlatform ? 1 : 0, "\nCMD_CPU_TYPE data not match. \n");
}

void SendCmdBiosTimerCfg() {
    const char* message = "\nCMD_BIOS_TIMER_CFG data not match. \n";
    u8 record[kBiosTimerCfgLength] = {};
    // Without the record as it stands, bytes 0, 3 and 4 are unknown: nothing
    // is written.
    if (!ReadRegisterExactly(CMD_BIOS_TIMER_CFG, record, kBiosTimerCfgLength)) {
        Mismatch(message);
        return;
    }
    // Only bytes 1 and 2 change, and only they are compared, so the other bytes go back exactly as
    // they were read.
    record[1] = 0x03;
    record[2] = 0x20;
    WriteRegister(CMD_BIOS_TIMER_CFG, record, kBiosTimerCfgLength);
    u8 back[kBiosTimerCfgLength] = {};
    if (!ReadRegisterExactly(CMD_BIOS_TIMER_CFG, back, kBiosTimerCfgLength) || back[1] != 0x03 ||
        back[2] != 0x20)
        Mismatch(message);
}

void SendCmdLedMode(const u8* data) {
    const u8 mode = data[0];
    const u8 apply = 1;
    // The apply register is written before the property bytes and the mode byte. A mode with a
    // PropertyLength of 0 gets no property write.
    WriteRegister(CMD_LED_APPLY, &apply, 1);
    if (const u8 length = nv51::PropertyLength(mode)) WriteRegister(mode, data + 1, length);
    WriteAndCheckByte(CMD_LED_MODE, mode, "\nCMD_LED_MODE data not match. \n");
}

void ApplyBiosDefaultLed() {
    u8 data[DefaultLightingBufferSize];
    std::memset(data, 0, sizeof data);
    // 0xFF in byte 0 means no entry matched, and then nothing is sent. When several entries match,
    // the last one wins, and at most 12 bytes are copied.
    data[0] = 0xFF;
    for (const _KVR_MODEL_REF_ENTRY& entry : TAAFT::Instance()->m_vModelRefEntry) {
        // The buffer is one byte longer than the name field, so a name that fills all
        // AaftModelRefNameSize bytes still ends in a zero for strcmp.
        char name[AaftModelRefNameSize + 1] = {};
        std::memcpy(name, entry.Name, AaftModelRefNameSize);
        if (std::strcmp(name, DefaultLightingEntryName) != 0) continue;
        std::memcpy(data, entry.Data, std::min<size_t>(entry.Length, sizeof data));
    }
    if (data[0] != 0xFF) SendCmdLedMode(data);
}
