// The handlers on this machine's own ACPI tables, where the kernel lets us
// read them, agree with what iasl shows for the same tables.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "os/Registry.h"
#include "platform/Acpibase.h"
#include "platform/tests/PlatformFixture.h"
#include "sim/tables/tests/ExternalTools.h"

using namespace platformtest;
using namespace tables_testing;

namespace {

// Returns the kernel's raw copy of the table named by `sig`, or an empty vector when the file
// cannot be opened; SetUp takes an empty FACP as the sign that the host tables are not readable
// and skips.
std::vector<u8> HostTable(const char* sig) {
    std::ifstream f(std::string("/sys/firmware/acpi/tables/") + sig, std::ios::binary);
    if (!f) return {};
    return std::vector<u8>(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// Values of `field` inside I/O APIC subtables, in order.
std::vector<u64> IoApicFields(const std::string& dsl, const std::string& field) {
    std::vector<u64> out;
    std::istringstream in(dsl);
    std::string line;
    bool inIoApic = false;
    // Each "Subtable Type : " line sets the state for the lines after it, so only fields inside
    // I/O APIC subtables are collected, in listing order, and `addrs[i]` and `bases[i]` belong to
    // the same I/O APIC.
    while (std::getline(in, line)) {
        if (line.find("Subtable Type : ") != std::string::npos) inIoApic = line.find("[I/O APIC]") != std::string::npos;
        if (!inIoApic) continue;
        auto v = IaslFields(line + "\n", field);
        out.insert(out.end(), v.begin(), v.end());
    }
    return out;
}

}  // namespace

// With registry placement, no firmware API and the registry key deleted, discovery finds no root,
// so `Tables` starts empty and each handler called by a test adds only what its own table gives.
class HostAcpiTest : public PlatformTest {
protected:
    void SetUp() override {
        PlatformTest::SetUp();
        if (!ToolExists("iasl")) GTEST_SKIP() << "iasl not installed";
        if (HostTable("FACP").empty()) GTEST_SKIP() << "the kernel's ACPI tables are not readable here";
        MakeMachine("acpi-placement registry\nfirmware-api none");
        os::RegistryDeleteKey(os::HKEY_LOCAL_MACHINE, "Hardware\\ACPI\\RSDT");
        acpi = TAcpiBase::Instance();
    }
    TAcpiBase* acpi = nullptr;
};

TEST_F(HostAcpiTest, Fadt) {
    auto t = HostTable("FACP");
    auto dsl = IaslDisassemble(t, "hostfacp");
    ASSERT_TRUE(dsl);
    acpi->BuildFacp(t);
    EXPECT_EQ(acpi->SciInterrupt, IaslFields(*dsl, "SCI Interrupt").at(0));
    // Only the low 16 bits of iasl's value are compared for the port-like fields.
    EXPECT_EQ(acpi->SmiCommandPort, IaslFields(*dsl, "SMI Command Port").at(0) & 0xFFFF);
    EXPECT_EQ(acpi->Pm1aEventBlock, IaslFields(*dsl, "PM1A Event Block Address").at(0) & 0xFFFF);
    EXPECT_EQ(acpi->PmTimerBlock, IaslFields(*dsl, "PM Timer Block Address").at(0) & 0xFFFF);
    auto timer = IaslFields(*dsl, "32-bit PM Timer (V1)");
    if (!timer.empty()) {
        // When the flag is set, the handler records it as 0x100 rather than 1.
        EXPECT_EQ(acpi->PmTimer32Bit, timer[0] ? 0x100 : 0);
    }
    // FACS then DSDT, narrow address first, else the wide one.
    auto facs = IaslFields(*dsl, "FACS Address");
    auto dsdt = IaslFields(*dsl, "DSDT Address");
    std::vector<u64> expected;
    for (const auto* v : {&facs, &dsdt}) {
        // For FACS and for DSDT, the first value (the narrow address) is used if it is nonzero,
        // otherwise the second (the wide one), otherwise 0. For example, a narrow FACS of 0 and a
        // wide one of 0x7FF00000 expect 0x7FF00000, and a table with both at 0 is not expected in
        // the list at all.
        u64 a = v->size() > 0 && (*v)[0] ? (*v)[0] : (v->size() > 1 ? (*v)[1] : 0);
        if (a) expected.push_back(a);
    }
    std::vector<u64> got;
    for (const auto& e : acpi->Tables) got.push_back(e.Address);
    // `Tables` was empty before BuildFacp, so the list must be exactly these addresses in this
    // order.
    EXPECT_EQ(got, expected);
}

TEST_F(HostAcpiTest, MadtAndMcfg) {
    auto apic = HostTable("APIC");
    if (!apic.empty()) {
        auto dsl = IaslDisassemble(apic, "hostapic");
        ASSERT_TRUE(dsl);
        acpi->BuildApic(apic);
        EXPECT_EQ(acpi->LocalApicAddress, IaslFields(*dsl, "Local Apic Address").at(0));
        auto addrs = IoApicFields(*dsl, "Address");
        auto bases = IoApicFields(*dsl, "Interrupt");
        u64 expected = 0;
        // The loop keeps overwriting `expected`, so if several I/O APICs have interrupt base 0 the
        // last one wins; with none it stays 0.
        for (size_t i = 0; i < addrs.size() && i < bases.size(); ++i)
            if (bases[i] == 0) expected = addrs[i];
        EXPECT_EQ(acpi->IoApicAddress, expected);
    }
    auto mcfg = HostTable("MCFG");
    if (!mcfg.empty()) {
        auto dsl = IaslDisassemble(mcfg, "hostmcfg");
        ASSERT_TRUE(dsl);
        acpi->BuildMcfg(mcfg);
        auto bases = IaslFields(*dsl, "Base Address");
        // Only the first allocation's base is compared, truncated to 32 bits; an MCFG with no
        // allocations expects 0.
        EXPECT_EQ(acpi->McfgBase, bases.empty() ? 0u : static_cast<u32>(bases[0]));
    }
}
