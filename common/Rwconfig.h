#pragma once
// The register-tool settings of the hardware-access library: port addresses of
// the embedded controller and the ACPI power-management registers (filled from
// the ACPI tables) and the SMBus detection flag. One instance per process,
// from the creation of the driver request object to its release.
#include "base/Types.h"

struct RwCfg {
    u16 EcCommandPort;
    u16 EcDataPort;
    u8 EcAddressSpace;
    u16 Pm1aEventBlock;
    u32 SciInterrupt;
    u16 PmTimerBlock;
    u16 PmTimer32Bit;  // 0x100 when the PM timer counts with 32 bits
    u16 SmiCommandPort;
    u8 SkipSMBusDetect;
};

class TRwConfig {
public:
    // The process-wide object, created on the first call after start or after
    // a Release, with the default values.
    static TRwConfig* Instance();
    // Destroys the object when there is one.
    static void Release();

    virtual ~TRwConfig();

    // The record, valid until the object is destroyed.
    RwCfg* GetCfg() { return &Cfg; }
    void SetDefaults();

private:
    TRwConfig();

    RwCfg Cfg;
};
