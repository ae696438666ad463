// The port, PCI, memory, MSR, CPU and CPUID statements on the simulated
// machine, through the whole driver road.
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <unistd.h>

#include "common/Hextext.h"
#include "common/Osversion.h"
#include "interpreter/tests/InterpreterFixture.h"
#include "os/Version.h"

namespace {

using interpreter_testing::InterpreterFixture;

using interpreter_testing::Narrow;
using HardwareCase = interpreter_testing::ScriptCase;

// Cases are run through the shared ScriptCaseFixture. Each HardwareCase gives a script, whether it
// should succeed, the value it should deliver (or None), and the message left by the last
// statement that ran.
class HardwareTest : public interpreter_testing::ScriptCaseFixture {};

// RunCase is shown only in the fixture header, so each expectation comes from that helper rather
// than from this body.
TEST_P(HardwareTest, RunsToItsValueAndMessage) { RunCase(); }

// Used where a case delivers no value. Output statements such as O leave the value untouched, and
// failing cases never deliver one.
constexpr std::nullopt_t None = std::nullopt;

// Values wider than the statement are cut to its width before they are written: O 0x80 0x1FF
// writes 0xFF, and O16 with 0x123456 writes 0x3456. Ports must be 0 to 0xFFFF and IID offsets 0 to
// 0xFF. A missing data operand is a parameter error. LOCAL3=O succeeds even though O gives nothing
// to store.
INSTANTIATE_TEST_SUITE_P(
    Ports, HardwareTest,
    ::testing::Values(
        HardwareCase{L"I 0x80", true, 0x12, L"In Port 0x80 = 0x12"},
        HardwareCase{L"i(0x80, 5)", true, 0x12, L"In Port 0x80 = 0x12"},
        HardwareCase{L"I 0x10000", false, None, L"Operand range is 0 to 0xFFFF!"},
        HardwareCase{L"I -1", false, None, L"Operand range is 0 to 0xFFFF!"},
        HardwareCase{L"O 0x80 0x1FF; I 0x80", true, 0xFF, L"In Port 0x80 = 0xFF"},
        HardwareCase{L"O 0x80 0x1FF", true, None, L"Out port 0x80 = 0xFF"},
        HardwareCase{L"O16 0x80 0x123456", true, None, L"Out port 0x80 = 0x3456"},
        HardwareCase{L"O32 0x80 1", true, None, L"Out port 0x80 = 0x00000001"},
        HardwareCase{L"O16 0x80", false, None, L"parameter error!"},
        HardwareCase{L"LOCAL3=O 0x2E 1", true, None, L"Out port 0x2E = 0x01"},
        HardwareCase{L"IID 0x2E 0x2F 7", true, 0x5A, L"In Index/Data/Offset 0x2E/0x2F/0x07 = 0x5A"},
        HardwareCase{L"IID 0x2E 0x2F 0x100", false, None, L"Operand range is 0 to 0xFF!"},
        HardwareCase{L"IID 0x2E 0x10000 1", false, None, L"Operand range is 0 to 0xFFFF!"},
        HardwareCase{L"OID 0x2E 0x2F 7 0x1A5", true, None, L"Out Index/Data/Offset 0x2E/0x2F/0x07 = 0xA5"},
        HardwareCase{L"OID16 0x2E 0x2F 7 0x1234", true, None, L"Out Index/Data/Offset 0x2E/0x2F/0x07 = 0x1234"},
        HardwareCase{L"OID32 0x2E 0x2F 7 0x1234", true, None,
                     L"Out Index/Data/Offset 0x2E/0x2F/0x07 = 0x00001234"},
        HardwareCase{L"OID 0x2E 0x2F 7", false, None, L"parameter error!"}));

// Bus, device, function and offset are checked as 0 to 0xFF, 0 to 0x1F, 0 to 7 and 0 to 0xFF, also
// when they come from a local. The E forms take one packed word for bus/device/function: 0xF8
// gives 0/0x1F/0, and 0x1F8 gives 1/0x1F/0. They keep only the low byte of the offset, so 0x140
// reads 0x40 and 0x100 reaches 0x00. FPCI returns such a packed word, or 0xFFFF when there is no
// match; its second operand picks the match, and a non-numeric index counts as 0. In the BKIF1
// case the script ends with Command break while the value is still 1, so ADD 5 5 never runs. In
// the detect case, 0x24518086 AND 0xFF00FFFF is 0x24008086, so the first Sub is zero and bkif0
// stops with value 0. In the Cmz cases, a found device gives 0x01F8, which XOR 0xFFFF is 0xFE07,
// and Cmz of that is 0. A missing device gives 0xFFFF, which XOR 0xFFFF is 0, and Cmz of 0 is
// 0xFFFFFFFF, delivered as -1.
INSTANTIATE_TEST_SUITE_P(
    Pci, HardwareTest,
    ::testing::Values(
        HardwareCase{L"RPCI32 0 0x1F 0 0", true, 0x24518086,
                     L"Read PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x00/0x00 = 0x24518086"},
        HardwareCase{L"RPCI 0 0x1F 0 0x40", true, 0x31, L"Read PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x00/0x40 = 0x31"},
        HardwareCase{L"Rpci16(0,0x1f,0,0x42)", true, 0xBEEF,
                     L"Read PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x00/0x42 = 0xBEEF"},
        HardwareCase{L"RPCIE32 1 0x1F 0 0", true, 0x156310B9,
                     L"Read PCIE Bus/Dev/Fun/Offset 0x01/0x1F/0x00/0x00 = 0x156310B9"},
        HardwareCase{L"RPCI 0 32 0 0", false, None, L"Operand range is 0 to 0x1F!"},
        HardwareCase{L"RPCI 0 0 8 0", false, None, L"Operand range is 0 to 0x7!"},
        HardwareCase{L"RPCI 256 0 0 0", false, None, L"Operand range is 0 to 0xFF!"},
        HardwareCase{L"RPCIE 0 0 0 0x100", false, None, L"Operand range is 0 to 0xFF!"},
        HardwareCase{L"LOCAL0=-1; RPCI LOCAL0 0 0 0", false, None, L"Operand range is 0 to 0xFF!"},
        HardwareCase{L"LOCAL0=0; LOCAL1=0x1F; RPCI LOCAL0 LOCAL1 0 0x40", true, 0x31,
                     L"Read PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x00/0x40 = 0x31"},
        HardwareCase{L"WPCI 0 0x1F 0 0x48 0x177; RPCI 0 0x1F 0 0x48", true, 0x77,
                     L"Read PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x00/0x48 = 0x77"},
        HardwareCase{L"WPCI16 0 0x1F 0 0x48 0xABCD", true, None,
                     L"Write PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x00/0x48 = 0xABCD"},
        HardwareCase{L"WPCIE32 0 0x1F 0 0x48 1", true, None,
                     L"Write PCIE Bus/Dev/Fun/Offset 0x00/0x1F/0x00/0x48 = 0x00000001"},
        HardwareCase{L"WPCI 0 0x1F 0 0x100 1", false, None, L"Operand range is 0 to 0xFF!"},
        HardwareCase{L"ADD 1 0; BKIF1 WPCI 0 0x1F 0 0x48 1; ADD 5 5", true, 1, L"Command break"},
        HardwareCase{L"ERPCI 0xF8 0x140", true, 0x31, L"Read PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x00/0x40 = 0x31"},
        HardwareCase{L"ERPCI32 0x1F8 0", true, 0x156310B9,
                     L"Read PCI Bus/Dev/Fun/Offset 0x01/0x1F/0x00/0x00 = 0x156310B9"},
        HardwareCase{L"ERPCIE16 0xF8 0x100", true, 0xFFFF,
                     L"Read PCIE Bus/Dev/Fun/Offset 0x00/0x1F/0x00/0x00 = 0xFFFF"},
        HardwareCase{L"EWPCIE32 0xF8 0x48 0x12345678; ERPCI32 0xF8 0x48", true, 0x12345678,
                     L"Read PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x00/0x48 = 0x12345678"},
        HardwareCase{L"EWPCIE32 0xF8 0x48 0x12345678", true, None,
                     L"Write PCIE Bus/Dev/Fun/Offset 0x00/0x1F/0x00/0x48 = 0x12345678"},
        HardwareCase{L"EWPCIE 0xF8 0x100 1", true, None, L"Write PCIE Bus/Dev/Fun/Offset 0x00/0x1F/0x00/0x00 = 0x01"},
        HardwareCase{L"EWPCI16 0xF8 0x48 0x1234", true, None,
                     L"Write PCI Bus/Dev/Fun/Offset 0x00/0x1F/0x00/0x48 = 0x1234"},
        HardwareCase{L"FPCI 0x156310B9", true, 0x01F8, L"Find PCI Device: 0x156310B9 Index 0x0 = 0x01F8"},
        HardwareCase{L"FPCI 0x156310B9 0", true, 0x01F8, L"Find PCI Device: 0x156310B9 Index 0x0 = 0x01F8"},
        HardwareCase{L"FPCI 0x156310B9 1", true, 0xFFFF, L"Find PCI Device: 0x156310B9 Index 0x1 = 0xFFFF"},
        HardwareCase{L"FPCI 0x156310B9 ZZ", true, 0x01F8, L"Find PCI Device: 0x156310B9 Index 0x0 = 0x01F8"},
        HardwareCase{L"FPCI 0xFFFF8086 2", true, 0x00FB, L"Find PCI Device: 0xFFFF8086 Index 0x2 = 0x00FB"},
        HardwareCase{L"LOCAL5=FPCI 0x99998086", true, 0xFFFF, L"Find PCI Device: 0x99998086 Index 0x0 = 0xFFFF"},
        HardwareCase{L"FPCICLASS 0x0C0500", true, 0x00FB, L"Find PCI Class: 0xC0500 Index 0x0 = 0x00FB"},
        HardwareCase{L"FPCICLASS 0x0C0500 1", true, 0x01F8, L"Find PCI Class: 0xC0500 Index 0x1 = 0x01F8"},
        HardwareCase{L"FPCICLASS 0x0C05FF 1", true, 0x01F8, L"Find PCI Class: 0xC05FF Index 0x1 = 0x01F8"},
        HardwareCase{L"FPCICLASS 0x0C0300", true, 0xFFFF, L"Find PCI Class: 0xC0300 Index 0x0 = 0xFFFF"},
        // Detect scripts as the controller definitions write them.
        HardwareCase{L"Local0=Rpci32(0,0x1f,0,0); Local0=And(Local0,0xff00ffff); "
                     L"bkif0(Sub(Local0,0x24008086)); Sub(Local0,0x26008086)",
                     true, 0, L"Command break"},
        HardwareCase{L"LocalF=Fpci(0x156310b9); Local0=Xor(LocalF,0xFFFF); Cmz(Local0)", true, 0,
                     L"Complement Zero (0xFE07) = 0x0"},
        HardwareCase{L"LocalF=Fpci(0x157310b9); Local0=Xor(LocalF,0xFFFF); Cmz(Local0)", true, -1,
                     L"Complement Zero (0x0) = 0xFFFFFFFF"},
        HardwareCase{L"LocalF=Fpci(0x156310b9); LocalA=eRpci16(LocalF,0x48); BkIf1(And(LocalA,0xFFF0)); "
                     L"eWpci16(LocalF,0x48,0xc03); eRpci16(LocalF,0x48)",
                     true, 0xC03, L"Read PCI Bus/Dev/Fun/Offset 0x01/0x1F/0x00/0x48 = 0x0C03"}));

// Reads are little-endian: the bytes 5F 53 4D 5F at 0xF0000 read as 0x535F and 0x5F4D535F. An area
// may end exactly at 4 GB, so 0xFFFFFFF0 plus 0x10 is accepted and is found there, delivered as
// -16, while plus 0x20 is refused. In FMEM the third operand is the stride between tried addresses
// and the fourth picks the match. With stride 16 the match of "1 2" at 0xF0004 is skipped, and
// with stride 1 it is found. A word that is not a byte list, or any pattern followed by /S, is
// searched as its characters; that is why "5FH" with /S finds nothing.
INSTANTIATE_TEST_SUITE_P(
    Memory, HardwareTest,
    ::testing::Values(
        HardwareCase{L"R 0xF0000", true, 0x5F, L"Read Memory Address 0xF0000 = 0x5F"},
        HardwareCase{L"R16 0xF0000", true, 0x535F, L"Read Memory Address 0xF0000 = 0x535F"},
        HardwareCase{L"R32 0xF0000", true, 0x5F4D535F, L"Read Memory Address 0xF0000 = 0x5F4D535F"},
        // A request that fails fails the statement.
        HardwareCase{L"R 0x30000000", false, None, L"Command fail!"},
        HardwareCase{L"R16 0x30000000", false, None, L"Command fail!"},
        HardwareCase{L"R32 0x30000000", false, None, L"Command fail!"},
        HardwareCase{L"W32 0x30000000 1", false, None, L"Command fail!"},
        HardwareCase{L"DMEM 0x30000000 0x10", false, None, L"Command fail!"},
        // Areas end at 4 GB at the most.
        HardwareCase{L"DMEM 0xFFFFFFF0 0x20", false, None, L"Memory area crosses 4 GB!"},
        HardwareCase{L"FMEM 0xFFFFFFF0 0x20 1 0 \"FFH FFH FFH FFH\"", false, None, L"Memory area crosses 4 GB!"},
        HardwareCase{L"FMEM 0xFFFFFFF0 0x10 1 0 \"FFH FFH FFH FFH\"", true, -16,
                     L"Find Memory: 0xFFFFFFF0, 0x10, 0x1, 0x0 - 0xFFFFFFF0"},
        HardwareCase{L"W 0x1000 0x1FF; R 0x1000", true, 0xFF, L"Read Memory Address 0x1000 = 0xFF"},
        HardwareCase{L"W 0x1000 0x1FF", true, None, L"Write Memory Address 0x1000 = 0xFF"},
        HardwareCase{L"W16 0x1000 0x12345", true, None, L"Write Memory Address 0x1000 = 0x2345"},
        HardwareCase{L"W32 0x1004 0x12345678; R32 0x1004", true, 0x12345678,
                     L"Read Memory Address 0x1004 = 0x12345678"},
        HardwareCase{L"W 0x1000", false, None, L"parameter error!"},
        HardwareCase{L"FMEM 0xF0000 0x10000 1", false, None, L"parameter error!"},
        HardwareCase{L"FMEM 0xF0000 0x10000 1 0", false, None, L"parameter error!"},
        HardwareCase{L"FMEM 0xF0000 /S 1 0 X", false, None, L"Operand format error."},
        HardwareCase{L"FMEM 0xF0000 0x10000 1 0 \"5FH 53H 4DH 5FH\"", true, 0xF0000,
                     L"Find Memory: 0xF0000, 0x10000, 0x1, 0x0 - 0xF0000"},
        HardwareCase{L"FMEM 0xF0000 0x10000 1 1 \"5FH 53H 4DH 5FH\"", true, 0xF0100,
                     L"Find Memory: 0xF0000, 0x10000, 0x1, 0x1 - 0xF0100"},
        HardwareCase{L"FMEM 0xF0000 0x10000 0 2 \"5FH 53H 4DH 5FH\"", true, 0xF8000,
                     L"Find Memory: 0xF0000, 0x10000, 0x0, 0x2 - 0xF8000"},
        HardwareCase{L"FMEM 0xF0000 0x10000 16 0 \"1 2\"", true, -1,
                     L"Find Memory: 0xF0000, 0x10000, 0x10, 0x0 - not found"},
        HardwareCase{L"FMEM 0xF0000 0x10000 1 0 \"1 2\"", true, 0xF0004,
                     L"Find Memory: 0xF0000, 0x10000, 0x1, 0x0 - 0xF0004"},
        // Text: by its characters, one byte each.
        HardwareCase{L"FMEM 0xF0000 0x10000 1 2 _SM_", true, 0xF8000,
                     L"Find Memory: 0xF0000, 0x10000, 0x1, 0x2 - 0xF8000"},
        HardwareCase{L"FMEM 0xF0000 0x10000 1 1 \"_SM_ AGAIN\" /S", true, -1,
                     L"Find Memory: 0xF0000, 0x10000, 0x1, 0x1 - not found"},
        HardwareCase{L"FMEM 0xF0000 0x10000 1 0 \"_SM_ AGAIN\" /S", true, -1,
                     L"Find Memory: 0xF0000, 0x10000, 0x1, 0x0 - not found"},
        HardwareCase{L"FMEM 0xF0000 0x10000 1 0 /S X", true, -1,
                     L"Find Memory: 0xF0000, 0x10000, 0x1, 0x0 - not found"},
        HardwareCase{L"FMEM 0xF0100 0x100 1 0 \"_SM_\" /S", true, 0xF0100,
                     L"Find Memory: 0xF0100, 0x100, 0x1, 0x0 - 0xF0100"},
        HardwareCase{L"FMEM 0xF0000 0x10000 1 0 \"5FH\" /S", true, -1,
                     L"Find Memory: 0xF0000, 0x10000, 0x1, 0x0 - not found"}));

// The text written into memory by the profile is in the case it was given.
TEST_F(InterpreterFixture, FmemTextModeSearchesTheUpperCasedWord) {
    // The profile bytes are upper case. The lower-case quoted pattern still matches because
    // normalisation upper-cases the word before it is searched.
    ASSERT_TRUE(machine->PokeMemory(0xF0200, "ABC DEF", 7));
    EXPECT_TRUE(Run(L"fmem(0xF0000, 0x1000, 1, 0, \"abc def\", /s)"));
    EXPECT_EQ(value, 0xF0200);
}

// A hit fills 17 output lines, and the second line starts with the same text that DMEM shows for
// 0xF0000. A miss leaves the list empty.
TEST_F(InterpreterFixture, FmemFoundDumpsTheBytesThere) {
    EXPECT_TRUE(Run(L"FMEM 0xF0000 0x10000 1 1 _SM_"));
    ASSERT_EQ(interp->OutputLines.Count(), 17);
    EXPECT_EQ(interp->OutputLines[1].substr(0, 15), L"00 5F 53 4D 5F ");
    EXPECT_TRUE(Run(L"FMEM 0xF0000 0x100 1 0 \"1 2 3 4\""));
    EXPECT_EQ(interp->OutputLines.Count(), 0);
}

// A 4097-character pattern fails the script before any value is delivered. Exactly 4096 characters
// are accepted and searched, and deliver -1 for not found.
TEST_F(InterpreterFixture, FmemRefusesPatternsLongerThanTheSearchChunk) {
    UnicodeString longText(4097, L'A');
    EXPECT_FALSE(Run((L"FMEM 0xF0000 0x10000 1 0 " + longText).c_str()));
    EXPECT_EQ(value, Untouched);
    UnicodeString fits(4096, L'A');
    EXPECT_TRUE(Run((L"FMEM 0xF0000 0x10000 1 0 " + fits).c_str()));
    EXPECT_EQ(value, -1);
}

// The 300 items exceed the byte-list buffer, so ParseByteList refuses the list. The statement
// still succeeds with -1, because the list is then searched as text.
TEST_F(InterpreterFixture, FmemByteListBeyondTheBufferIsSearchedAsText) {
    UnicodeString list;
    for (int i = 0; i < 300; ++i) list += L"1 ";
    EXPECT_TRUE(Run((L"FMEM 0xF0000 0x10000 1 0 \"" + list + L"\"").c_str()));
    EXPECT_EQ(value, -1);
}

// The size defaults to 0x100, which gives one heading line plus 16 lines of 16 bytes. A size of
// 0x20 gives 1 + 2 lines, and a size of 0 gives the heading alone. DMEM delivers no value.
TEST_F(InterpreterFixture, DmemDumpsIntoTheOutputLines) {
    EXPECT_TRUE(Run(L"DMEM 0xF0000"));
    EXPECT_EQ(Message(), L"Dump Memory: Address=0xF0000, Size=0x100");
    ASSERT_EQ(interp->OutputLines.Count(), 17);
    EXPECT_EQ(interp->OutputLines[1].substr(0, 21), L"00 5F 53 4D 5F 01 02 ");
    EXPECT_EQ(value, Untouched);

    EXPECT_TRUE(Run(L"DMEM 0xF0000 0x20"));
    EXPECT_EQ(interp->OutputLines.Count(), 3);
    EXPECT_TRUE(Run(L"DMEM 0xF0000 0"));
    EXPECT_EQ(interp->OutputLines.Count(), 1);
    EXPECT_EQ(Message(), L"Dump Memory: Address=0xF0000, Size=0x0");
}

// Sizes above 0x10000, including -1 read as 0xFFFFFFFF, still let the script succeed, but they add
// no lines and the message ends with the buffer error. Exactly 0x10000 gives 1 + 0x1000 lines.
TEST_F(InterpreterFixture, DmemBeyondItsBoundIsABufferError) {
    for (const wchar_t* script : {L"DMEM 0 0x10001", L"DMEM 0 0xFFFFFFFF", L"DMEM 0 -1 OUT.TXT"}) {
        EXPECT_TRUE(Run(script));
        EXPECT_EQ(interp->OutputLines.Count(), 0);
        const UnicodeString& m = Message();
        EXPECT_EQ(m.substr(m.size() - 24), L" - Allocate buffer error");
    }
    EXPECT_TRUE(Run(L"DMEM 0x1000 0x10000"));
    EXPECT_EQ(interp->OutputLines.Count(), 1 + 0x1000);
}

// The working folder is moved into the sysroot so that the relative name lands there. The file
// receives every output line so far, RDMSR's two lines included, each ending in CR LF. When the
// size is omitted, a third word is taken as the file name; 0x100 bytes then give 17 lines
// totalling 17 × 69 bytes.
TEST_F(InterpreterFixture, DmemWritesEveryOutputLineToItsFile) {
    ASSERT_EQ(::chdir(sysroot.Path().c_str()), 0);
    EXPECT_TRUE(Run(L"RDMSR 0x1A0; DMEM 0xF0000 0x20 dump.txt"));
    EXPECT_EQ(Message(), L"Dump Memory: Address=0xF0000, Size=0x20, File=dump.txt");
    ASSERT_EQ(interp->OutputLines.Count(), 2 + 3);
    std::ifstream in(std::filesystem::path(sysroot.Path()) / "dump.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    std::string expected;
    for (const UnicodeString& line : interp->OutputLines) expected += Narrow(line.c_str()) + "\r\n";
    EXPECT_EQ(text.str(), expected);

    EXPECT_TRUE(Run(L"DMEM 0xF0000 DUMP.TXT"));
    EXPECT_EQ(Message(), L"Dump Memory: Address=0xF0000, Size=0x100, File=DUMP.TXT");
    EXPECT_EQ(std::filesystem::file_size(std::filesystem::path(sysroot.Path()) / "DUMP.TXT"),
              17u * 69u);
}

// A file name keeps the case it was written with, also in an absolute path.
TEST_F(InterpreterFixture, FileNamesKeepTheirCase) {
    // The name is taken from the written form of the word, so both the folder and Mixed.Txt keep
    // their case in the file system and in the message.
    const std::string folder = sysroot.Path() + "/Dumps";
    std::filesystem::create_directory(folder);
    const std::wstring script = L"dmem 0xF0000 0x10 " + std::wstring(folder.begin(), folder.end()) + L"/Mixed.Txt";
    EXPECT_TRUE(Run(script.c_str()));
    EXPECT_TRUE(std::filesystem::exists(folder + "/Mixed.Txt"));
    EXPECT_EQ(Message(), L"Dump Memory: Address=0xF0000, Size=0x10, File=" +
                             std::wstring(folder.begin(), folder.end()) + L"/Mixed.Txt");
}

// Execute is called directly here. A DMEM whose file cannot be written fails the script without
// appending its lines, so the five CPUID lines from before stay the only ones.
TEST_F(InterpreterFixture, DmemThatCannotSaveFailsAndAddsNothing) {
    ASSERT_EQ(::chdir(sysroot.Path().c_str()), 0);
    EXPECT_TRUE(Run(L"CPUID 0"));
    EXPECT_EQ(interp->OutputLines.Count(), 5);
    EXPECT_FALSE(interp->Execute(L"CPUID 0; DMEM 0xF0000 0x20 NO/SUCH/DUMP.TXT"));
    EXPECT_EQ(interp->OutputLines.Count(), 5);
    EXPECT_EQ(Message(), L"Dump Memory: Address=0xF0000, Size=0x20 - File write error: NO/SUCH/DUMP.TXT");
}

// LOOP with count 0 runs until something stops it. CPUID adds 5 lines and DMEM 0x40 adds 1 + 4
// lines, so ten passes reach the limit of 100 exactly and the next pass fails with the full-list
// message. The MSR loop also stops with exactly 100 lines.
TEST_F(InterpreterFixture, OutputListIsBounded) {
    interp->SetOutputLineLimit(100);
    EXPECT_FALSE(Run(L"LOOP{0 CPUID 0; DMEM 0x1000 0x40}"));
    EXPECT_EQ(Message(), L"Output list is full!");
    EXPECT_EQ(interp->OutputLines.Count(), 10 * (5 + 5));
    EXPECT_FALSE(Run(L"LOOP{0 RDMSR 0x1A0; WRMSR 0x1A0 0 0}"));
    EXPECT_EQ(interp->OutputLines.Count(), 100);
}

// 0x26528086 masked is 0x26008086. The first Sub is then 0x02000000, so bkif0 does not break and
// the second Sub gives 0. With 0x27008086 the last Sub leaves 0x01000000.
TEST_F(InterpreterFixture, DetectScriptMatchesEitherDeviceIdentifier) {
    const wchar_t* detect = L"Local0=Rpci32(0,0x1f,0,0); Local0=And(Local0,0xff00ffff); "
                            L"bkif0(Sub(Local0,0x24008086)); Sub(Local0,0x26008086)";
    ASSERT_TRUE(machine->PokePci(0, 0x1F, 0, 0, 4, 0x26528086));
    EXPECT_TRUE(Run(detect));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(Message(), L"Sub (0x26008086, 0x26008086) = 0x00000000");
    ASSERT_TRUE(machine->PokePci(0, 0x1F, 0, 0, 4, 0x27008086));
    EXPECT_TRUE(Run(detect));
    EXPECT_EQ(value, 0x01000000);
}

// OID32 writes one index/data pair per byte. The data goes low byte first, and the offset counts
// up in 8 bits, so 0xFE is followed by 0xFF, 0x00 and 0x01.
TEST_F(InterpreterFixture, PortWritesReachTheMachineInOrder) {
    machine->ClearTrace();
    EXPECT_TRUE(Run(L"OID32 0x2E 0x2F 0xFE 0x11223344"));
    std::vector<std::pair<u64, u64>> writes;
    for (const sim::TraceEntry& e : machine->Trace())
        if (e.op == sim::Op::PortWrite) writes.emplace_back(e.address, e.value);
    const std::vector<std::pair<u64, u64>> expected = {{0x2E, 0xFE}, {0x2F, 0x44}, {0x2E, 0xFF}, {0x2F, 0x33},
                                                       {0x2E, 0x00}, {0x2F, 0x22}, {0x2E, 0x01}, {0x2F, 0x11}};
    EXPECT_EQ(writes, expected);
}

// A read into a local both stores and delivers its value. O has nothing to store, so LOCAL3 keeps
// 0x5A and the value stays untouched.
TEST_F(InterpreterFixture, ReadIntoALocalStoresAndDelivers) {
    EXPECT_TRUE(Run(L"LOCAL3=I 0x2F"));
    EXPECT_EQ(Local(3), 0x5A);
    EXPECT_EQ(value, 0x5A);
    value = Untouched;
    EXPECT_TRUE(Run(L"LOCAL3=O 0x2E 1"));
    EXPECT_EQ(Local(3), 0x5A);
    EXPECT_EQ(value, Untouched);
}

// Range errors are found before any request is made, so the machine trace stays empty.
TEST_F(InterpreterFixture, FailedRangeCheckTouchesNoHardware) {
    machine->ClearTrace();
    EXPECT_FALSE(Run(L"IID 0x2E 0x2F 0x100"));
    EXPECT_FALSE(Run(L"RPCI 0 0 8 0"));
    EXPECT_TRUE(machine->Trace().empty());
}

// ---------------------------------------------------------------- MSR, CPUID, CPU

TEST_F(InterpreterFixture, RdmsrFillsLocalsAndOutputButNoValue) {
    // RDMSR ignores the LOCAL5 target. It puts the low half in local 10 and the high half in local
    // 13, and leaves the value at 4 from ADD, which RESULT then delivers.
    EXPECT_TRUE(Run(L"ADD 2 2; LOCAL5=7; LOCAL5=RDMSR 0x1A0"));
    EXPECT_EQ(Message(), L"Read MSR 0x1A0 : High 32bit(EDX) = 0x00000001, Low 32bit(EAX) = 0x00000850");
    EXPECT_EQ(Local(10), 0x850);
    EXPECT_EQ(Local(13), 1);
    EXPECT_EQ(Local(5), 7);
    EXPECT_EQ(value, 4);
    ASSERT_EQ(interp->OutputLines.Count(), 2);
    EXPECT_EQ(interp->OutputLines[1],
              L"00000000-00000000-00000000-00000001-00000000-00000000-00001000-01010000");
    EXPECT_TRUE(Run(L"RESULT"));
    EXPECT_EQ(value, 4);
}

// A refused MSR request becomes Command fail and adds no output lines.
TEST_F(InterpreterFixture, MsrRequestsThatFailAreCommandFailures) {
    EXPECT_FALSE(Run(L"RDMSR 0x12345"));
    EXPECT_EQ(Message(), L"Command fail!");
    EXPECT_FALSE(Run(L"WRMSR 0xFE 0 1"));
    EXPECT_EQ(Message(), L"Command fail!");
    EXPECT_EQ(interp->OutputLines.Count(), 0);
}

// The first data operand is the high half and the second the low half, giving 0x0000000200000001.
// Local 10 keeps its 9 after WRMSR.
TEST_F(InterpreterFixture, WrmsrWritesHighAndLowHalves) {
    EXPECT_TRUE(Run(L"LOCALA=9; WRMSR 0x1A0 2 1"));
    EXPECT_EQ(Message(), L"Write MSR 0x1A0 : High 32bit(EDX) = 0x00000002, Low 32bit(EAX) = 0x00000001");
    EXPECT_EQ(Local(10), 9);
    EXPECT_EQ(interp->OutputLines.Count(), 2);
    u64 msr = 0;
    ASSERT_TRUE(machine->MsrRead(0, 0x1A0, msr));
    EXPECT_EQ(msr, 0x0000000200000001ull);
}

// EAX to EDX land in locals 10 to 13, and the vendor text reads EBX, EDX, ECX, which is locals 11,
// 13, 12. CPUID delivers no value, so ADD's 2 remains. The output list holds a bit heading and one
// line per register.
TEST_F(InterpreterFixture, CpuidFillsLocalsWithTheVendorText) {
    EXPECT_TRUE(Run(L"ADD 1 1; CPUID 0"));
    EXPECT_EQ(Message(), L"CPUID 0x0");
    EXPECT_EQ(value, 2);
    auto text = [this](int n) {
        const u32 v = static_cast<u32>(Local(n));
        return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
    };
    EXPECT_EQ(text(11) + text(13) + text(12), "GenuineTestX");
    EXPECT_GE(Local(10), 1);
    ASSERT_EQ(interp->OutputLines.Count(), 5);
    EXPECT_EQ(interp->OutputLines[0], L"                 31    24 23    16 15     8 7      0");
    EXPECT_EQ(interp->OutputLines[1].substr(0, 6), L"EAX = ");
    EXPECT_EQ(interp->OutputLines[4].substr(0, 17), L"EDX = " + HexDwordText(static_cast<u32>(Local(13))) + L" ");
}

// Leaves 7.0 and 7.1 differ in EBX. Local 11 holding 0x70 shows that leaf 7 was read with subleaf
// 0, although RDMSR had just left 0x1A0 in ECX.
TEST_F(InterpreterFixture, CpuidRunsWithSubleafZero) {
    ASSERT_TRUE(machine->SetCpuid(7, 0, sim::CpuidRegs{1, 0x70, 0, 0}));
    ASSERT_TRUE(machine->SetCpuid(7, 1, sim::CpuidRegs{1, 0x71, 0, 0}));
    // RDMSR leaves its MSR number in the register block's ECX.
    EXPECT_TRUE(Run(L"RDMSR 0x1A0; CPUID 7"));
    EXPECT_EQ(Local(11), 0x70);
}

// CPU 2 in the script makes GetCurrentCpu report 2, so processors are numbered from one on both
// sides.
TEST_F(InterpreterFixture, CpuChoosesAProcessorCountedFromOne) {
    EXPECT_TRUE(Run(L"CPU 2"));
    EXPECT_EQ(Message(), L"Current CPU = CPU2");
    EXPECT_EQ(interp->ReadWrite->GetCurrentCpu(), 2u);
}

// The test needs at least two processors. 0, one past the count, and -1 are each refused with the
// range message, and the current CPU stays at the 2 chosen before.
TEST_F(InterpreterFixture, CpuOutsideTheMachineIsRefusedAndChangesNothing) {
    const u32 processors = TOsVersion::Instance()->GetProcessorCount();
    ASSERT_GT(processors, 1u);
    EXPECT_TRUE(Run(L"CPU 2"));
    for (const UnicodeString& script : {UnicodeString(L"CPU 0"), L"CPU " + std::to_wstring(processors + 1), UnicodeString(L"CPU -1")}) {
        EXPECT_FALSE(Run(script.c_str()));
        EXPECT_EQ(Message(), L"Error: CPU number is 1 to " + std::to_wstring(processors) + L"!");
        EXPECT_EQ(interp->ReadWrite->GetCurrentCpu(), 2u);
    }
}

// Runs the common setup first and then lowers the processor count to one.
class SingleProcessorTest : public InterpreterFixture {
protected:
    // ResetForTesting must follow SetVersionConfigForTesting; the reset is there so that
    // Instance() reports the new processor count.
    void SetUp() override {
        InterpreterFixture::SetUp();
        os::VersionConfig config = os::DefaultVersionConfig();
        config.ProcessorCount = 1;
        os::SetVersionConfigForTesting(config);
        TOsVersion::ResetForTesting();
    }
};

// On one processor even CPU 1 is refused, with its own message, and the current CPU stays 1.
TEST_F(SingleProcessorTest, CpuFailsOnASingleProcessorMachine) {
    EXPECT_FALSE(Run(L"CPU 1"));
    EXPECT_EQ(Message(), L"Error: single CPU system!");
    EXPECT_EQ(interp->ReadWrite->GetCurrentCpu(), 1u);
}

}  // namespace
