// The steps of block transfers, seen through a definition whose every
// script writes a marker to port 0x80 and takes its statuses from latch
// ports the test sets: the machine's trace then shows which script ran when.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "smbus/tests/SmbusFixture.h"

namespace smbustest {
namespace {

// Names for the marker values the recorder scripts write to port 0x80; Steps turns the trace into
// these words, and a value missing here appears as its decimal number.
const std::map<u32, std::string> kMarkers = {
    {0x01, "init"},  {0x02, "base"},    {0x03, "clear"},    {0x04, "start-read"}, {0x05, "start-write"},
    {0x06, "wait"},  {0x07, "next"},    {0x08, "counter"},  {0x09, "offset"},     {0x0A, "next-offset"},
    {0x0B, "get"},   {0x0C, "set"},     {0x0E, "retry"},    {0x0F, "restore"},    {0x10, "address"},
    {0x11, "command"}, {0x12, "count"}, {0x21, "base2"},
};

// One transfer scenario for Check: how to alter the recorder definition, which latch values to
// preset, the call to make, and the outcome, marker steps and returned count it must produce.
struct Case {
    const char* what;
    // Edits the recorder definition before the bus is built; null leaves the definition as it is.
    std::function<void(TSMBusCfg&)> change;
    std::vector<std::pair<u16, u8>> ports;  // status latches
    bool write;
    i32 count;        // bytes to write, or the count handed to a read
    i32 capacity;     // of the read buffer
    bool ok;
    // Expected marker words joined by single spaces, exactly as Steps formats them; empty when
    // nothing may run.
    std::string steps;
    i32 countAfter;   // a read's count on return
};

class SmbusTransferTest : public SmbusFixture {
protected:
    void SetUp() override {
        SmbusFixture::SetUp();
        MakeBoard(kRecorderBoard);
        for (u16 port : {ClearPort, WaitPort, NextPort, CountPort}) machine->SetPortByte(port, 0);
    }

    // Builds the SMBus object on the definition, runs the transfer and
    // checks the result, the steps and the bytes.
    void Check(const Case& c) {
        SCOPED_TRACE(c.what);
        TSMBusCfg cfg = Recorder();
        if (c.change) c.change(cfg);
        UseDefinitions({cfg});
        TSMBus bus;
        // Guards that the altered definition was still the one chosen, so the steps below come
        // from its scripts.
        ASSERT_EQ(bus.GetSMBusCfg()->Name, L"Recorder");
        // Latches are zeroed again after the bus is built and only then set from the case, so the
        // case alone decides the statuses the transfer reads.
        for (u16 port : {ClearPort, WaitPort, NextPort, CountPort}) machine->SetPortByte(port, 0);
        for (auto [port, value] : c.ports) machine->SetPortByte(port, value);
        // Clearing here keeps setup accesses out of the trace, so Steps and Written see only the
        // transfer.
        machine->ClearTrace();

        u8 buffer[64] = {};
        // Bytes 1, 2, 3, ... give a write predictable data for SentBytes to check, and a read must
        // overwrite them.
        for (int i = 0; i < 64; ++i) buffer[i] = static_cast<u8>(i + 1);
        i32 count = c.count;
        const bool ok = c.write ? bus.WriteSmbusBlock(0xD4, buffer, 0x30, c.count)
                                : bus.ReadSmbusBlock(0xD4, buffer, 0x30, &count, c.capacity);
        EXPECT_EQ(ok, c.ok);
        EXPECT_EQ(Steps(), c.steps);
        if (!c.write) {
            EXPECT_EQ(count, c.countAfter);
            if (c.ok) {
                // Each byte up to the returned count must hold 0xA1 plus its index; a byte still
                // at its 1, 2, 3 fill shows a get that never reached the buffer.
                for (i32 i = 0; i < count; ++i) EXPECT_EQ(buffer[i], 0xA1 + i) << "byte " << i;
            }
        } else {
            // The bytes written to port 0x84 must be exactly the sequence the set steps imply,
            // including bytes sent again after a retry.
            EXPECT_EQ(Written(0x84), SentBytes(Steps()));
        }
    }

    std::string Steps() const {
        std::string out;
        for (const auto& e : machine->Trace()) {
            // Only port writes to 0x80 are markers; reads and writes to other ports are skipped.
            if (e.op != sim::Op::PortWrite || e.address != 0x80) continue;
            auto name = kMarkers.find(static_cast<u32>(e.value));
            out += (out.empty() ? "" : " ") + (name == kMarkers.end() ? std::to_string(e.value) : name->second);
        }
        return out;
    }

    std::vector<u32> Written(u16 port) const { return smbustest::Written(*machine, port); }

    // The data bytes a write sends: 1, 2, 3, ... from the first byte of each
    // chunk's round (a repeated chunk sends its bytes again).
    static std::vector<u32> SentBytes(const std::string& steps) {
        // Trace for a retried two-byte chunk, offset set next-offset set start-write wait retry
        // offset set next-offset set: offset marks chunk start 1, the sets give 1 and 2, retry
        // rewinds next to 1, and the second round gives 1 and 2 again, so the result is 1 2 1 2.
        std::vector<u32> bytes;
        u32 next = 1, chunkStart = 1;
        size_t pos = 0;
        while (pos < steps.size()) {
            size_t end = steps.find(' ', pos);
            const std::string step = steps.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            if (step == "retry") next = chunkStart;
            // A new chunk begins at the next unsent byte, so a later retry rewinds only to that
            // chunk.
            if (step == "offset") chunkStart = next;
            if (step == "set") bytes.push_back(next++);
            pos = end == std::string::npos ? steps.size() : end + 1;
        }
        return bytes;
    }
};

// The opening every attempt runs: init, base, clear, then the address, command and count scripts
// before any data moves.
const char* const kOpen = "init base clear address command count";

std::string Join(std::initializer_list<std::string> parts) {
    std::string out;
    for (const std::string& p : parts) out += (out.empty() ? "" : " ") + p;
    return out;
}

TEST_F(SmbusTransferTest, Reads) {
    auto blockCount = [](u8 n) { return [n](TSMBusCfg& c) { c.BlockCount = n; }; };
    const std::string twoBytes = Join({kOpen, "start-read wait counter offset get next-offset get clear restore"});
    const std::string threeByOne = Join({kOpen, "start-read wait counter offset get next-offset",
                                         "next offset get next-offset", "next offset get clear restore"});
    const std::string refused = Join({kOpen, "start-read wait counter clear clear restore"});
    // Nine bytes at eight per chunk: eight gets joined by next-offset, then next opens the second
    // chunk for the ninth.
    const std::string nineByEight = Join({kOpen, "start-read wait counter offset",
                                          "get next-offset get next-offset get next-offset get next-offset",
                                          "get next-offset get next-offset get next-offset get next-offset",
                                          "next offset get clear restore"});
    // 32 gets with 31 next-offset steps between them; the last byte is followed directly by clear.
    std::string thirtyTwo = Join({kOpen, "start-read wait counter offset get"});
    for (int i = 1; i < 32; ++i) thirtyTwo += " next-offset get";
    thirtyTwo += " clear restore";
    // Fields in order: name, change, latches, write, count, capacity, ok, steps, count after.
    // Refused reads stop after counter with an extra clear and leave the announced count (33 or 5)
    // in the caller's count; without GetCounter the caller's 2 is used; an error bit in the first
    // wait fails before counter, so the count stays 1; a failed status check (ClearPort 1) stops
    // after the first clear.
    const Case cases[] = {
        {"two bytes in one chunk", nullptr, {{CountPort, 2}}, false, 1, 32, true, twoBytes, 2},
        {"three bytes a byte at a time", blockCount(1), {{CountPort, 3}}, false, 1, 32, true, threeByOne, 3},
        {"nine bytes in chunks of eight", blockCount(8), {{CountPort, 9}}, false, 1, 32, true, nineByEight,
         9},
        {"none announced", nullptr, {{CountPort, 0}}, false, 5, 32, true,
         Join({kOpen, "start-read wait counter clear restore"}), 0},
        {"32 bytes fill the buffer", nullptr, {{CountPort, 32}}, false, 1, 32, true, thirtyTwo, 32},
        {"33 announced: more than a block holds", nullptr, {{CountPort, 33}}, false, 1, 64, false, refused,
         33},
        {"more than the buffer holds", nullptr, {{CountPort, 5}}, false, 1, 4, false, refused, 5},
        {"several chunks without BlockNextCmd",
         [](TSMBusCfg& c) {
             // One-byte chunks for three bytes need a next step; with BlockNextCmd cleared the
             // read is refused after counter.
             c.BlockCount = 1;
             c.BlockNextCmd.clear();
         },
         {{CountPort, 3}}, false, 1, 32, false, refused, 3},
        {"no GetCounter: the caller's count",
         [](TSMBusCfg& c) { c.GetCounter.clear(); }, {}, false, 2, 32, true,
         Join({kOpen, "start-read wait offset get next-offset get clear restore"}), 2},
        {"error bit in the first wait", nullptr, {{WaitPort, 0x04}, {CountPort, 2}}, false, 1, 32, false,
         Join({kOpen, "start-read wait clear clear restore"}), 1},
        {"error bit in a later chunk", blockCount(1), {{NextPort, 0x0C}, {CountPort, 2}}, false, 1, 32, false,
         Join({kOpen, "start-read wait counter offset get next-offset next clear restore"}), 2},
        {"status check failed", nullptr, {{ClearPort, 0x01}}, false, 1, 32, false, "init base clear restore", 1},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(SmbusTransferTest, Writes) {
    // Writes set all of a chunk's bytes first and start the transfer afterwards; five bytes fit
    // one chunk, so there is one start-write and one wait.
    const std::string fiveBytes = Join({kOpen, "offset set next-offset set next-offset set next-offset set",
                                        "next-offset set start-write wait clear restore"});
    // A write with no bytes still runs address, command and count; 33 bytes, or more than one
    // chunk when BlockNextCmd is empty, are refused before any script runs, hence the empty steps.
    const Case cases[] = {
        {"five bytes in one chunk", nullptr, {}, true, 5, 0, true, fiveBytes, 0},
        {"three bytes a byte at a time", [](TSMBusCfg& c) { c.BlockCount = 1; }, {}, true, 3, 0, true,
         Join({kOpen, "offset set next-offset start-write wait offset set next-offset next offset set next",
               "clear restore"}), 0},
        {"no bytes: address, command and count only", nullptr, {}, true, 0, 0, true,
         Join({kOpen, "clear restore"}), 0},
        {"error bit in the wait", nullptr, {{WaitPort, 0x14}}, true, 2, 0, false,
         Join({kOpen, "offset set next-offset set start-write wait clear restore"}), 0},
        // Refused before anything runs.
        {"33 bytes", nullptr, {}, true, 33, 0, false, "", 0},
        {"more than a chunk without BlockNextCmd",
         [](TSMBusCfg& c) {
             c.BlockCount = 2;
             c.BlockNextCmd.clear();
         },
         {}, true, 3, 0, false, "", 0},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(SmbusTransferTest, RetryCodeRepeatsTheStepBeforeErrorsAreTested) {
    // The first wait answers 0x10, the next ones 0.
    auto retryOnce = [](TSMBusCfg& c) {
        c.RetryCode = 0x10;
        c.WaitBlockCmd = L"o(0x80,0x06); Local3=Add(Local3,1); Local4=Sub(2,Local3); Local4=Shl(Local4,4); "
                         L"And(Local4,0x10)";
    };
    auto always = [](u8 status) {
        // Every wait answers the same status byte.
        return [status](TSMBusCfg& c) {
            c.RetryCode = 0x10;
            c.WaitBlockCmd = L"o(0x80,0x06); Local4=" + std::to_wstring(status) + L"; Local4=";
        };
    };
    std::string sixteenRetries = Join({kOpen, "offset set start-write wait"});
    // A first round, then MaxRetries retried rounds, each starting with retry and repeating the
    // whole chunk; after the last one the attempt gives up with clear and restore.
    for (int i = 0; i < TSMBus::MaxRetries; ++i) sixteenRetries += " retry offset set start-write wait";
    sixteenRetries += " clear restore";
    // A read's retry repeats only start-read and wait; a write's repeats the chunk's offset and
    // set steps, so SentBytes expects the bytes twice. 0x14 carries the 0x10 bit yet is taken as
    // an error, so no retry happens.
    const Case cases[] = {
        {"read", retryOnce, {{CountPort, 1}}, false, 1, 32, true,
         Join({kOpen, "start-read wait retry start-read wait counter offset get clear restore"}), 1},
        {"write: the chunk's bytes again", retryOnce, {}, true, 2, 0, true,
         Join({kOpen, "offset set next-offset set start-write wait retry",
               "offset set next-offset set start-write wait clear restore"})
             ,
         0},
        {"0x14 is no retry code but an error", always(0x14), {}, true, 1, 0, false,
         Join({kOpen, "offset set start-write wait clear restore"}), 0},
        {"a retry code without end gives up", always(0x10), {}, true, 1, 0, false, sixteenRetries, 0},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(SmbusTransferTest, AWaitThatRunsOutOfPassesFailsTheAttempt) {
    // The ClearStatus that runs out ends the attempt right after clear, before address; a read
    // whose wait runs out keeps the caller's count of 1; a Wait left through BkIf0 counts as
    // finished, so the read goes on with an announced count of 0.
    const Case cases[] = {
        {"the first ClearStatus",
         [](TSMBusCfg& c) { c.ClearStatus = L"o(0x80,0x03); Wait{0,3,Local1=1; Local1=}"; }, {}, true, 1, 0,
         false, "init base clear restore", 0},
        {"the transfer's wait",
         [](TSMBusCfg& c) { c.WaitBlockCmd = L"o(0x80,0x06); Wait{2,3,i(0x91)}"; }, {}, false, 1, 32, false,
         Join({kOpen, "start-read wait clear clear restore"}), 1},
        {"a break is no time-out",
         [](TSMBusCfg& c) { c.WaitBlockCmd = L"o(0x80,0x06); Wait{2,3,Local1=i(0x91); BkIf0(Add(Local1,0)); Local1=}"; },
         {{CountPort, 0}}, false, 1, 32, true, Join({kOpen, "start-read wait counter clear restore"}), 0},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(SmbusTransferTest, BaseScripts) {
    auto secondBase = [](const wchar_t* first) {
        return [first](TSMBusCfg& c) {
            c.GetBase = first;
            c.GetBase2 = L"o(0x80,0x21); Local0=0x100";
        };
    };
    auto base = [](const wchar_t* script) { return [script](TSMBusCfg& c) { c.GetBase = script; }; };
    // With GetBase empty the attempt goes from init straight to base2.
    const std::string viaSecond = Join({"base2 clear address command count", "clear restore"});
    // A failed status check with both bases set gives two whole attempts, each beginning with
    // init; with no base script at all nothing runs.
    const Case cases[] = {
        // What the base script finds is the definition's business, not the
        // transfer's: a base of 0, one past the port space, a memory address.
        {"base 0", base(L"o(0x80,0x02); Local0=0"), {}, true, 0, 0, true, Join({kOpen, "clear restore"}), 0},
        {"base 0xFFF0", base(L"o(0x80,0x02); Local0=0xFFF0"), {}, true, 0, 0, true, Join({kOpen, "clear restore"}),
         0},
        {"a memory address", base(L"o(0x80,0x02); Local0=0xFED80300"), {}, true, 0, 0, true,
         Join({kOpen, "clear restore"}), 0},
        {"only the second", secondBase(L""), {}, true, 0, 0, true, ("init " + viaSecond), 0},
        {"no base script at all", [](TSMBusCfg& c) { c.GetBase.clear(); }, {}, true, 0, 0, false, "", 0},
        {"a failed status check, then the second", secondBase(L"o(0x80,0x02); Local0=0x100"), {{ClearPort, 1}},
         true, 0, 0, false, "init base clear restore init base2 clear restore", 0},
    };
    for (const Case& c : cases) Check(c);
}

TEST_F(SmbusTransferTest, EveryAttemptStartsAfreshWithDetect) {
    TSMBusCfg cfg = Recorder();
    cfg.GetBase2 = L"o(0x80,0x21); Local0=0x100";
    // Locals of the first attempt are gone in the second.
    cfg.InitSmBus = L"o(0x80,0x01); o(0x85,Local7); Local7=0x77";
    UseDefinitions({cfg});
    TSMBus bus;
    // ClearPort 1 fails the status check under either base, so both attempts run, and each writes
    // Local7 and reads PCI for Detect.
    machine->SetPortByte(ClearPort, 1);
    machine->ClearTrace();
    EXPECT_FALSE(bus.WriteSmbusBlock(0xD4, nullptr, 0, 0));
    // Both writes are 0: the 0x77 assigned in the first attempt is not seen by the second.
    EXPECT_EQ(Written(0x85), (std::vector<u32>{0, 0}));
    EXPECT_EQ(sim::testing::TraceOf(*machine, sim::Op::PciRead).size(), 2u);  // Detect, once per attempt
}

TEST_F(SmbusTransferTest, ValuesReachTheFillInScripts) {
    TSMBusCfg cfg = Recorder();
    cfg.SetCommand = L"o(0x82,[X]); o(0x82,[x])";  // the placeholder in either case; nothing appended
    cfg.SetCounter = L"o(0x83,";                   // a blank and the value appended
    cfg.BlockSetByte = L"Local2=[x]; o(0x84,Local2)";
    UseDefinitions({cfg});
    TSMBus bus;
    machine->SetPortByte(CountPort, 1);
    machine->ClearTrace();
    const u8 data[] = {0xFF, 0x00};
    ASSERT_TRUE(bus.WriteSmbusBlock(0xD5, data, 0xAB, 2));
    i32 count = 7;
    u8 byte = 0;
    ASSERT_TRUE(bus.ReadSmbusBlock(0xD4, &byte, 0x00, &count, 1));
    EXPECT_EQ(Written(0x81), (std::vector<u32>{212, 213}));  // bit 0 cleared for a write, set for a read
    // SetCommand fills both placeholders with the command, 0xAB for the write and 0 for the read.
    EXPECT_EQ(Written(0x82), (std::vector<u32>{0xAB, 0xAB, 0, 0}));
    // 2 is the write's byte count, appended after the blank; 7 is the read's count as the caller
    // passed it.
    EXPECT_EQ(Written(0x83), (std::vector<u32>{2, 7}));
    // BlockSetByte gets each data byte through its placeholder, 0xFF then 0x00.
    EXPECT_EQ(Written(0x84), (std::vector<u32>{0xFF, 0x00}));
}

// Either case of the placeholder counts and every occurrence is filled; a script without one, an
// unclosed [x, or an empty script comes back as it is.
TEST(SmbusPlaceholder, Rule) {
    struct Case {
        const wchar_t* script;
        bool has;
        const wchar_t* filled;
    } cases[] = {
        {L"Local9=[x]; Local8=[x]", true, L"Local9=5; Local8=5"},
        {L"Local9=[X]", true, L"Local9=5"},
        {L"Local9=[X]; o(0x80,[x])", true, L"Local9=5; o(0x80,5)"},
        {L"o(Local1,", false, L"o(Local1,"},
        {L"[x", false, L"[x"},
        {L"", false, L""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TSMBus::HasPlaceholder(c.script), c.has);
        EXPECT_EQ(TSMBus::FillPlaceholder(c.script, L"5"), c.filled);
    }
}

}  // namespace
}  // namespace smbustest
