#pragma once
// A fresh sysroot with a simulated machine built from a small board profile
// (or the default one), and an interpreter on top of the driver road.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "driver/testing/Singletons.h"
#include "interpreter/Interpreter.h"
#include "interpreter/tests/Narrow.h"
#include "os/Clock.h"
#include "sim/testing/MachineFixture.h"

namespace interpreter_testing {

// A board with what the hardware statements need: latch ports, a few PCI
// functions, RAM with known bytes, MSRs and a CPUID table.
inline const char* const TestBoard = R"(
[board]
name Test Board
maker Tester
[processor]
vendor intel
groups 4
[ports]
byte 0x80 0x12
byte 0x2E 0x00
byte 0x2F 0x5A
[pci 00:00.0]
id 0x8086 0x1234
class 0x060000
[pci 00:1F.0]
id 0x8086 0x2451
class 0x060100
header 0x80
byte 0x40 0x31
word 0x42 0xBEEF
writable 0x48 0x8
[pci 00:1F.3]
id 0x8086 0x2452
class 0x0C0500
[pci 01:1F.0]
express
id 0x10B9 0x1563
class 0x0C0500
dword 0x100 0xCAFEF00D
writable 0x48 0x8
[memory]
ram 0xF0000 0x10000
ram 0x1000 0x1000
fail 0x30000000 0x1000
bytes 0xF0000 5F 53 4D 5F 01 02
text 0xF0100 _SM_ again
text 0xF8000 _SM_ third
[msr]
msr 0x1A0 0x0000000100000850
msr 0xFE 0x508 ro
[cpuid]
vendor GenuineTestX
leaf 1 0x000906EA 0x00100800 0x7FFAFBBF 0xBFEBFBFF
)";

class InterpreterFixture : public sim::testing::MachineFixture {
protected:
    void SetUp() override {
        drivertesting::ResetDriverSingletons();
        os::SetSleepForTesting([this](u32 ms) { sleeps.push_back(ms); });
        CreateMachine(BoardProfile(), "test");
        ASSERT_TRUE(machine);
        interp = std::make_unique<TInterpreter>();
    }

    void TearDown() override {
        interp.reset();
        drivertesting::ResetDriverSingletons();
    }

    virtual std::string BoardProfile() const { return TestBoard; }

    bool Run(const wchar_t* script) { return interp->Evaluate(script, &value); }
    const UnicodeString& Message() const { return interp->MessageText; }
    i32 Local(int n) const { return interp->Registers[static_cast<size_t>(n)]; }

    std::unique_ptr<TInterpreter> interp;
    std::vector<u32> sleeps;
    // The caller's value before a script; scripts that deliver nothing keep it.
    static constexpr i32 Untouched = 0x5A5A5A5A;
    i32 value = Untouched;
};

// One script run from a table of cases: whether it succeeds, the value it
// leaves and the message it writes.
struct ScriptCase {
    const wchar_t* script;
    bool ok;
    std::optional<i32> value;   // nullopt: the caller's value stays untouched
    const wchar_t* message;
};

inline void PrintTo(const ScriptCase& c, std::ostream* os) { *os << '"' << Narrow(c.script) << '"'; }

class ScriptCaseFixture : public InterpreterFixture, public ::testing::WithParamInterface<ScriptCase> {
protected:
    void RunCase() {
        const ScriptCase& c = GetParam();
        EXPECT_EQ(Run(c.script), c.ok);
        EXPECT_EQ(value, c.value.value_or(Untouched));
        EXPECT_EQ(Message(), c.message);
    }
};

}  // namespace interpreter_testing
