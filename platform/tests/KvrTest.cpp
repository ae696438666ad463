/*
 * Checks TKvr, which reads the board maker's BIOS info record through the driver and takes
 * version, date and model name from it. When the record is bad, it recognises the board by
 * scanning PCI subsystem IDs and takes version and date from SMBIOS instead. Cases set up the
 * record with `bios-record` and `board-product` profile lines, or with raw `bytes` lines. Read
 * traces show which PCI accesses each route makes.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "driver/Readwrite.h"
#include "platform/Kvr.h"
#include "platform/Smbiosbase.h"
#include "platform/tests/PlatformFixture.h"
#include "sim/State.h"
#include "sim/tables/BiosInfoRecord.h"

using namespace platformtest;
namespace st = sim::tables;

using KvrTest = PlatformTest;

namespace {
// Four lines of 16 zero bytes give a 64-byte all-zero record.
std::string ZeroBytes() {
    std::string lines;
    for (int i = 0; i < 4; ++i) lines += "bytes 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00\n";
    return lines;
}
}  // namespace

TEST_F(KvrTest, SignatureAgreesWithTheBoardFirmware) {
    // The record signature and subsystem vendor ID that TKvr searches for must equal those the
    // simulated firmware writes.
    EXPECT_EQ(std::memcmp(kNorvikBiosSignature, st::kBiosInfoSignature, 8), 0);
    EXPECT_EQ(kNorvikSubsystemVendorId, MakerPciVendorId);
}

TEST_F(KvrTest, VersionFormatsOfEachLayout) {
    struct Case {
        const char* record;
        const wchar_t* version;
    } cases[] = {
        {"bios-record 1 P1.05 2023/04/07", L"P1.05"},
        {"bios-record 1 P1.05B 2023/04/07", L"P1.05B"},
        {"bios-record 2 F2.30 2023/04/07", L"F2.30"},
        {"bios-record 2 1.07 2023/04/07", L"1.07"},  // NUL prefix: nothing printed
        {"bios-record 3 2.10.AS03 2023/04/07", L"2.10.AS03"},
        {"bios-record 3 2.10.AS00 2023/04/07", L"2.10"},
        {"bios-record 3 2.10 2023/04/07", L"2.10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.record);
        // The model name "Board X.." is kept as is in BiosModelName, while ModelName has its
        // trailing dots trimmed.
        MakeMachine(std::string(c.record) + "\nboard-product Board X..");
        capture->Clear();
        TKvr kvr(0);
        // Only layout 3 writes the StructVersion line to the log.
        const bool layout3 = std::string(c.record).rfind("bios-record 3", 0) == 0;
        EXPECT_EQ(Log().find("TKvr BiosInfo.StructVersion == 3") != std::string::npos, layout3) << Log();
        EXPECT_EQ(kvr.NorvikBoard, 1);
        EXPECT_EQ(kvr.BiosInfoValid, 1);
        EXPECT_EQ(kvr.BiosVersion, c.version);
        EXPECT_EQ(kvr.BiosDate, L"2023/04/07");
        EXPECT_EQ(kvr.BiosModelName, L"Board X..");
        EXPECT_EQ(kvr.ModelName, L"Board X");
        TReadWrite::Release();
    }
}

TEST_F(KvrTest, VersionTextSkipsNulSuffixCharacters) {
    BiosInfo r{};
    r.StructVersion = 3;
    r.VersionMajor = 2;
    r.VersionMinor = 10;
    r.SuffixChar1 = 0;
    r.SuffixChar2 = 'S';
    r.SuffixNumber = 3;
    EXPECT_EQ(TKvr::VersionText(r), L"2.10.S03");
    // With both suffix characters NUL the short form is used, so the suffix number 3 is not
    // printed.
    r.SuffixChar2 = 0;  // both characters NUL: the short form, whatever the number
    EXPECT_EQ(TKvr::VersionText(r), L"2.10");
    r.StructVersion = 1;
    r.VersionPrefix = 0;
    r.VersionSuffix = 0;
    EXPECT_EQ(TKvr::VersionText(r), L"2.10");
}

TEST_F(KvrTest, ValidRecordNeedsNoPciRead) {
    MakeMachine("bios-record 1 P1.05 2023/04/07");
    machine->ClearTrace();
    TKvr kvr(0);
    // A valid record already identifies the board, so no PCI read appears in the trace.
    EXPECT_TRUE(kvr.IsNorvikBoard(0));
    EXPECT_TRUE(TraceOf(sim::Op::PciRead).empty());
}

TEST_F(KvrTest, BadSumFallsBackToSmbiosAfterThePciScan) {
    MakeMachine("bios-record 1 P1.05 2023/04/07\nbios-version 7.01\nbios-date 05/06/2024",
                "\n[pci 00:1c.0]\nid 0x8086 0x1111\nheader 0x80\n[pci 00:1c.3]\nid 0x8086 0x1112\nsubsystem 0xC0DE 1\n");
    // Flipping one bit of byte 20 makes the record's sum fail. The scan then finds subsystem
    // vendor 0xC0DE at 00:1c.3, which is examined only because header byte 0x80 at 00:1c.0 marks a
    // multi-function device.
    machine->Shared().biosInfo[20] ^= 0x01;
    machine->ClearTrace();
    TKvr kvr(0);
    EXPECT_EQ(kvr.NorvikBoard, 1);  // function 3 of the multi-function device
    EXPECT_EQ(kvr.BiosInfoValid, 0);
    EXPECT_EQ(kvr.ModelName, L"Bracken Test");
    EXPECT_EQ(kvr.BiosVersion, L"7.01");
    EXPECT_EQ(kvr.BiosDate, L"05/06/2024");
    EXPECT_FALSE(TraceOf(sim::Op::PciRead).empty());
    size_t first = Log().find("TKvr::BiosInfoChecksum Error!");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(Log().find("TKvr::BiosInfoChecksum Error!", first + 1), std::string::npos);  // once per read
}

TEST_F(KvrTest, AllZeroRecordIsNotTheMakersBoard) {
    MakeMachine("", "\n[bios-info]\n" + ZeroBytes());
    ASSERT_EQ(machine->Shared().hasBiosInfo, 1);
    TKvr kvr(0);
    EXPECT_EQ(kvr.NorvikBoard, 0);
    EXPECT_EQ(kvr.BiosInfoValid, 0);
    EXPECT_TRUE(kvr.ModelName.empty());
}

// The scan reads function 0 of every device of buses 0-254 and the other
// functions only of multi-function devices.
TEST_F(KvrTest, ScanCountsItsPciReads) {
    MakeMachine("", "\n[pci 00:05.0]\nid 0x8086 0x2222\n[pci ff:00.0]\nid 0x8086 0x3333\nsubsystem 0xC0DE 1\n");
    machine->ClearTrace();
    TKvr kvr(0);
    // The device with that subsystem ID sits on bus 255, which the scan does not reach, so the
    // board is not recognised.
    EXPECT_EQ(kvr.NorvikBoard, 0);  // bus 255 is never examined
    u32 reads = 0, bus255 = 0;
    for (const auto& e : machine->Trace()) {
        if (e.op != sim::Op::PciRead) continue;
        ++reads;
        if ((e.address >> 20) == 0xFF) ++bus255;
    }
    // 255 * 32 vendor reads, and for the one device its header byte, its
    // subsystem word and (that word being 0) its vendor word.
    EXPECT_EQ(reads, 255u * 32u + 3u);
    EXPECT_EQ(bus255, 0u);
}

// A vendor ID of 0 at 00:04.0 ends the scan before bus 2, so the matching device there is never
// read.
TEST_F(KvrTest, ZeroFunctionStopsTheScan) {
    MakeMachine("", "\n[pci 00:04.0]\nid 0x0000 0x1234\n[pci 02:00.0]\nid 0x8086 0x1\nsubsystem 0xC0DE 1\n");
    TKvr kvr(0);
    EXPECT_EQ(kvr.NorvikBoard, 0);
}

TEST_F(KvrTest, MemorySearchFindsTheRecordInTheRomWindow) {
    MakeMachine("bios-record 1 P1.05 2023/04/07");
    // With the driver copy's first signature byte changed, mode 0 misses the record and mode 1
    // finds it by searching the ROM window.
    machine->Shared().biosInfo[0] = '#';  // the driver's copy no longer carries the signature
    TKvr plain(0);
    EXPECT_EQ(plain.NorvikBoard, 0);
    TKvr searching(1);
    EXPECT_EQ(searching.NorvikBoard, 1);
    EXPECT_NE(Log().find("TKvr::GetNorvikBiosInfo1 4G!"), std::string::npos);
}

TEST_F(KvrTest, TrimTrailingDots) {
    EXPECT_EQ(TKvr::TrimTrailingDots(L"Board X.."), L"Board X");
    EXPECT_EQ(TKvr::TrimTrailingDots(L"..."), L"");
    // Only trailing dots are removed: "..." becomes empty, and "A. " ends in a space, so it is
    // unchanged.
    EXPECT_EQ(TKvr::TrimTrailingDots(L"A. "), L"A. ");
}

TEST_F(KvrTest, ModelTextFillingTheWholeFieldIsKeptWhole) {
    // The 32-character model fills its field with no NUL; it must come back whole without running
    // on into the version bytes after it.
    const std::string model = "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345";  // 32 bytes, no NUL
    MakeMachine("bios-record 1 P1.05 2023/04/07\nboard-product " + model);
    TKvr kvr(0);
    ASSERT_EQ(kvr.BiosInfoValid, 1);
    EXPECT_EQ(kvr.BiosModelName, std::wstring(model.begin(), model.end()));
    EXPECT_EQ(kvr.BiosVersion, L"P1.05");  // the version bytes after the field are untouched
}
