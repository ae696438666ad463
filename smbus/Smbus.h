#pragma once
// TSMBus: every access to a device on the board's SMBus. It knows no
// controller itself: it selects an SMBus controller definition when it is
// created (the first whose Detect script yields 0, in the store's name
// order) and carries each block transfer out by running that definition's
// scripts on a fresh TInterpreter, in a fixed order of steps.
//
// Each transfer attempt holds the named semaphore "Global\NORVIK_SMBUS_
// CONTROLLER" (waited for up to 3000 ms), which serialises SMBus use between
// the threads of a program and between programs. A transfer tries the
// definition's base scripts GetBase..GetBase4 in turn (empty ones skipped),
// one complete attempt each, until one succeeds.
//
// Device addresses are in their 8-bit form (0xD4); TSMBus sets bit 0 for a
// read and clears it for a write. Values reach the fill-in scripts
// (SetAddress, SetCommand, SetCounter, BlockSetByte) as decimal text: in
// place of every "[x]" (any case), or appended after a blank.
//
// A transfer fails, without taking the semaphore or touching hardware, when
// no definition was detected or when it cannot be carried: a write of more
// than 32 bytes, or of more than BlockCount bytes by a definition without
// BlockNextCmd. An attempt fails when ClearStatus does not yield StatusOk
// (so the built-in definitions refuse a base no controller decodes, see
// Builtincfgs.h), when a status shares a bit with SmBusError, when a WAIT
// of a status script runs out of passes, when a step repeats through
// RetryCode more than MaxRetries times, or when a device announces more
// bytes than the read buffer holds, more than 32, or more than BlockCount
// without BlockNextCmd. What the base script finds (an I/O base, a memory
// address) is the definition's own business.
#include "base/Strings.h"
#include "base/Types.h"
#include "driver/Ioobject.h"
#include "os/Handle.h"
#include "smbus/Smbusconfig.h"

class TSMBus : public TIoObject {
public:
    static constexpr const char* SemaphoreName = "Global\\NORVIK_SMBUS_CONTROLLER";
    static constexpr u32 SemaphoreWaitMs = 3000;
    // The SMBus block protocol moves at most this many bytes.
    static constexpr i32 MaxBlockBytes = 32;
    // Repeats of one step through RetryCode before the attempt gives up.
    static constexpr int MaxRetries = 16;

    // The process-wide object, created (with its detection) by the first
    // call; thread-safe.
    static TSMBus* Instance();
    // Destroys the object when there is one (which releases the definition
    // store). No transfer may be running.
    static void Release();

    // Opens the semaphore, takes the definition store and runs both
    // detections; ready to transfer when it returns.
    TSMBus();
    ~TSMBus() override;
    TSMBus(const TSMBus&) = delete;
    TSMBus& operator=(const TSMBus&) = delete;

    // Block read of register `command` of the device into `buffer`, which
    // holds `capacity` bytes. *count goes to SetCounter and on return holds
    // the count the device announced (unchanged when no attempt got that
    // far). True when an attempt succeeded; the buffer then holds *count
    // bytes (none when it is below 1).
    bool ReadSmbusBlock(u8 address, u8* buffer, u8 command, i32* count, i32 capacity);
    // Block write of `count` bytes of `data` to register `command`. A count
    // of 0 or less sends no data (address, command and count are still set).
    bool WriteSmbusBlock(u8 address, const u8* data, u8 command, i32 count);

    // The placeholder rule of the fill-in scripts.
    static bool HasPlaceholder(const UnicodeString& script);
    static UnicodeString FillPlaceholder(const UnicodeString& script, const UnicodeString& value);

    // The detected definitions (null when none matched). They live as long
    // as the object.
    const TSMBusCfg* GetSMBusCfg() const { return SMBusCfg; }
    const TSMBusCfg* GetDimmCfg() const { return DimmCfg; }
    bool IsDimmCfgFound() const { return DimmCfgFound; }

    // The base (Local0) that base script `index` (0 for GetBase .. 3 for
    // GetBase4) of the detected definition finds, as the start of an
    // attempt finds it: under the semaphore, after Detect and InitSmBus, and
    // followed by RestoreSmBus. False when there is no definition, the
    // script is empty or the semaphore was not taken.
    bool ProbeBase(int index, u32* base);

private:
    void DetectSMBus();
    void DetectDimmCfg();
    // The first definition of the map whose Detect runs through and yields 0.
    const TSMBusCfg* DetectIn(const TSMBusCfgMap& cfgs) const;
    const UnicodeString* BaseScript(int index) const;

    bool TryReadSmbusBlock(u8 address, u8* buffer, u8 command, i32* count, i32 capacity,
                           const UnicodeString& baseScript);
    bool TryWriteSmbusBlock(u8 address, const u8* data, u8 command, i32 count, const UnicodeString& baseScript);

    TSMBusConfig* Config = nullptr;
    const TSMBusCfg* SMBusCfg = nullptr;
    os::Handle Semaphore;
    bool DimmCfgFound = false;
    const TSMBusCfg* DimmCfg = nullptr;
};
