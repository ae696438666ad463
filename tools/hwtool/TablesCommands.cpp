// hwtool tables [--json]: what the firmware tables and the processor say:
// the maker-board check, model name, BIOS version and date, memory slots,
// the ACPI discovery method and table list, the register-tool settings the
// ACPI tables fill in, CPU vendor, brand and signature, and the MTRR ranges
// with the tops derived from them.
#include <nlohmann/json.hpp>

#include <iostream>

#include "common/Hextext.h"
#include "common/Rwconfig.h"
#include "driver/Readwrite.h"
#include "os/Utf8.h"
#include "platform/Acpibase.h"
#include "platform/Cpubase.h"
#include "platform/Kvr.h"
#include "platform/Mtrrmap.h"
#include "platform/Smbiosbase.h"
#include "tools/hwtool/Commands.h"

namespace hwtool {
namespace {

using nlohmann::json;

std::string U8(const UnicodeString& text) { return os::Utf8FromWide(text); }
// Without wide, the value is cut to 32 bits before formatting. Table addresses and MTRR tops pass
// true so that bits above 4 GB survive.
std::string Hex(u64 v, bool wide = false) { return U8(wide ? HexQwordText(v) : HexDwordText(static_cast<u32>(v))); }

std::string SignatureOf(TAcpiBase& acpi, const AcpiTableEntry& e) {
    u8 sig[4] = {'?', '?', '?', '?'};
    if (!e.InMemory) {
        // A copy shorter than four bytes leaves the remaining positions as '?'.
        for (size_t i = 0; i < 4 && i < e.Copy.size(); ++i) sig[i] = e.Copy[i];
    } else if (!acpi.ReadWrite->ReadMemory(sig, 4, e.Address)) {
        return "????";
    }
    std::string s(reinterpret_cast<const char*>(sig), 4);
    // Bytes outside printable ASCII 0x20..0x7E become '.', so a damaged header cannot put control
    // codes into the report.
    for (char& c : s)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) > 0x7E) c = '.';
    return s;
}

// Each section sits in its own block, so its objects end, and each Instance() is matched by
// Release(), before the next section starts. The JSON built here is the only input to both the
// --json dump and PrintText.
json Collect() {
    json out;
    {
        TKvr kvr(0);
        // Only a flag equal to 1 counts as true; any other value reads as false.
        out["board"] = {{"maker_board", kvr.NorvikBoard == 1},
                        {"bios_record_valid", kvr.BiosInfoValid == 1},
                        {"model", U8(kvr.ModelName)},
                        {"bios_version", U8(kvr.BiosVersion)},
                        {"bios_date", U8(kvr.BiosDate)}};
    }
    {
        TSmbiosBase* s = TSmbiosBase::Instance();
        json slots = json::array();
        // Every slot index up to SmbiosMaxSlots is probed, and uninstalled ones are skipped. So
        // "memory" lists populated devices only, while "slots" is the table's own count.
        for (int i = 0; i < SmbiosMaxSlots; ++i) {
            auto d = s->GetMemoryDevice(i);
            if (!d.Installed) continue;
            slots.push_back({{"locator", U8(d.Locator)}, {"size_gb", d.SizeGb}, {"speed", d.Speed},
                             {"configured_speed", d.ConfiguredSpeed}, {"memory_type", d.MemoryType},
                             {"form_factor", d.FormFactor}});
        }
        // The version byte splits into nibbles. For example, 0x32 gives 0x32 >> 4 = 3 and 0x32 &
        // 0xF = 2, so "3.2".
        out["smbios"] = {{"found", s->IsTableValid()},
                         {"from_firmware_table", s->IsFromFirmwareTable()},
                         {"version", std::to_string(s->GetVersion() >> 4) + "." + std::to_string(s->GetVersion() & 0xF)},
                         {"model", U8(s->GetModelName())},
                         {"slots", s->GetSlotCount()},
                         {"populated", s->GetPopulatedCount()},
                         {"memory", slots}};
        // Release comes only after the last use of s. The object must not be touched past this
        // point.
        TSmbiosBase::Release();
    }
    {
        TAcpiBase* acpi = TAcpiBase::Instance();
        json tables = json::array();
        for (const auto& e : acpi->Tables)
            tables.push_back({{"signature", SignatureOf(*acpi, e)}, {"address", Hex(e.Address, true)},
                              {"length", e.Length}, {"in_memory", e.InMemory == 1}});
        // cfg belongs to the ACPI object, so every field is copied into the JSON before
        // TAcpiBase::Release below.
        RwCfg* cfg = acpi->Cfg;
        out["acpi"] = {{"found", acpi->Found == 1},
                       {"method", U8(AcpiMethodName(acpi->Method))},
                       {"has_xsdt", acpi->HasXsdt == 1},
                       {"tables", tables},
                       {"local_apic", Hex(acpi->LocalApicAddress)},
                       {"io_apic", Hex(acpi->IoApicAddress)},
                       {"mcfg_base", Hex(acpi->McfgBase)}};
        // The keys are stored in a nlohmann::json object, which keeps them sorted. PrintText
        // therefore lists the settings alphabetically, not in this order.
        out["settings"] = {{"EcCommandPort", Hex(cfg->EcCommandPort)}, {"EcDataPort", Hex(cfg->EcDataPort)},
                           {"EcAddressSpace", cfg->EcAddressSpace}, {"Pm1aEventBlock", Hex(cfg->Pm1aEventBlock)},
                           {"SciInterrupt", cfg->SciInterrupt},     {"PmTimerBlock", Hex(cfg->PmTimerBlock)},
                           {"PmTimer32Bit", Hex(cfg->PmTimer32Bit)}, {"SmiCommandPort", Hex(cfg->SmiCommandPort)}};
        TAcpiBase::Release();
    }
    {
        TCpuBase cpu;
        out["cpu"] = {{"vendor", U8(cpu.GetVendorString())},
                      {"vendor_code", static_cast<int>(cpu.GetVendor())},
                      {"brand", U8(cpu.GetBrandString())},
                      {"signature", Hex(cpu.GetSignature())}};
    }
    {
        TMtrrMap* map = AcpiMtrrMap();
        // Refresh runs before BuildRanges and before the counts and tops are read, so all of them
        // describe the same snapshot.
        map->Refresh();
        TStringList lines;
        map->BuildRanges(&lines);
        json ranges = json::array();
        for (const auto& l : lines) ranges.push_back(U8(l));
        out["mtrr"] = {{"variable_count", map->VariableCount},
                       {"physical_address_bits", map->PhysAddressBits},
                       {"ranges", ranges},
                       {"top_below_4g", Hex(map->TopBelow4G, true)},
                       {"top_above_4g", Hex(map->TopAbove4G, true)}};
    }
    return out;
}

// A value as printed. Texts come from the tables and the processor, so control
// characters (the NULs of a vendor text that CPUID did not fill, say) show as
// '.' rather than reaching the terminal; tabs lay out the MTRR lines.
std::string Text(const json& j) {
    // A string is taken as its text. Numbers and booleans are turned into their JSON text, so 8
    // prints as "8".
    std::string text = j.is_string() ? j.get<std::string>() : j.dump();
    for (char& c : text)
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t') || c == 0x7F) c = '.';
    return text;
}

// Every key read here must be one that Collect writes. get<bool>() throws on a value of another
// type.
void PrintText(const json& r) {
    const json& b = r["board"];
    PrintLine("Maker's board:     " + std::string(b["maker_board"].get<bool>() ? "yes" : "no") +
              (b["bios_record_valid"].get<bool>() ? " (BIOS information record)" : ""));
    PrintLine("Model:             " + Text(b["model"]));
    PrintLine("BIOS version:      " + Text(b["bios_version"]));
    PrintLine("BIOS date:         " + Text(b["bios_date"]));
    const json& s = r["smbios"];
    // The version and the firmware-table note are shown only when a table was found; otherwise the
    // line says "none".
    PrintLine("SMBIOS:            " + (s["found"].get<bool>() ? Text(s["version"]) +
                                                                     (s["from_firmware_table"].get<bool>() ? " (firmware-table call)" : "")
                                                               : std::string("none")));
    PrintLine("SMBIOS model:      " + Text(s["model"]));
    PrintLine("Memory slots:      " + Text(s["populated"]) + " of " + Text(s["slots"]) + " populated");
    for (const auto& d : s["memory"])
        PrintLine("  " + Text(d["locator"]) + ": " + Text(d["size_gb"]) + " GB, " + Text(d["speed"]) + " MT/s");
    const json& a = r["acpi"];
    PrintLine("ACPI:              " + (a["found"].get<bool>() ? "found by " + Text(a["method"]) : std::string("not found")));
    for (const auto& t : a["tables"])
        PrintLine("  " + Text(t["signature"]) + "  " + Text(t["address"]) + "  length " + Text(t["length"]) +
                  (t["in_memory"].get<bool>() ? "" : "  (copy)"));
    PrintLine("Local APIC:        " + Text(a["local_apic"]));
    PrintLine("I/O APIC:          " + Text(a["io_apic"]));
    PrintLine("MCFG base:         " + Text(a["mcfg_base"]));
    PrintLine("Register-tool settings:");
    for (const auto& [k, v] : r["settings"].items()) PrintLine("  " + k + " = " + Text(v));
    const json& c = r["cpu"];
    PrintLine("CPU vendor:        " + Text(c["vendor"]) + " (" + Text(c["vendor_code"]) + ")");
    PrintLine("CPU brand:         " + Text(c["brand"]));
    PrintLine("CPU signature:     " + Text(c["signature"]));
    const json& m = r["mtrr"];
    PrintLine("MTRRs:             " + Text(m["variable_count"]) + " variable pairs, " +
              Text(m["physical_address_bits"]) + "-bit addresses");
    for (const auto& l : m["ranges"]) PrintLine("  " + Text(l));
    PrintLine("Top below 4 GB:    " + Text(m["top_below_4g"]));
    PrintLine("Top above 4 GB:    " + Text(m["top_above_4g"]));
}

}  // namespace

void AddTablesCommands(CLI::App& app) {
    // The flag is bound to the bool inside the shared_ptr, which the callback also holds, so the
    // value set during parse is still there when the callback runs.
    auto asJson = std::make_shared<bool>(false);
    CLI::App* tables = app.add_subcommand("tables", "firmware tables and processor information");
    tables->add_flag("--json", *asJson, "as JSON");
    tables->callback([asJson] {
        // Hardware() comes before any collection, so a machine the driver cannot open fails this
        // command as it does the port commands; the damaged-machine test expects that.
        Hardware();
        json report = Collect();
        // dump(2) indents by two spaces per level.
        if (*asJson) std::cout << report.dump(2) << "\n";
        else PrintText(report);
    });
}

}  // namespace hwtool
