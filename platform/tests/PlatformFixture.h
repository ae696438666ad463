#pragma once
// A fresh sysroot with a simulated board built from a base profile plus the
// test's own [firmware] lines, a console capture and clean singletons.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "os/Console.h"
#include "sim/Machine.h"
#include "sim/testing/MachineFixture.h"

namespace platformtest {

// The base board: 3 GB of RAM below a reported top of 0xC0000000, the BIOS
// area and the firmware ROM window, two processors, an Intel CPUID table.
extern const char* kBaseBoard;

class PlatformTest : public sim::testing::MachineFixture {
protected:
    void SetUp() override;
    void TearDown() override;

    // Creates the machine from the base board, then `extra` (more sections),
    // then a [firmware] section of `firmware` lines.
    void MakeMachine(const std::string& firmware, const std::string& extra = "");
    std::string Log() const { return capture->Text(); }
    void Poke(u64 address, const std::vector<u8>& bytes);

    std::unique_ptr<os::ConsoleCapture> capture;
};

}  // namespace platformtest
