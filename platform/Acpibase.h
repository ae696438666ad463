#pragma once
// ACPI table discovery and parsing: finds the root system description
// pointer or the root tables by up to six methods, keeps every table it
// learns of in a list, and takes the power-management, embedded-controller,
// interrupt-controller and PCI Express values out of the FADT, ECDT, MADT
// and MCFG.
#include <memory>
#include <string>
#include <vector>

#include "common/Rwconfig.h"
#include "base/Strings.h"
#include "base/Types.h"
#include "driver/Ioobject.h"

class TMtrrMap;

struct AcpiTableEntry {
    u64 Address = 0;  // physical address; the copy's location when not InMemory
    u32 Length = 0;
    u8 InMemory = 1;
    std::vector<u8> Copy;  // the entry's own copy when InMemory is 0
};

// The methods by the nibbles of the order word.
inline constexpr u32 AcpiDetectOrder = 0x04321765;
enum AcpiMethod : u32 {
    AcpiMethodNone = 0,
    AcpiMethodTopOfMemory = 1,
    AcpiMethodMtrrTop = 2,
    AcpiMethodRegistry = 3,
    AcpiMethodEbda = 5,
    AcpiMethodBiosArea = 6,
    AcpiMethodFirmwareApi = 7,
};
const wchar_t* AcpiMethodName(u32 method);

class TAcpiBase : public TIoObject {
public:
    static TAcpiBase* Instance();
    static void Release();

    TAcpiBase();
    ~TAcpiBase() override;

    bool Detect();
    bool FindRsdpInEbda();
    bool FindRsdpInBiosArea();
    bool FindTablesByFirmwareApi();
    bool FindRsdpBelowTopOfMemory();
    bool FindRsdpBelowMtrrTop();
    bool FindRsdtInRegistry();
    bool GetFirmwareTable(u32 signature);
    bool SearchRsdp(u32 size, u32 step, bool backwards, u64 start);
    bool SearchTableHeader(const char* signature, u32 size, u64 start, u32 step, bool backwards);
    bool AddRsdp(u32 address);
    bool AddRsdp20(u32 address);
    // Appends an entry; refuses address 0, addresses already listed and
    // entries beyond the list's cap. False when refused.
    bool AddTable(u32 length, u8 inMemory, u64 address, std::vector<u8> copy = {});
    static bool IsChecksumValid(const u8* bytes, u32 length);
    void BuildAcpiTable();

    // The handlers, each on a complete copy of its table.
    void BuildRsdt(const std::vector<u8>& t);
    void BuildXsdt(const std::vector<u8>& t);
    void BuildFacp(const std::vector<u8>& t);
    void BuildApic(const std::vector<u8>& t);
    void BuildEcdt(const std::vector<u8>& t);
    void BuildMcfg(const std::vector<u8>& t);

    // A listed table by signature; CurrentTable is left at it.
    bool FindTable(const char* signature);
    // The whole table of an entry (its copy, or read from memory); empty
    // when it cannot be read.
    std::vector<u8> ReadTable(const AcpiTableEntry& entry);

    RwCfg* Cfg = nullptr;
    u8 Found = 0;
    u8 HasXsdt = 0;
    u32 McfgBase = 0;
    u16 Pm1aEventBlock = 0;
    u32 SciInterrupt = 0;
    u16 PmTimerBlock = 0;
    u16 PmTimer32Bit = 0;
    u16 SmiCommandPort = 0;
    u32 LocalApicAddress = 0;
    u32 IoApicAddress = 0;
    std::vector<AcpiTableEntry> Tables;
    int CurrentTable = -1;
    u32 Method = AcpiMethodNone;  // the method that succeeded

    static constexpr u32 kMinTableLength = 36;
    static constexpr u32 kMaxTableLength = 1u << 20;
    static constexpr size_t kMaxTables = 256;

private:
    void Log(const UnicodeString& line);
};

// The MTRR map the MTRR-top method uses, created on first use and kept for
// the rest of the process.
TMtrrMap* AcpiMtrrMap();
