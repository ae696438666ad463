// libFuzzer target: any bytes as an SMBUS.INI, through the INI reader, the
// number forms, the definitions of every section and the store's maps.
// Nothing may crash, hang or overrun, and no stored chipset definition may
// lack the BlockCount a transfer divides by.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "os/Utf8.h"
#include "smbus/Smbus.h"
#include "smbus/Smbusconfig.h"
#include "smbus/Smbusini.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > TSMBusIni::MaxFileSize) return 0;
    const std::wstring text = os::WideFromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    const TSMBusIni ini = TSMBusIni::Parse(text);
    TSMBusConfig store(TSMBusCfgMap{}, TSMBusCfgMap{});
    store.LoadIniCfgs(ini);
    for (const auto& [name, cfg] : store.GetSMBusCfgs()) {
        if (cfg.BlockCount == 0 || name != cfg.Name) __builtin_trap();
        TSMBus::FillPlaceholder(cfg.SetAddress, L"213");
    }
    for (const UnicodeString& section : ini.SectionNames()) {
        for (const wchar_t* key : {L"Name", L"Detect", L"SmBusError"}) {
            const UnicodeString value = ini.ReadString(section, key, L"");
            if (value.size() > TSMBusIni::MaxValueLength) __builtin_trap();
            i32 number = 0;
            ParseIniInteger(value, &number);
        }
    }
    return 0;
}
