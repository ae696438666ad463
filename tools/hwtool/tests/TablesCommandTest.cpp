// hwtool tables on simulated boards: the report as JSON.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "os/testing/RunCommand.h"
#include "os/testing/ScopedSysroot.h"
#include "sim/Machine.h"
#include "sim/testing/MachineFixture.h"

namespace {

// A board whose memory tops out at 0x40000000, whose ACPI tables sit at top of memory with
// revision 0, and whose ECDT gives ports 0x68 and 0x6C.
const char* kBoard = R"(
[board]
name Bracken Arca
maker Bracken
subsystem-vendor 0xC0DE
[processor]
vendor amd
groups 2
[memory]
top-of-memory 0x40000000
ram 0x0 0xA0000
rom 0xE0000 0x20000
ram 0x100000 0x3FF00000
[cpuid]
vendor AuthenticAMD
brand   Arca Test Processor
leaf 1 0x00A20F10 0 0 0
[firmware]
acpi-placement top-of-memory
acpi-revision 0
ecdt 0x68 0x6C
bios-record 3 2.10.AS03 2023/04/07
)";

}  // namespace

TEST(TablesCommandTest, JsonReport) {
    os::testing::ScopedSysroot root;
    ASSERT_TRUE(sim::testing::MakeMachine(kBoard, "t"));
    auto run = os::testing::RunCommand(std::string(HWTOOL_PATH) + " tables --json");
    // Status is checked before parsing, so a failed run shows its output rather than a parse
    // exception.
    ASSERT_EQ(run.status, 0) << run.out;
    auto r = nlohmann::json::parse(run.out);
    EXPECT_TRUE(r["board"]["maker_board"].get<bool>());
    EXPECT_EQ(r["board"]["model"], "Bracken Arca");
    EXPECT_EQ(r["board"]["bios_version"], "2.10.AS03");
    EXPECT_EQ(r["smbios"]["slots"], 4);
    EXPECT_EQ(r["acpi"]["method"], "top of memory");
    // With ACPI revision 0 there is no XSDT, and the first table is 20 bytes long.
    EXPECT_FALSE(r["acpi"]["has_xsdt"].get<bool>());
    EXPECT_EQ(r["acpi"]["tables"][0]["signature"], "RSD ");
    EXPECT_EQ(r["acpi"]["tables"][0]["length"], 20);
    // The ECDT's first port, 0x68, is reported as EcCommandPort padded to eight hex digits.
    EXPECT_EQ(r["settings"]["EcCommandPort"], "0x00000068");
    EXPECT_EQ(r["cpu"]["vendor_code"], 2);
    EXPECT_EQ(r["cpu"]["brand"], "Arca Test Processor");
    EXPECT_EQ(r["cpu"]["signature"], "0x00A20F10");
    // The top below 4 GiB is top of memory minus one: 0x40000000 - 1 = 0x3FFFFFFF.
    EXPECT_EQ(r["mtrr"]["top_below_4g"], "0x000000003FFFFFFF");
}

TEST(TablesCommandTest, TextShowsControlCharactersAsDots) {
    os::testing::ScopedSysroot root;
    ASSERT_TRUE(sim::testing::MakeMachine(kBoard, "t"));
    {
        // A processor that answers no CPUID leaf: the vendor text is twelve NULs.
        auto m = sim::Machine::Open();
        ASSERT_TRUE(m);
        sim::Fault f;
        f.op = sim::Op::Cpuid;
        // The fault leaves every CPUID leaf unanswered; the machine handle is released at the
        // closing brace, before hwtool runs.
        ASSERT_TRUE(m->AddFault(f));
    }
    auto run = os::testing::RunCommand(std::string(HWTOOL_PATH) + " tables");
    ASSERT_EQ(run.status, 0) << run.out;
    // No NUL may reach the output; each of the twelve vendor characters prints as a dot.
    EXPECT_EQ(run.out.find('\0'), std::string::npos);
    EXPECT_NE(run.out.find("CPU vendor:        ............ (-1)\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("KB\tWrite Back"), std::string::npos) << run.out;
}
