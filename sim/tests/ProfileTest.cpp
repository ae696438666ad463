// The profile reader: the shipped profiles, what the keys build, and errors.
#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "os/testing/ScopedSysroot.h"
#include "sim/Device.h"
#include "sim/Machine.h"
#include "sim/Profile.h"

namespace sim {
namespace {

TEST(ProfileTest, ShippedProfilesLoadAndBuildMachines) {
    os::testing::ScopedSysroot sysroot;
    // Six known names must appear among the listed profiles, and every listed name must load, keep
    // its name and build a machine.
    auto names = Profile::Available();
    for (const char* expected : {"bracken-velo", "bracken-tarn", "bracken-arca", "quillon-b5", "quillon-ts6",
                                 "quillon-basis-lt"})
        EXPECT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        Profile p;
        std::string error;
        ASSERT_TRUE(Profile::Load(name, p, error)) << error;
        EXPECT_EQ(p.name, name);
        ASSERT_TRUE(Machine::Create(p, &error)) << error;
    }
}

TEST(ProfileTest, DefaultBoardIsTheMakersIntelBoardWithItsSmbusFunction) {
    os::testing::ScopedSysroot sysroot;
    Profile p;
    std::string error;
    ASSERT_TRUE(Profile::Load(Profile::DefaultName(), p, error)) << error;
    auto m = Machine::Create(p, &error);
    ASSERT_TRUE(m) << error;
    EXPECT_EQ(m->Board().name, "Bracken Velo");
    EXPECT_EQ(m->Board().cpuVendor, "intel");
    u32 v = 0;
    // The subsystem word at offset 0x2C of function 00:1F.4 must read 0xC0DE.
    ASSERT_TRUE(m->PciRead(0, 0x1F, 4, 0x2C, 2, v));
    EXPECT_EQ(v, 0xC0DEu);
    ASSERT_TRUE(m->PciRead(0, 0x1F, 4, 0x08, 4, v));
    // Offset 0x08 holds the revision in its low byte, and shifting by 8 drops it before the
    // compare.
    EXPECT_EQ(v >> 8, 0x0C0500u);
    ASSERT_TRUE(m->PciRead(0, 0x1F, 0, 0x0E, 1, v));
    // Bit 7 of the header type at 0x0E marks function 0 as multi-function, which is needed before
    // function 4 is looked for.
    EXPECT_EQ(v & 0x80, 0x80u);
    ASSERT_TRUE(m->PciRead(0, 0, 0, 0x0A, 2, v));
    EXPECT_EQ(v, 0x0600u);  // host bridge
    // BiosInfo fills a 64-byte record whose bytes must sum to 0 modulo 256; the u8 addition wraps
    // at 256.
    u8 rec[64];
    ASSERT_TRUE(m->BiosInfo(rec, 64));
    u8 sum = 0;
    for (u8 b : rec) sum = u8(sum + b);
    EXPECT_EQ(sum, 0);
}

// What the SMBus controller detection reads on each board, and where the
// board's host then answers.
TEST(ProfileTest, EachBoardHasTheSmbusHostItsIdentifiersName) {
    struct Case {
        const char* profile;
        u8 dev, fn;       // the function the detection reads
        u32 mask, match;  // its identifier dword, masked
        u32 hostBridge;   // 00:00.0 masked with 0xFF00FFFF
        std::vector<u64> bases;
    } cases[] = {
        {"bracken-velo", 0x1F, 4, 0xFF00FFFF, 0xA3008086, 0x4A008086, {0xEFA0}},
        {"bracken-tarn", 0x1F, 0, 0xFF00FFFF, 0x3A008086, 0x2F008086, {}},  // the host waits to be set up
        {"bracken-arca", 0x14, 0, 0xFFFFFFFF, 0x790B1022, 0x14001022, {0x0B00, 0x0B20}},
        {"quillon-b5", 0x1F, 4, 0xFF00FFFF, 0x7A008086, 0x4A008086, {0xEFA0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        os::testing::ScopedSysroot sysroot;
        Profile p;
        std::string error;
        ASSERT_TRUE(Profile::Load(c.profile, p, error)) << error;
        auto m = Machine::Create(p, &error);
        ASSERT_TRUE(m) << error;
        u32 id = 0, bridge = 0;
        ASSERT_TRUE(m->PciRead(0, c.dev, c.fn, 0, 4, id));
        // Most cases mask with 0xFF00FFFF, which keeps the vendor ID and the top byte of the
        // device ID; bracken-arca compares all 32 bits.
        EXPECT_EQ(id & c.mask, c.match);
        ASSERT_TRUE(m->PciRead(0, 0, 0, 0, 4, bridge));
        EXPECT_EQ(bridge & 0xFF00FFFF, c.hostBridge);
        std::vector<u64> bases;
        for (const auto& claim : m->Claims()) {
            // Host claims are recognised by a device kind between SmbusPch and SmbusAmd, which
            // relies on those kinds being numbered together. MMIO claims are skipped, and port
            // bases are kept in the order Claims returns them, since the vectors are compared in
            // order.
            const bool host = claim.device >= u16(DeviceKind::SmbusPch) && claim.device <= u16(DeviceKind::SmbusAmd);
            if (!claim.mmio && host) bases.push_back(claim.base);
        }
        EXPECT_EQ(bases, c.bases);
    }
}

// The older Intel board keeps what its SMBus scripts save and restore: the
// power-management base and ports, the enabled root complex register.
TEST(ProfileTest, OlderIntelBoardHasWhatItsSmbusScriptsTouch) {
    os::testing::ScopedSysroot sysroot;
    Profile p;
    std::string error;
    ASSERT_TRUE(Profile::Load("bracken-tarn", p, error)) << error;
    auto m = Machine::Create(p, &error);
    ASSERT_TRUE(m) << error;
    u32 pmBase = 0, rcba = 0, fd = 0, port = 0;
    ASSERT_TRUE(m->PciRead(0, 0x1F, 0, 0x40, 2, pmBase));
    ASSERT_TRUE(m->PciRead(0, 0x1F, 0, 0xF0, 4, rcba));
    EXPECT_EQ(rcba & 1, 1u);
    // The root complex base is masked with 0xFFFFC000, dropping its low 14 bits and the enable
    // bit, before 0x3418 is added.
    ASSERT_TRUE(m->MemRead((rcba & 0xFFFFC000) + 0x3418, &fd, 4, 4));
    EXPECT_EQ(fd & 8, 0u);
    for (u16 offset : {0x69, 0x6A}) {
        // The low 4 bits of pmBase are masked off before adding 0x69 and 0x6A. Writing 8 and
        // reading 8 back shows that each port stores its byte.
        const u16 at = u16((pmBase & 0xFFF0) + offset);
        ASSERT_TRUE(m->PortWrite(at, 1, 8));
        ASSERT_TRUE(m->PortRead(at, 1, port));
        EXPECT_EQ(port, 8u) << at;  // a port that keeps what is written
    }
}

TEST(ProfileTest, OtherMakersBoardHasNoMakerIdNoRecordNoCpuid) {
    os::testing::ScopedSysroot sysroot;
    Profile p;
    std::string error;
    ASSERT_TRUE(Profile::Load("quillon-b5", p, error)) << error;
    auto m = Machine::Create(p, &error);
    ASSERT_TRUE(m);
    for (const auto& f : m->PciFunctions()) {
        u32 sub = 0;
        // Every PCI function is checked through PeekPci for a subsystem word other than 0xC0DE.
        ASSERT_TRUE(m->PeekPci(f.bus, f.dev, f.fn, 0x2C, 2, sub));
        EXPECT_NE(sub, 0xC0DEu);
    }
    u8 rec[64];
    EXPECT_FALSE(m->BiosInfo(rec, 64));
    EXPECT_FALSE(m->HasCpuidTable());
    EXPECT_EQ(m->GetTopology().Groups(), 2u);
}

TEST(ProfileTest, LoadByPathAndRefuseBadNames) {
    os::testing::ScopedSysroot sysroot;
    std::string path = sysroot.Path() + "/mine.profile";
    std::ofstream(path) << "[board]\nname Mine\n";
    Profile p;
    std::string error;
    ASSERT_TRUE(Profile::Load(path, p, error)) << error;
    // The profile's name comes from the file name without its extension, while the board's name
    // comes from the name key.
    EXPECT_EQ(p.name, "mine");
    EXPECT_EQ(p.boardName, "Mine");
    // An unknown name fails with "no profile named", ".." is refused as a name, and a path to a
    // missing file fails too.
    EXPECT_FALSE(Profile::Load("no-such-board", p, error));
    EXPECT_NE(error.find("no profile named"), std::string::npos);
    EXPECT_FALSE(Profile::Load("..", p, error));
    EXPECT_FALSE(Profile::Load(sysroot.Path() + "/missing.profile", p, error));
}

TEST(ProfileTest, KeysBuildWhatTheySay) {
    Profile p;
    std::string error;
    ASSERT_TRUE(Profile::Parse(R"(
# comment
[processor]
groups 3 1    # trailing comment
[memory]
ram 0x1000 0x1000 locked
text 0x1010 hello world
[pci 02:1c.7]
express
bar 1 0xF0000000 0x100000
word 0x200 0xBEEF
writable 0x10 2 0x0F
[msr]
msr 0x20 5 step 2 ro
msr 0x21 9 cpu 3
[bios-info]
bytes 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 20
bytes 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 10 11 12 13 14 15 16 17 18 19 1A 1B 1C 1D 1E 1F 00
checksum 63
)",
                               "t", p, error))
        << error;
    // "groups 3 1" becomes {3, 1}, and the trailing comment is dropped.
    EXPECT_EQ(p.groups, (std::vector<u32> {3, 1}));
    ASSERT_EQ(p.memory.size(), 1u);
    EXPECT_TRUE(p.memory[0].needsUnlock);
    ASSERT_EQ(p.memoryBytes.size(), 1u);
    // text keeps the rest of its line as raw bytes, including the inner space.
    EXPECT_EQ(std::string(p.memoryBytes[0].bytes.begin(), p.memoryBytes[0].bytes.end()), "hello world");
    ASSERT_EQ(p.pci.size(), 1u);
    const auto& f = p.pci[0];
    // The section header is read as hex: bus 2, device 0x1C, function 7.
    EXPECT_EQ(f.bus, 2);
    EXPECT_EQ(f.dev, 0x1C);
    EXPECT_EQ(f.fn, 7);
    // BAR 1 sits at 0x10 + 4 * 1 = 0x14, and its base 0xF0000000 puts 0xF0 in byte 0x17.
    EXPECT_EQ(f.config[0x14 + 3], 0xF0);
    // For a size of 0x100000, the base's bits 20 and up are writable: byte 0x14 (bits 0 to 7) gets
    // 0x00, byte 0x16 (bits 16 to 23) gets 0xF0 for bits 20 to 23, and byte 0x17 gets 0xFF.
    EXPECT_EQ(f.wmask[0x14], 0x00);  // 1 MB memory BAR: bits 20 and up writable
    EXPECT_EQ(f.wmask[0x16], 0xF0);
    EXPECT_EQ(f.wmask[0x17], 0xFF);
    // "word 0x200 0xBEEF" is stored little-endian, with the low byte 0xEF at 0x200. Offsets past
    // 0xFF need the express line first, as one error case shows.
    EXPECT_EQ(f.config[0x200], 0xEF);
    EXPECT_EQ(f.wmask[0x10], 0x0F);
    ASSERT_EQ(p.msrs.size(), 2u);
    // The first msr line carries step 2 and ro; the second carries cpu 3.
    EXPECT_EQ(p.msrs[0].step, 2u);
    EXPECT_TRUE(p.msrs[0].readOnly);
    EXPECT_EQ(p.msrs[1].cpu, 3);
    // The 64 bytes as given sum to 528 + 496 = 1024, which is 0 modulo 256.
    u8 sum = 0;
    for (u8 b : p.biosInfo) sum = u8(sum + b);
    EXPECT_EQ(sum, 0);
}

// Each case holds a profile text, the line number the error must name, and a fragment the message
// must contain.
struct BadLine {
    const char* text;
    int line;
    const char* message;
};

// PrintTo lets gtest show a failing case's profile text.
void PrintTo(const BadLine& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ProfileErrorTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(ProfileErrorTest, NamesTheLineAndTheFault) {
    const BadLine& c = GetParam();
    Profile p;
    // boardName is preset so the test can see that a failed Parse leaves the profile as it was.
    p.boardName = "untouched";
    std::string error;
    EXPECT_FALSE(Profile::Parse(c.text, "bad.profile", p, error));
    // Errors take the form "file:line: message".
    EXPECT_NE(error.find("bad.profile:" + std::to_string(c.line) + ": "), std::string::npos) << error;
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
    EXPECT_EQ(p.boardName, "untouched");  // nothing half-read is handed out
}

INSTANTIATE_TEST_SUITE_P(
    BadLines, ProfileErrorTest,
    ::testing::Values(
        BadLine {"name X\n", 1, "before any [section]"},
        BadLine {"[board\n", 1, "without ']'"},
        BadLine {"[nonsense]\n", 1, "unknown section [nonsense]"},
        BadLine {"[board]\n[board]\n", 2, "given twice"},
        BadLine {"[board extra]\n", 1, "takes no argument"},
        BadLine {"[board]\ncolour red\n", 2, "unknown key 'colour' in [board]"},
        BadLine {"[board]\nname\n", 2, "needs a text"},
        BadLine {"[board]\nsubsystem-vendor 0x10000\n", 2, "too large"},
        BadLine {"[board]\nsubsystem-vendor 12abc\n", 2, "bad vendor ID '12abc'"},
        BadLine {"[board]\nsubsystem-vendor 0x\n", 2, "bad vendor ID"},
        BadLine {"[board]\nsubsystem-vendor 99999999999999999999999\n", 2, "bad vendor ID"},
        BadLine {"[processor]\ngroups 0\n", 2, "at least one processor"},
        BadLine {"[processor]\ngroups 65\n", 2, "too large"},
        BadLine {"[processor]\ngroups\n", 2, "takes 1 to"},
        BadLine {"[memory]\nram 0x1000\n", 2, "takes 2 to 3 values"},
        BadLine {"[memory]\nram 0x1000 0\n", 2, "needs a length"},
        BadLine {"[memory]\nram 0xFFFFFFFFFFFFF000 0x2000\n", 2, "past the top"},
        BadLine {"[memory]\nram 0 0x1000\nrom 0x800 0x1000\n", 3, "overlaps the region of line 2"},
        BadLine {"[memory]\nhole 0 0x1000 locked\n", 2, "takes 2 values"},
        BadLine {"[memory]\nram 0 0x1000 sealed\n", 2, "only 'locked'"},
        BadLine {"[memory]\necam 0x100 0x100000\n", 2, "whole 1 MB buses"},
        BadLine {"[memory]\nunmapped maybe\n", 2, "'ones' or 'fail'"},
        BadLine {"[memory]\nram 0 0x10\nbytes 0x0E 01 02 03\n", 3, "outside the ram and rom"},
        BadLine {"[memory]\nram 0 0x10\nbytes 0 1G\n", 3, "bad byte '1G'"},
        BadLine {"[pci 0:1f.4]\n", 1, "not BB:DD.F"},
        BadLine {"[pci 00:20.0]\n", 1, "device is at most 1f"},
        BadLine {"[pci 00:1f.8]\n", 1, "function at most 7"},
        BadLine {"[pci]\n", 1, "not BB:DD.F"},
        BadLine {"[pci 00:1f.4]\n[pci 00:1F.4]\n", 2, "given twice"},
        BadLine {"[pci 00:1f.4]\nword 0x100 1\n", 2, "put 'express' first"},
        BadLine {"[pci 00:1f.4]\nexpress\ndword 0xFFE 1\n", 3, "beyond the 4096-byte"},
        BadLine {"[pci 00:1f.4]\nbyte 0x10 0x100\n", 2, "too large"},
        BadLine {"[pci 00:1f.4]\nbar 6 1 4\n", 2, "BAR index"},
        BadLine {"[pci 00:1f.4]\nbar 0 0xE001 3\n", 2, "power of two"},
        BadLine {"[pci 00:1f.4]\nbar 0 0xE000 8\n", 2, "at least 16"},
        BadLine {"[pci 00:1f.4]\nwritable 0xF0 0x20\n", 2, "outside the configuration space"},
        BadLine {"[pci 00:1f.4]\nid 0x8086\n", 2, "'id' takes 2 values, found 1"},
        BadLine {"[msr]\nmsr 0x10\n", 2, "an MSR number and a value"},
        BadLine {"[msr]\nmsr 0x10 1 cpu\n", 2, "unexpected 'cpu'"},
        BadLine {"[msr]\nmsr 0x10 1 step 1 cpu 1\n", 2, "unexpected 'cpu'"},
        BadLine {"[msr]\nmsr 0x10 1 fast\n", 2, "unexpected 'fast'"},
        BadLine {"[msr]\nvalue 0x10 1\n", 2, "unknown key 'value'"},
        BadLine {"[processor]\ngroups 2\n[msr]\nmsr 0x10 1 cpu 2\n", 4, "beyond the 2 processors"},
        BadLine {"[cpuid]\nvendor Short\n", 2, "12 characters"},
        BadLine {"[cpuid]\nleaf 1 2 3 4\n", 2, "LEAF [sub N]"},
        BadLine {"[cpuid]\nleaf 1 1 2 3 4\nleaf 0x1 5 6 7 8\n", 3, "given twice"},
        BadLine {"[cpuid]\nbrand 012345678901234567890123456789012345678901234567\n", 2, "1 to 47"},
        BadLine {"[ports]\nbyte 0x80 0x100\n", 2, "too large"},
        BadLine {"[ports]\nbyte 0x80 1\nbyte 128 2\n", 3, "port given twice"},
        BadLine {"[bios-info]\nbytes 01 02\n", 1, "holds 2 bytes; the record has 64"},
        BadLine {"[bios-info]\nchecksum 64\n", 2, "too large"},
        BadLine {"[bios-info]\nbytes 1 2\n", 2, "bad byte '1'"},
        BadLine {"[board]\nname A\x01\n", 2, "control character"}),
    [](const ::testing::TestParamInfo<BadLine>& info) { return "Case" + std::to_string(info.index); });

TEST(ProfileTest, RefusesHugeInput) {
    Profile p;
    std::string error;
    // 2 << 20 is 2,097,152 bytes, twice the 1 MB limit. The text is all comment characters, so
    // only its size can make it fail.
    std::string text(2 << 20, '#');
    EXPECT_FALSE(Profile::Parse(text, "big", p, error));
    EXPECT_NE(error.find("larger than 1 MB"), std::string::npos);
}

}  // namespace
}  // namespace sim
