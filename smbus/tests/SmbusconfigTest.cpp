// The definition store and SMBUS.INI: ordering, defaults, the file's rules,
// where it is found and when it is trusted.
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "common/Debugconsole.h"
#include "os/Console.h"
#include "os/Module.h"
#include "os/Utf8.h"
#include "os/testing/ScopedSysroot.h"
#include "smbus/Smbusconfig.h"
#include "smbus/Smbusini.h"

namespace {

namespace fs = std::filesystem;

// Collects the map's keys in its own iteration order, so tests can compare the sorting.
std::vector<std::wstring> Names(const TSMBusCfgMap& map) {
    std::vector<std::wstring> names;
    for (const auto& [name, cfg] : map) names.push_back(name);
    return names;
}

// Ordering by UTF-16 code units, not case-folded: uppercase sorts before lowercase (VIA before
// nVidia, ICH7 before ICHx), a prefix sorts first, and a character above U+FFFF, stored as
// surrogates from D800, falls between U+D7FF and U+E000.
TEST(CodeUnitLess, OrdersAsUtf16CodeUnits) {
    const CodeUnitLess less;
    struct Case {
        std::wstring a, b;
    } ordered[] = {
        {L"", L"A"},
        {L"Intel ICH7/ICH8/ICH9/ICH10", L"Intel ICHx"},
        {L"VIA VX900", L"nVidia MCP2"},
        {L"Intel Kaby lake", L"Intel PCH/P67/Z77/Z87"},
        {L"ab", L"abc"},
        {L"\U00010000", L"\uFFFF"},  // a surrogate pair sorts below U+E000..U+FFFF
        {L"\U00010000", L"\U00010001"},
        {L"\uD7FF", L"\U00010000"},
    };
    for (const Case& c : ordered) {
        EXPECT_TRUE(less(c.a, c.b)) << os::Utf8FromWide(c.a) << " < " << os::Utf8FromWide(c.b);
        EXPECT_FALSE(less(c.b, c.a));
    }
    EXPECT_FALSE(less(L"same", L"same"));
}

TEST(InitCfg, LeavesNothingOfAnEarlierDefinition) {
    TSMBusCfg cfg;
    cfg.Name = L"old";
    cfg.WaitWordCmd = L"x";
    cfg.BlockCount = 9;
    cfg.SmBusError = -1;
    cfg.PageNum1 = 3;
    cfg.DimmSlotNum = 1;
    cfg.Dimm5Address = 0;
    // InitCfg must reset every field to the default-constructed value, whatever an earlier
    // definition left.
    TSMBusConfig::InitCfg(&cfg);
    EXPECT_EQ(cfg, TSMBusCfg{});
    EXPECT_EQ(cfg.DimmSlotNum, 8);
    // Default DIMM addresses step by 2 from 0xA0: slot n gets 0xA0 + 2*(n-1), so slot 5 is 0xA8
    // and slot 8 is 0xAE.
    EXPECT_EQ(cfg.Dimm1Address, 0xA0);
    EXPECT_EQ(cfg.Dimm5Address, 0xA8);
    EXPECT_EQ(cfg.Dimm8Address, 0xAE);
    // A null pointer must be tolerated without a crash.
    TSMBusConfig::InitCfg(nullptr);
}

// Accepted: an optional sign and decimal digits, or hex after 0x, 0X or $, within 32 bits; hex
// 0xFFFFFFFF wraps to -1 while decimal 2147483648 is out of range. A trailing h, an empty digit
// part, a space or a fraction fails.
TEST(SmbusIni, Numbers) {
    struct Case {
        const wchar_t* text;
        bool ok;
        i32 value;
    } cases[] = {
        {L"32", true, 32},          {L"0x20", true, 32},       {L"0X20", true, 32},
        {L"$20", true, 32},         {L"+7", true, 7},          {L"-1", true, -1},
        {L"0x1C", true, 28},        {L"0xFFFFFFFF", true, -1}, {L"-2147483648", true, INT32_MIN},
        {L"20h", false, 0},         {L"", false, 0},           {L"0x", false, 0},
        {L"$", false, 0},           {L"0xZZ", false, 0},       {L"2147483648", false, 0},
        {L"0x100000000", false, 0}, {L"- 1", false, 0},        {L"1.5", false, 0},
    };
    for (const Case& c : cases) {
        // A sentinel shows that a failed parse leaves the output untouched.
        i32 value = 12345;
        EXPECT_EQ(ParseIniInteger(c.text, &value), c.ok) << os::Utf8FromWide(c.text);
        EXPECT_EQ(value, c.ok ? c.value : 12345) << os::Utf8FromWide(c.text);
    }
}

// The text exercises the parser's rules: a leading BOM is skipped, keys and values are trimmed but
// a value keeps inner ; and =, a line starting with ; or without = is ignored, the first of
// repeated keys wins, section headers are trimmed and an unclosed one still opens a section, and a
// long value is cut to MaxValueLength.
TEST(SmbusIni, KeysValuesAndSections) {
    const TSMBusIni ini = TSMBusIni::Parse(
        L"\uFEFFName=before any section\n"
        L"[SMBUS1]\r\n"
        L"  name  =  Spaced; with = inside ; \r\n"
        L"; Detect=a comment\n"
        L"no equals sign\n"
        L"DETECT=Sub(Local0,0)\n"
        L"Detect=second occurrence\n"
        L"Empty=\n"
        L"[ smbus1 ]\n"
        L"Name=shadowed by the first section of the name\n"
        L"[Other\n"
        L"Long=" + std::wstring(3000, L'x') + L"\n");
    // Sections are listed in file order, one per header, even when their names differ only in
    // case; the key before any header opens no section.
    EXPECT_EQ(ini.SectionNames(), (std::vector<std::wstring>{L"SMBUS1", L"smbus1", L"Other"}));
    EXPECT_EQ(ini.ReadString(L"SMBUS1", L"Name", L"-"), L"Spaced; with = inside ;");
    // Section lookup ignores case and the first match answers, so smbus1 reads the first section's
    // Name.
    EXPECT_EQ(ini.ReadString(L"smbus1", L"Name", L"-"), L"Spaced; with = inside ;");
    EXPECT_EQ(ini.ReadString(L"SMBUS1", L"detect", L"-"), L"Sub(Local0,0)");
    EXPECT_EQ(ini.ReadString(L"SMBUS1", L"Empty", L"-"), L"");
    EXPECT_EQ(ini.ReadString(L"SMBUS1", L"Missing", L"-"), L"-");
    EXPECT_EQ(ini.ReadString(L"Nowhere", L"Name", L"-"), L"-");
    EXPECT_EQ(ini.ReadString(L"Other", L"Long", L"-").size(), TSMBusIni::MaxValueLength);
}

TEST(SmbusIni, EveryFieldFromTheKeyOfItsOwnName) {
    const TSMBusIni ini = TSMBusIni::Parse(
        L"[SMBUS]\n"
        L"Name=Board\nDetect=D\nWaitWordCmd=W\nSetPageEnd=E\nBlockNextOffset=N\n"
        L"BlockCount=0x20\nStatusOk=256\nSmBusError=0x1C\nClockGenAddress=0x1D4\nRetryCode=-1\n"
        L"PageNum0=6\nPageNum1=$07\nDimmSlotNum=20h\nDimm1Address=0xB0\nDimm8Address=0xBE\n"
        L"[SMBUS2]\n"
        L"Name=Second\nRetryCode=5\n");
    // Byte fields come out as the low byte: StatusOk 256 gives 0, ClockGenAddress 0x1D4 gives
    // 0xD4, and RetryCode -1 gives 0xFF.
    const TSMBusCfg cfg = ReadSMBusCfg(ini, L"SMBUS");
    EXPECT_EQ(cfg.Name, L"Board");
    EXPECT_EQ(cfg.Detect, L"D");
    EXPECT_EQ(cfg.WaitWordCmd, L"W");
    EXPECT_EQ(cfg.SetPageEnd, L"E");
    EXPECT_EQ(cfg.BlockNextOffset, L"N");
    EXPECT_EQ(cfg.BlockCount, 32);
    EXPECT_EQ(cfg.StatusOk, 0);
    EXPECT_EQ(cfg.SmBusError, 28);
    EXPECT_EQ(cfg.ClockGenAddress, 0xD4);
    EXPECT_EQ(cfg.RetryCode, 0xFF);
    EXPECT_EQ(cfg.PageNum0, 6);
    EXPECT_EQ(cfg.PageNum1, 7);
    EXPECT_EQ(cfg.DimmSlotNum, 8);  // unreadable: the default
    EXPECT_EQ(cfg.Dimm1Address, 0xB0);
    // A key absent from the section keeps its default, 0xA2 for slot 2.
    EXPECT_EQ(cfg.Dimm2Address, 0xA2);
    EXPECT_EQ(cfg.Dimm8Address, 0xBE);

    // Page numbers come from their own keys, not from RetryCode; and a
    // section takes nothing from the one before it.
    const TSMBusCfg second = ReadSMBusCfg(ini, L"SMBUS2");
    EXPECT_EQ(second.RetryCode, 5);
    EXPECT_EQ(second.PageNum0, 0);
    EXPECT_EQ(second.PageNum1, 0);
    EXPECT_TRUE(second.Detect.empty());
    EXPECT_EQ(second.Dimm1Address, 0xA0);
}

// Files as large as the reader takes. (Looking up each key from the start
// of the file made each of them take many minutes.)
TEST(SmbusIni, ALargestFileIsReadWhole) {
    // `text` and as many pieces as fit into `size` characters.
    const auto fill = [](std::wstring text, size_t size, const std::function<std::wstring(int)>& piece, int& pieces) {
        // Appends pieces until the next one would pass size, counting them in pieces; the returned
        // text is never longer than size.
        for (pieces = 0;; ++pieces) {
            const std::wstring next = piece(pieces);
            if (text.size() + next.size() > size) return text;
            text += next;
        }
    };
    const auto number = [](int n) {
        wchar_t text[16];
        // Zero-padded to six digits so the names sort by number under code-unit order, which the
        // loop below relies on.
        std::swprintf(text, 16, L"%06d", n);
        return std::wstring(text);
    };

    // Every section of another name: each one a definition of its own.
    int sections = 0;
    const std::wstring many = fill(
        L"", TSMBusIni::MaxFileSize, [&](int n) { return L"[SMBUS" + number(n) + L"]\nName=" + number(n) + L"\nBlockCount=" +
                                  std::to_wstring(n % 32 + 1) + L"\n"; },
        sections);
    TSMBusConfig store({}, {});
    // Each section name differs, so each becomes its own definition; BlockCount cycles through
    // 1..32 and is never 0, so none is refused.
    store.LoadIniCfgs(TSMBusIni::Parse(many));
    ASSERT_EQ(store.GetSMBusCfgs().size(), size_t(sections));
    int index = 0;
    for (const auto& [name, cfg] : store.GetSMBusCfgs()) {
        ASSERT_EQ(name, number(index));
        ASSERT_EQ(cfg.BlockCount, index % 32 + 1) << os::Utf8FromWide(name);
        ++index;
    }

    // A section of many keys, named again and again: the first answers for all.
    int keys = 0, repeats = 0;
    // Half the file is one section of many keys; the rest is filled with repeated, empty [smbus]
    // headers.
    const std::wstring first = fill(L"[SMBUS]\nName=First\nBlockCount=4\n", TSMBusIni::MaxFileSize / 2,
                                    [&](int n) { return L"Key" + number(n) + L"=1\n"; }, keys);
    const std::wstring named = fill(first, TSMBusIni::MaxFileSize, [](int) { return L"[smbus]\n"; }, repeats);
    const TSMBusIni ini = TSMBusIni::Parse(named);
    // Each repeated header is listed, and every one reads back the first section's BlockCount of
    // 4, since lookup by name finds that section first.
    ASSERT_EQ(ini.SectionNames().size(), size_t(repeats) + 1);
    for (const UnicodeString& section : ini.SectionNames()) ASSERT_EQ(ReadSMBusCfg(ini, section).BlockCount, 4);
}

class SmbusIniStore : public ::testing::Test {
protected:
    // The program's path is faked inside the sysroot so the store looks for SMBUS.INI in bin, and
    // console output is captured so log lines can be compared exactly.
    void SetUp() override {
        folder = sysroot.Path() + "/bin";
        fs::create_directories(folder);
        os::SetModuleFileNameForTesting(folder + "/Velarin");
        capture = std::make_unique<os::ConsoleCapture>();
        TDebugConsole::Instance(true);
    }
    // Undoes SetUp in reverse order so the next test starts with the real console and module name.
    void TearDown() override {
        TDebugConsole::ResetForTesting();
        capture.reset();
        os::ResetConsoleForTesting();
        os::ResetModuleFileNameForTesting();
    }
    std::string Write(const std::string& name, const std::string& text, mode_t mode = 0644) {
        const std::string path = folder + "/" + name;
        // The temporary stream closes at the end of this statement, before chmod sets the mode the
        // trust checks look at.
        std::ofstream(path) << text;
        ::chmod(path.c_str(), mode);
        return path;
    }
    std::string Log() const { return capture->Text(); }

    os::testing::ScopedSysroot sysroot;
    std::string folder;
    std::unique_ptr<os::ConsoleCapture> capture;
};

// Only sections whose names start with SMBUS in upper case feed the chipset map, so smbus2 and
// SmBus3 are absent; nameless ones share the empty key, and a BlockCount of 0 or a missing one is
// refused. DIMMSMBUS sections join the built-in DIMM definitions, replacing one of the same name;
// OTHER is ignored.
TEST_F(SmbusIniStore, SectionsFillTheirMapsInFileOrder) {
    const std::string path = Write("smbus.Ini",
                                   "[SMBUS1]\nName=One\nDetect=Sub(1,1)\nBlockCount=32\n"
                                   "[smbus2]\nName=lower case section\nBlockCount=32\n"
                                   "[SmBus3]\nName=mixed case section\nBlockCount=32\n"
                                   "[SMBUS]\nBlockCount=1\n"
                                   "[SMBUS_ICH]\nBlockCount=1\n"
                                   "[SMBUSX]\nName=One\nBlockCount=8\n"
                                   "[SMBUSZERO]\nName=Zero\nBlockCount=0\n"
                                   "[SMBUSNONE]\nName=No count\n"
                                   "[DIMMSMBUS2]\nName=Haswell - E\nDetect=replaced\n"
                                   "[DIMMSMBUS3]\nName=Extra DIMM\n"
                                   "[OTHER]\nName=Other\nBlockCount=32\n");
    TSMBusConfig store;
    // Two nameless sections: the later one stands under the empty name.
    EXPECT_EQ(Names(store.GetSMBusCfgs()), (std::vector<std::wstring>{L"", L"One"}));
    // The later "One" replaced the earlier whole: no Detect survives.
    EXPECT_EQ(store.GetSMBusCfgs().at(L"One").BlockCount, 8);
    EXPECT_TRUE(store.GetSMBusCfgs().at(L"One").Detect.empty());
    EXPECT_EQ(Names(store.GetDimmCfgs()),
              (std::vector<std::wstring>{L"Broadwell - E", L"Extra DIMM", L"Haswell - E", L"Ivy Bridge",
                                         L"Ivy Bridge - E", L"Knights Landing/Mill", L"Skylake - X"}));
    EXPECT_EQ(store.GetDimmCfgs().at(L"Haswell - E").Detect, L"replaced");
    // The log names the file read and each refused section with its BlockCount.
    EXPECT_EQ(Log(), "Read IniFile ... [" + path + "]\n"
                     "Refuse TSMBusCfg ... [Zero (BlockCount 0)]\n"
                     "Refuse TSMBusCfg ... [No count (BlockCount 0)]\n");
}

TEST_F(SmbusIniStore, AFileWithoutSmbusSectionsLeavesNoChipsetDefinition) {
    Write("SMBUS.INI", "[DIMMSMBUS]\nName=Only DIMM\n");
    TSMBusConfig store;
    EXPECT_TRUE(store.GetSMBusCfgs().empty());
    // Six built-in DIMM definitions plus the file's one make 7; no built-in chipset definition is
    // added back.
    EXPECT_EQ(store.GetDimmCfgs().size(), 7u);
}

TEST_F(SmbusIniStore, AnUntrustedFileIsIgnoredForTheBuiltinDefinitions) {
    // A file that would be trusted on its own, without SMBus sections: read,
    // it would switch every built-in chipset definition off.
    const std::string elsewhere = sysroot.Path() + "/elsewhere.ini";
    std::ofstream(elsewhere) << "[DIMMSMBUS]\nName=Only DIMM\n";
    ::chmod(elsewhere.c_str(), 0644);
    // Makes SMBUS.INI in the program's folder a symbolic link to target, which need not exist.
    const auto linkTo = [this](const std::string& target) {
        return [this, target] {
            const std::string path = folder + "/SMBUS.INI";
            EXPECT_EQ(::symlink(target.c_str(), path.c_str()), 0);
            return path;
        };
    };
    struct Case {
        const char* what;
        std::function<std::string()> make;  // returns the path
        const char* why;
    } cases[] = {
        {"group-writable", [this] { return Write("SMBUS.INI", "[SMBUS1]\nName=Mine\nBlockCount=32\n", 0664); },
         "writable by group or others"},
        {"world-writable", [this] { return Write("SMBUS.INI", "[SMBUS1]\nName=Mine\nBlockCount=32\n", 0646); },
         "writable by group or others"},
        {"a link to a trusted file", linkTo(elsewhere), "a symbolic link, not a regular file"},
        {"a dangling link", linkTo(sysroot.Path() + "/missing.ini"), "a symbolic link, not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        capture->Clear();
        const std::string path = c.make();
        TSMBusConfig store;
        // Ignoring the file leaves the built-ins: 33 chipset and 6 DIMM definitions.
        EXPECT_EQ(store.GetSMBusCfgs().size(), 33u);
        EXPECT_EQ(store.GetDimmCfgs().size(), 6u);
        EXPECT_EQ(Log(), "Ignore IniFile ... [" + path + ": " + c.why + "]\nRead TSMBusCfg ... [TSMBusCfg]\n");
        // Removed so the next case starts with no SMBUS.INI.
        fs::remove(path);
    }
}

TEST_F(SmbusIniStore, OnlyARegularFileOfTheProgramsFolderIsRead) {
    fs::create_directories(folder + "/SMBUS.INI");
    // A directory is still found by name but refused when read.
    EXPECT_EQ(FindSMBusIni(folder), folder + "/SMBUS.INI");
    std::string text, why;
    EXPECT_FALSE(ReadTrustedIni(folder + "/SMBUS.INI", text, why));
    EXPECT_EQ(why, "not a regular file");
    fs::remove(folder + "/SMBUS.INI");

    // A FIFO in its place neither blocks nor is read.
    ASSERT_EQ(::mkfifo((folder + "/Smbus.ini").c_str(), 0600), 0);
    EXPECT_FALSE(ReadTrustedIni(folder + "/Smbus.ini", text, why));
    EXPECT_EQ(why, "not a regular file");
    fs::remove(folder + "/Smbus.ini");

    // Several spellings: the first in byte order; none found in the current
    // folder or elsewhere.
    Write("smbus.ini", "");
    Write("SMBUS.ini", "");
    Write("SMBUS.INI.bak", "");
    EXPECT_EQ(FindSMBusIni(folder), folder + "/SMBUS.ini");
    EXPECT_EQ(FindSMBusIni(sysroot.Path() + "/missing"), "");

    // One byte over MaxFileSize is refused, and the reason gives the limit in bytes.
    Write("SMBUS.ini", std::string(TSMBusIni::MaxFileSize + 1, ';'));
    EXPECT_FALSE(ReadTrustedIni(folder + "/SMBUS.ini", text, why));
    EXPECT_EQ(why, "larger than 1048576 bytes");
}

TEST_F(SmbusIniStore, AFileOfAnotherUserIsNotTrusted) {
    // Only root can hand a file to another owner, so the test skips otherwise.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the file away";
    const std::string path = Write("SMBUS.INI", "[SMBUS1]\nName=Theirs\nBlockCount=32\n");
    ASSERT_EQ(::chown(path.c_str(), 65534, 65534), 0);
    std::string text, why;
    EXPECT_FALSE(ReadTrustedIni(path, text, why));
    EXPECT_EQ(why, "owned by another user");
}

}  // namespace
