#pragma once
// SMBus controller definitions and their store.
//
// A definition (TSMBusCfg) describes one family of SMBus host controllers as
// data: a detect script, the hardware command scripts of each step of a block
// transfer and the few numbers the transfer logic tests. Its field names are
// also the keys of an SMBUS.INI section.
//
// The store (TSMBusConfig) holds two maps keyed by the definition's Name,
// ordered by plain UTF-16 code-unit comparison (upper case before lower
// case, the empty name first): the SMBus controller map, searched for the
// machine's chipset controller, and the DIMM controller map of processor-side
// controllers. It is filled once when it is created: first the six built-in
// processor-side definitions, then either SMBUS.INI from the program's folder
// or the 33 built-in chipset definitions. Afterwards it is only read.
#include <map>
#include <memory>

#include "base/Strings.h"
#include "base/Types.h"

struct TSMBusCfg {
    UnicodeString Name;
    UnicodeString Detect;
    UnicodeString InitSmBus;
    UnicodeString GetBase;
    UnicodeString GetBase2;
    UnicodeString GetBase3;
    UnicodeString GetBase4;
    UnicodeString ClearStatus;
    UnicodeString SetAddress;
    UnicodeString SetCommand;
    UnicodeString SetCounter;
    UnicodeString ByteSetByte;
    UnicodeString GetCounter;
    UnicodeString StartByteReadCmd;
    UnicodeString StartByteWriteCmd;
    UnicodeString WaitByteCmd;
    UnicodeString ByteGetByte;
    UnicodeString StartBlockReadCmd;
    UnicodeString StartBlockWriteCmd;
    UnicodeString WaitBlockCmd;
    UnicodeString BlockOffset;
    UnicodeString BlockSetByte;
    UnicodeString BlockGetByte;
    u8 BlockCount = 0;
    UnicodeString BlockNextCmd;
    UnicodeString BlockNextOffset;
    UnicodeString RestoreSmBus;
    u8 StatusOk = 0;
    i32 SmBusError = 0;
    u8 ClockGenAddress = 0;
    UnicodeString RetryCmd;
    u8 RetryCode = 0;
    UnicodeString StartWordReadCmd;
    UnicodeString StartWordWriteCmd;
    UnicodeString WaitWordCmd;
    UnicodeString WordGetByte0;
    UnicodeString WordGetByte1;
    UnicodeString WordSetByte0;
    UnicodeString WordSetByte1;
    UnicodeString SetPageBegin;
    UnicodeString SetPageNum;
    UnicodeString SetPageEnd;
    u8 PageNum0 = 0;
    u8 PageNum1 = 0;
    u8 DimmSlotNum = 8;
    u8 Dimm1Address = 0xA0;
    u8 Dimm2Address = 0xA2;
    u8 Dimm3Address = 0xA4;
    u8 Dimm4Address = 0xA6;
    u8 Dimm5Address = 0xA8;
    u8 Dimm6Address = 0xAA;
    u8 Dimm7Address = 0xAC;
    u8 Dimm8Address = 0xAE;

    bool operator==(const TSMBusCfg&) const = default;
};

// Orders names by their UTF-16 code units, as the system's string compare
// does (a character beyond U+FFFF sorts by its surrogates, below U+E000).
struct CodeUnitLess {
    bool operator()(const UnicodeString& a, const UnicodeString& b) const;
};

class TSMBusIni;  // smbus/Smbusini.h

using TSMBusCfgMap = std::map<UnicodeString, TSMBusCfg, CodeUnitLess>;

class TSMBusConfig {
public:
    // The store, created and filled by the first call (thread-safe).
    static TSMBusConfig* Instance();
    // Destroys the store when there is one; the next Instance builds anew.
    static void Release();
    // Tests: makes `store` the one Instance returns (null: none, so the
    // next Instance builds one).
    static void SetInstanceForTesting(std::unique_ptr<TSMBusConfig> store);

    // Fills both maps: LoadCpuSMBusCfgs, then LoadSMBusCfgs.
    TSMBusConfig();
    // A store holding exactly these maps, loading nothing (tests and tools).
    TSMBusConfig(TSMBusCfgMap smbusCfgs, TSMBusCfgMap dimmCfgs);
    virtual ~TSMBusConfig();
    TSMBusConfig(const TSMBusConfig&) = delete;
    TSMBusConfig& operator=(const TSMBusConfig&) = delete;

    // Sets every field of the record to its default (scripts and Name empty,
    // numbers 0, DimmSlotNum 8, Dimm1Address..Dimm8Address 0xA0..0xAE);
    // nothing for null.
    static void InitCfg(TSMBusCfg* cfg);

    // Puts the six processor-side definitions into the DIMM map.
    void LoadCpuSMBusCfgs();
    // Reads SMBUS.INI from the program's folder when there is a trusted one
    // (see Smbusini.h), else installs the 33 built-in chipset definitions.
    void LoadSMBusCfgs();
    // Installs the built-in chipset definitions into the SMBus map.
    void LoadBuiltinSMBusCfgs();
    // Puts the definitions of every "SMBUS..." section into the SMBus map
    // and of every "DIMMSMBUS..." section into the DIMM map, in file order.
    void LoadIniCfgs(const TSMBusIni& ini);

    // Stores a copy under its Name, replacing a definition of that name. An
    // SMBus controller definition whose BlockCount is 0 cannot carry a
    // transfer and is refused (logged; false).
    bool PutSMBusCfg(const TSMBusCfg& cfg);
    void PutDimmCfg(const TSMBusCfg& cfg);

    const TSMBusCfgMap& GetSMBusCfgs() const { return SMBusCfgs; }
    const TSMBusCfgMap& GetDimmCfgs() const { return DimmCfgs; }

private:
    TSMBusCfgMap SMBusCfgs;
    TSMBusCfgMap DimmCfgs;
};
