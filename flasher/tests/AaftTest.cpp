// The AAFT reader on tables built record by record, on hostile tables, and
// on the simulated board's own table.
#include "flasher/Aaft.h"

#include <gtest/gtest.h>

#include <cstring>

#include "common/Debugconsole.h"
#include "flasher/tests/FlasherFixture.h"
#include "os/Console.h"
#include "sim/tables/Acpi.h"

namespace flashertest {
namespace {

using sim::tables::Bytes;
using sim::tables::BuildAaftRecord;

// A table of the given records; `length` replaces the header's length field.
Bytes Table(const std::vector<Bytes>& records, long length = -1) {
    // The hostile cases below read a length field of 36 as a table with no records, so the first
    // record given here starts at offset 36.
    sim::tables::AaftSpec spec;
    spec.extraRecords = records;
    Bytes t = sim::tables::BuildAaft(spec, {});
    // Offset 4 holds the table's length field. The default of -1 keeps the length BuildAaft wrote.
    if (length >= 0) sim::tables::PutU32(t, 4, static_cast<u32>(length));
    return t;
}

// A record with a raw length field (which BuildAaftRecord would compute).
Bytes RawRecord(u8 funcId, u32 funcLen, const Bytes& data) {
    // The function byte alone decides the header form. Up to 11 it is a one-byte length and a
    // 2-byte header, from 12 a four-byte length and a 5-byte header. The length counts the header,
    // so RawRecord(12, 7, two bytes) is exactly one whole record. The small form keeps only the
    // low byte of funcLen.
    Bytes r = {funcId};
    if (funcId <= 11) {
        r.push_back(static_cast<u8>(funcLen));
    } else {
        sim::tables::PutU32(r, 1, funcLen);
    }
    r.insert(r.end(), data.begin(), data.end());
    return r;
}

Bytes ModelRef(const std::string& name, const Bytes& data) {
    Bytes e;
    // The entry head is 20 bytes: a NUL-padded 16-byte name, then the data length at 16. "ONE"
    // with one byte makes 21 bytes, and "FOUR" with four makes 24.
    sim::tables::PutText(e, 0, name, 16, '\0');
    sim::tables::PutU32(e, 16, static_cast<u32>(data.size()));
    e.insert(e.end(), data.begin(), data.end());
    return e;
}

// One FuncId 18 entry with its options (each a skipped byte and a name).
Bytes EzocEntry(u16 offset, const std::string& item, const std::vector<std::string>& options) {
    // The fixed part is 137 zeroed bytes: the setup offset at 65, DataLen 2 at 67, the item text
    // in 64 bytes at 68, the option count at 132 and the entry's whole size at 133.
    Bytes e(137, 0);
    sim::tables::PutU16(e, 65, offset);
    e[67] = 2;
    sim::tables::PutText(e, 68, item, 64, '\0');
    e[132] = static_cast<u8>(options.size());
    for (const auto& o : options) {
        e.push_back(0xEE);
        e.insert(e.end(), o.begin(), o.end());
        e.push_back(0);
    }
    // The size is written last so that it counts the appended options. With "A" and "BC" it is 137
    // + 3 + 4 = 144.
    sim::tables::PutU32(e, 133, static_cast<u32>(e.size()));
    return e;
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(Aaft, RecordsAreSortedByFunction) {
    const Bytes dual(40, 0x23);
    // One record of each kind the reader keeps, in rising order of function. Each data size is
    // chosen to give the counts checked below.
    TAAFT a(Table({
        BuildAaftRecord(6, {'X', 'T', 'U', 0, 9}),
        BuildAaftRecord(7, {0x77}),
        BuildAaftRecord(9, {0x99}),
        BuildAaftRecord(10, {0x05, 1}),
        BuildAaftRecord(11, {1, 2}),
        BuildAaftRecord(12, {1, 2}),  // unknown: stepped over
        BuildAaftRecord(16, {1}),
        BuildAaftRecord(17, {1}),
        BuildAaftRecord(20, {1}),
        BuildAaftRecord(21, {1}),
        BuildAaftRecord(22, {0x10, 0x22}),
        BuildAaftRecord(23, dual),
        BuildAaftRecord(24, Bytes(130, 0x24)),
        BuildAaftRecord(25, {1}),
        BuildAaftRecord(26, Bytes(25, 0x26)),
        BuildAaftRecord(27, Concat({ModelRef("ONE", {1}), ModelRef("FOUR", {1, 2, 3, 4})})),
        BuildAaftRecord(28, {0x28, 1, 2}),
        BuildAaftRecord(29, {1}),
    }));
    ASSERT_EQ(a.m_mapXtuSetup.count("XTU"), 1u);
    EXPECT_EQ(a.m_FuncId7Value, 0x22u) << "the FuncId 22 record came later";
    EXPECT_EQ(a.m_FuncId9Value, 0x99);
    EXPECT_EQ(a.m_mapFanTable.count(5), 1u);
    EXPECT_EQ(a.m_vSataMode.size(), 1u);
    EXPECT_EQ(a.m_vSetupGuid.size(), 1u);
    EXPECT_EQ(a.m_vSetupGuidTable, a.m_vSetupGuid);
    EXPECT_EQ(a.m_vSetupItem.size(), 1u);
    EXPECT_EQ(a.m_vHddSaverTable.size(), 1u);
    EXPECT_EQ(a.m_vSataModeEx.size(), 1u);
    ASSERT_NE(a.GetFuncId23Record(), nullptr);
    // The FuncId 23 pointer is to the record's start. Index 0 is the function byte, and 44 is the
    // last of the 40 data bytes after the 5-byte header.
    EXPECT_EQ(a.GetFuncId23Record()[0], 23);
    EXPECT_EQ(a.GetFuncId23Record()[44], 0x23);
    EXPECT_EQ(a.m_vUserProfile.size(), 2u);
    EXPECT_EQ(a.m_vMacCmosTable.size(), 1u);
    EXPECT_EQ(a.m_vModuleVersion.size(), 2u);
    ASSERT_EQ(a.m_vModelRefEntry.size(), 2u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a.m_vModelRefEntry[1].Name)), "FOUR");
    EXPECT_EQ(a.m_vModelRefEntry[1].Length, 4u);
    EXPECT_EQ(a.m_vModelRefEntry[1].Data[3], 4);
    EXPECT_EQ(a.m_vModelRefEntry[1].Name - a.m_vModelRefEntry[0].Name, 21) << "entries of 21 and 24 bytes";
    EXPECT_EQ(a.m_FuncId28Value, 0x28);
    // The kept FuncId 28 copy is the whole record: 5 header bytes and 3 data bytes.
    EXPECT_EQ(a.m_pFuncId28Record.size(), 8u);
    EXPECT_EQ(a.m_vSetupItem2.size(), 1u);
}

TEST(Aaft, HeaderFormIsDecidedByTheFunctionAlone) {
    // FuncId 11: one length byte, data at 2; FuncId 12: four bytes, data at 5.
    TAAFT a(Table({RawRecord(11, 4, {0xAA, 0xBB}), RawRecord(12, 7, {0xCC, 0xDD}), BuildAaftRecord(9, {0x42})}));
    ASSERT_EQ(a.m_vSataMode.size(), 1u);
    // The stored pointer is to the record's start, so index 2 is the FuncId 11 record's first data
    // byte. Reading FuncId 9 afterwards shows that the walk followed the four-byte length 7 of the
    // FuncId 12 record.
    EXPECT_EQ(a.m_vSataMode[0][2], 0xAA);
    EXPECT_EQ(a.m_FuncId9Value, 0x42);
}

TEST(Aaft, LaterRecordsOfAKindReplaceEarlierOnes) {
    Bytes first(40, 0x01), second(40, 0x02);
    TAAFT a(Table({BuildAaftRecord(23, first), BuildAaftRecord(23, second),
                   BuildAaftRecord(18, Concat({EzocEntry(1, "First", {"X"})})),
                   BuildAaftRecord(18, Concat({EzocEntry(0x10, "CPU Ratio", {"A", "BC"}),
                                               EzocEntry(0x20, "Memory", {"A", "BC"})}))}));
    const u8* dual = a.GetFuncId23Record();
    // Index 5 is the first data byte, taken from the second FuncId 23 record, which replaced the
    // first.
    EXPECT_EQ(dual[5], 0x02);
    // The second FuncId 18 record replaces the table, so its two entries stand and the first
    // record's one entry is gone.
    ASSERT_EQ(a.m_vEZOCTable.size(), 2u);
    EXPECT_EQ(a.m_vEZOCTable[0].SetupStrucOffset, 0x10);
    EXPECT_EQ(a.m_vEZOCTable[0].DataLen, 2);
    EXPECT_STREQ(reinterpret_cast<const char*>(a.m_vEZOCTable[1].ItemString), "Memory");
    EXPECT_EQ(a.m_vEZOCTable[1].EZOCNum, 2);
    EXPECT_EQ(a.m_vEZOCTable[1].vOptionName, (std::vector<std::string> {"A", "BC"}));
}

TEST(Aaft, HostileTablesStopAtTheFirstRecordThatDoesNotFit) {
    const Bytes good = BuildAaftRecord(9, {0x42});
    const Bytes later = BuildAaftRecord(7, {0x77});
    struct Case {
        const char* what;
        Bytes table;
        u8 func9;   // 0x42 when the record before the bad one was read
        u32 func7;  // 0x77 when the walk went on past the bad one
    } cases[] = {
        {"a length field of 36", Table({good}, 36), 0, 0},
        {"a length field below the header", Table({good}, 10), 0, 0},
        {"FuncLen 0", Table({good, RawRecord(5, 0, {}), later}), 0x42, 0},
        {"FuncLen below its header", Table({good, RawRecord(30, 4, {}), later}), 0x42, 0},
        {"FuncLen past the end", Table({good, RawRecord(30, 0x7FFFFFFF, {1, 2}), later}), 0x42, 0},
        {"FuncLen of all ones", Table({good, RawRecord(30, 0xFFFFFFFF, {1, 2}), later}), 0x42, 0},
        {"a header cut by the end", Table({good, Bytes {30, 0x10}}), 0x42, 0},
        {"length field beyond the copy", Table({good, later}, 0x100000), 0x42, 0x77},
        {"length field cutting a record", Table({good, later}, 36 + 3 + 2), 0x42, 0},
    };
    // Each case gets its own reader. func9 tells whether the record before the bad one was read,
    // and func7 whether the walk went past it. A length field past the copy still lets every
    // record in the copy be read.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TAAFT a(c.table);
        EXPECT_EQ(a.m_FuncId9Value, c.func9);
        EXPECT_EQ(a.m_FuncId7Value, c.func7);
        // The copy itself stays even when no record could be read from it.
        EXPECT_FALSE(a.m_pTable.empty());
    }
    // Four bytes hold no full header, so no FuncId 23 record is reported.
    TAAFT tiny(Bytes {'A', 'A', 'F', 'T'});
    EXPECT_EQ(tiny.GetFuncId23Record(), nullptr);
}

TEST(Aaft, EntriesThatDoNotFitTheirRecordAreDropped) {
    Bytes overlong = ModelRef("KVR_VEXA_DEFAULT", {0x11, 1, 2, 3});
    // A data length of 1000 runs far past the record, so this second entry is dropped while
    // "FIRST" before it is kept.
    sim::tables::PutU32(overlong, 16, 1000);
    Bytes cutEzoc = EzocEntry(1, "Cut", {"A"});
    // A size of 5000 leaves the record, and a size of 0 is below the 137-byte fixed part. Both
    // entries are dropped.
    sim::tables::PutU32(cutEzoc, 133, 5000);
    Bytes shortEzoc = EzocEntry(1, "Short", {});
    sim::tables::PutU32(shortEzoc, 133, 0);
    Bytes noNul = EzocEntry(1, "NoNul", {"A"});
    noNul.back() = 'B';  // the last name runs to the entry's end
    // The second FuncId 27 record is too short for any entry, and the list from the first record
    // stays in place.
    TAAFT a(Table({BuildAaftRecord(27, Concat({ModelRef("FIRST", {1}), overlong})),
                   BuildAaftRecord(27, {1, 2, 3}),  // shorter than an entry's head
                   BuildAaftRecord(23, {1, 2, 3}),
                   BuildAaftRecord(18, Concat({EzocEntry(2, "Kept", {"A"}), cutEzoc}))}));
    ASSERT_EQ(a.m_vModelRefEntry.size(), 1u);
    EXPECT_STREQ(reinterpret_cast<const char*>(a.m_vModelRefEntry[0].Name), "FIRST");
    ASSERT_NE(a.GetFuncId23Record(), nullptr) << "a short FuncId 23 record still tells of a dual BIOS";
    // Three data bytes make an 8-byte record. Index 5 is its first data byte, and index 8, just
    // past its end, reads as padding.
    EXPECT_EQ(a.GetFuncId23Record()[5], 1);
    EXPECT_EQ(a.GetFuncId23Record()[8], 0) << "padded with zeros";
    ASSERT_EQ(a.m_vEZOCTable.size(), 1u);

    TAAFT b(Table({BuildAaftRecord(18, shortEzoc)}));
    EXPECT_TRUE(b.m_vEZOCTable.empty());
    TAAFT c(Table({BuildAaftRecord(18, noNul)}));
    ASSERT_EQ(c.m_vEZOCTable.size(), 1u);
    // With its only name unterminated, the entry is kept but gets no option name.
    EXPECT_TRUE(c.m_vEZOCTable[0].vOptionName.empty());
}

// The reader's trace lines on an enabled debug console.
class AaftTrace : public ::testing::Test {
protected:
    void SetUp() override {
        capture = std::make_unique<os::ConsoleCapture>();
        TDebugConsole::ResetForTesting();  // earlier readers made it disabled
        // Instance(true) makes the console enabled, so the reader writes its trace lines.
        TDebugConsole::Instance(true);
    }
    void TearDown() override {
        TDebugConsole::ResetForTesting();
        capture.reset();
        os::ResetConsoleForTesting();
    }
    // The debug console's text, each piece written in another colour than 7
    // preceded by its colour in braces.
    std::string Log() const {
        std::string log;
        for (const os::ConsoleWriteRecord& w : capture->Writes()) {
            // Only writes to standard error belong to the debug console. Other streams are
            // skipped.
            if (w.Stream != os::STD_ERROR_HANDLE) continue;
            if (w.Attribute != os::ConsoleDefaultAttribute) log += "{" + std::to_string(w.Attribute) + "}";
            log += w.Text;
        }
        return log;
    }
    std::unique_ptr<os::ConsoleCapture> capture;
};

TEST_F(AaftTrace, EzocAndOverclockingRecordsAreTraced) {
    TAAFT a(Table({BuildAaftRecord(18, EzocEntry(0x10, "CPU Ratio", {"A", "BC"})),
                   BuildAaftRecord(28, {0x28, 1, 2}),
                   BuildAaftRecord(28, {0x33})}));  // six bytes: no copy of the record
    // FuncLen 149 is the 5-byte header plus the 144-byte entry, and funcLen 144 is the data alone.
    // optionLen 7 and then 4 are the bytes left after the fixed 137 before each name: 3 are taken
    // by "A", then 4 by "BC". The first FuncId 28 line shows six bytes, the second the whole
    // record.
    EXPECT_EQ(Log(),
              "m_pAf: ... [{10}FuncId=0x12(18), FuncLen=0x0095(149)]\n"
              "DecodeEZOCTable ... [{14}Enter]\n"
              "funcLen ... [{9}144]\n"
              "SetupStrucOffset ... [{10}16]\n"
              "DataLen ... [{10}2]\n"
              "ItemString ... [{10}CPU Ratio]\n"
              "EZOCNum ... [{10}2]\n"
              "optionLen ... [{10}7]\n"
              "vOptionName ... [{14}A]\n"
              "optionLen ... [{10}4]\n"
              "vOptionName ... [{14}BC]\n"
              "DecodeEZOCTable ... [{14}Leave]\n"
              "m_pAf: ... [{10}FuncId=0x1C(28), FuncLen=0x0008(8)]\n"
              "SETUP_OC_TABLE ... [{10}1C 08 00 00 00 28 ]\n"
              "SETUP_OC_TABLE_2 ... [{10}1C 08 00 00 00 28 01 02 ]\n"
              "m_pAf: ... [{10}FuncId=0x1C(28), FuncLen=0x0006(6)]\n"
              "SETUP_OC_TABLE ... [{10}1C 06 00 00 00 33 ]\n");
}

class AaftOnBoard : public FlasherFixture {};

TEST_F(AaftOnBoard, FindsTheBoardsTable) {
    // The default BoardSpec's firmware lines give the board a table with a FuncId 23 record and
    // one model reference, whose data is the five bytes checked below.
    MakeBoard();
    TAAFT* a = TAAFT::Instance();
    EXPECT_NE(a->GetFuncId23Record(), nullptr);
    ASSERT_FALSE(a->m_vModelRefEntry.empty());
    // memcmp runs over all 16 bytes because the name fills its field with no NUL.
    EXPECT_EQ(std::memcmp(a->m_vModelRefEntry[0].Name, "KVR_VEXA_DEFAULT", 16), 0);
    EXPECT_EQ(Bytes(a->m_vModelRefEntry[0].Data, a->m_vModelRefEntry[0].Data + a->m_vModelRefEntry[0].Length),
              (Bytes {0x12, 0xFF, 0x00, 0x00, 0x05}))
        << "the mode, then its property bytes";
    // The maker's other records: two user profiles, three module versions,
    // an EZOC table of two settings.
    ASSERT_EQ(a->m_vUserProfile.size(), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(a->m_vUserProfile[1]), "Performance");
    ASSERT_EQ(a->m_vModuleVersion.size(), 3u);
    EXPECT_STREQ(reinterpret_cast<const char*>(a->m_vModuleVersion[2]), "NV51");
    ASSERT_EQ(a->m_vEZOCTable.size(), 2u);
    EXPECT_STREQ(reinterpret_cast<const char*>(a->m_vEZOCTable[1].ItemString), "Memory Profile");
    EXPECT_EQ(a->m_vEZOCTable[1].SetupStrucOffset, 0x0124);
    EXPECT_EQ(a->m_vEZOCTable[1].vOptionName, (std::vector<std::string> {"Off", "Profile 1", "Profile 2"}));

    // The instance is released so that Instance() reads the second board's table instead of
    // returning the first reader.
    ReleaseSingletons();
    BoardSpec none;
    // An empty firmware section gives the board no AAFT table, so the reader ends with no copy and
    // no records.
    none.firmware = "";
    MakeBoard(none);
    a = TAAFT::Instance();
    EXPECT_EQ(a->GetFuncId23Record(), nullptr);
    EXPECT_TRUE(a->m_vModelRefEntry.empty());
    EXPECT_TRUE(a->m_pTable.empty());
}

}  // namespace
}  // namespace flashertest
