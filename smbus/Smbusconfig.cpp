/*
 * Builds and holds the process-wide store of SMBus and DIMM definitions, keyed by name in maps
 * ordered by CodeUnitLess. Construction loads the built-in CPU definitions into the DIMM map, then
 * takes SMBus definitions from an ini file when one is found and readable, else from the built-in
 * chipset list. Instance, Release and SetInstanceForTesting share one mutex, so creating,
 * replacing and dropping the store are serialised.
 */
#include "smbus/Smbusconfig.h"

#include <mutex>
#include <type_traits>

#include "common/Apppath.h"
#include "common/Debugconsole.h"
#include "os/Utf8.h"
#include "smbus/Builtincfgs.h"
#include "smbus/Smbusini.h"

namespace {

std::mutex gLock;
std::unique_ptr<TSMBusConfig> gInstance;

// Reads a text as UTF-16 code units, one at a time.
class Utf16Units {
public:
    // Only a reference is kept, so the text must outlive this reader.
    explicit Utf16Units(const UnicodeString& text) : text_(text) {}
    bool Next(u32& unit) {
        if (trail_ != 0) {
            unit = trail_;
            trail_ = 0;
            return true;
        }
        if (pos_ >= text_.size()) return false;
        const u32 c = static_cast<std::make_unsigned_t<wchar_t>>(text_[pos_++]);
        // A wide character above the 16-bit range becomes a surrogate pair, the trail unit held
        // for the next call; U+1F600 gives 0xF600 after the subtraction, so 0xD83D and then
        // 0xDE00.
        if (c > 0xFFFF && c <= 0x10FFFF) {
            unit = 0xD800 + ((c - 0x10000) >> 10);
            trail_ = 0xDC00 + ((c - 0x10000) & 0x3FF);
        } else {
            unit = c;
        }
        return true;
    }

private:
    const UnicodeString& text_;
    size_t pos_ = 0;
    u32 trail_ = 0;
};

bool StartsWith(const UnicodeString& text, const wchar_t* prefix) { return text.rfind(prefix, 0) == 0; }

TDebugConsole* Console() { return TDebugConsole::Instance(false); }

}  // namespace

bool CodeUnitLess::operator()(const UnicodeString& a, const UnicodeString& b) const {
    Utf16Units left(a), right(b);
    for (;;) {
        u32 l = 0, r = 0;
        const bool hasLeft = left.Next(l), hasRight = right.Next(r);
        // When one text ends, it sorts first only if the other still has units; equal texts
        // compare false both ways.
        if (!hasLeft || !hasRight) return !hasLeft && hasRight;
        if (l != r) return l < r;
    }
}

TSMBusConfig* TSMBusConfig::Instance() {
    std::lock_guard<std::mutex> lock(gLock);
    if (!gInstance) gInstance = std::make_unique<TSMBusConfig>();
    return gInstance.get();
}

void TSMBusConfig::Release() {
    std::lock_guard<std::mutex> lock(gLock);
    gInstance.reset();
}

// Any store already held is destroyed and replaced.
void TSMBusConfig::SetInstanceForTesting(std::unique_ptr<TSMBusConfig> store) {
    std::lock_guard<std::mutex> lock(gLock);
    gInstance = std::move(store);
}

TSMBusConfig::TSMBusConfig() {
    LoadCpuSMBusCfgs();
    LoadSMBusCfgs();
}

TSMBusConfig::TSMBusConfig(TSMBusCfgMap smbusCfgs, TSMBusCfgMap dimmCfgs)
    : SMBusCfgs(std::move(smbusCfgs)), DimmCfgs(std::move(dimmCfgs)) {}

TSMBusConfig::~TSMBusConfig() {
    DimmCfgs.clear();
    SMBusCfgs.clear();
}

void TSMBusConfig::InitCfg(TSMBusCfg* cfg) {
    if (cfg) *cfg = TSMBusCfg{};
}

void TSMBusConfig::LoadCpuSMBusCfgs() {
    // CPU definitions go into the DIMM map, not the SMBus map.
    for (const TSMBusCfg& cfg : BuiltinCpuCfgs()) PutDimmCfg(cfg);
}

void TSMBusConfig::LoadSMBusCfgs() {
    const std::string path = FindSMBusIni(os::Utf8FromWide(GetAppDir()));
    if (path.empty()) {
        LoadBuiltinSMBusCfgs();
        return;
    }
    std::string text, why;
    // An unreadable or refused file is reported with its reason and the built-in list is loaded
    // instead.
    if (!ReadTrustedIni(path, text, why)) {
        Console()->WriteStatus(L"Ignore IniFile", os::WideFromUtf8(path + ": " + why), 12);
        LoadBuiltinSMBusCfgs();
        return;
    }
    Console()->WriteStatus(L"Read IniFile", os::WideFromUtf8(path), 14);
    LoadIniCfgs(TSMBusIni::Parse(os::WideFromUtf8(text)));
}

void TSMBusConfig::LoadBuiltinSMBusCfgs() {
    Console()->WriteStatusA("Read TSMBusCfg", "TSMBusCfg", 14);
    for (const TSMBusCfg& cfg : BuiltinChipsetCfgs()) PutSMBusCfg(cfg);
}

void TSMBusConfig::LoadIniCfgs(const TSMBusIni& ini) {
    for (const UnicodeString& section : ini.SectionNames()) {
        // The prefix test is case-sensitive; "DIMMSMBUS" names do not start with "SMBUS", so the
        // branches never overlap.
        if (StartsWith(section, L"SMBUS")) {
            PutSMBusCfg(ReadSMBusCfg(ini, section));
        } else if (StartsWith(section, L"DIMMSMBUS")) {
            PutDimmCfg(ReadSMBusCfg(ini, section));
        }
    }
}

bool TSMBusConfig::PutSMBusCfg(const TSMBusCfg& cfg) {
    // Transfers reject a BlockCount of 0, so such a definition is refused here.
    if (cfg.BlockCount == 0) {
        Console()->WriteStatus(L"Refuse TSMBusCfg", cfg.Name + L" (BlockCount 0)", 12);
        return false;
    }
    // A later definition with the same name replaces the earlier one.
    SMBusCfgs.insert_or_assign(cfg.Name, cfg);
    return true;
}

void TSMBusConfig::PutDimmCfg(const TSMBusCfg& cfg) { DimmCfgs.insert_or_assign(cfg.Name, cfg); }
