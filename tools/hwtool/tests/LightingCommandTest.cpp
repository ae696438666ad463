// The LED controller on each of the maker's boards, driven with `hwtool
// smbus` and seen with `boardsim show`, as the README shows it.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "os/testing/RunCommand.h"
#include "os/testing/ScopedSysroot.h"

namespace {

using os::testing::CommandRun;

class LightingCommandTest : public ::testing::Test {
protected:
    static CommandRun Run(const char* program, const std::string& args) {
        return os::testing::RunCommand(std::string(program) + " " + args, os::testing::Output::StdoutAndStderr);
    }
    // hwtool's output, expecting success.
    static std::string Hwtool(const std::string& args) {
        CommandRun r = Run(HWTOOL_PATH, args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.out;
        return r.out;
    }
    static nlohmann::json Controller() {
        CommandRun r = Run(BOARDSIM_PATH, "show --json");
        const nlohmann::json shown = nlohmann::json::parse(r.out, nullptr, false);
        if (!shown.is_discarded())
            for (const auto& d : shown["devices"])
                if (d["name"] == "led-controller") return d["state"];
        ADD_FAILURE() << "no led-controller in " << r.out;
        return {};
    }
    os::testing::ScopedSysroot sysroot;
};

TEST_F(LightingCommandTest, RegistersThroughHwtoolAndLightsThroughBoardsim) {
    for (const char* profile : {"bracken-velo", "bracken-tarn", "bracken-arca", "zentrafix-velo"}) {
        SCOPED_TRACE(profile);
        ASSERT_EQ(Run(BOARDSIM_PATH, std::string("create --profile ") + profile).status, 0);
        EXPECT_EQ(Hwtool("smbus read 0xD4 0x00 2"), "0x01 0x02\n");
        // Channel 2 breathing, then apply: channel 2 lights them all.
        Hwtool("smbus write 0xD4 0x31 2");
        Hwtool("smbus write 0xD4 0x30 0x12");
        Hwtool("smbus write 0xD4 0x12 0xFF 0x33 0x66 5");
        Hwtool("smbus write 0xD4 0x32 1");
        EXPECT_EQ(Hwtool("smbus read 0xD4 0x12 4"), "0xff 0x33 0x66 0x05\n");
        EXPECT_EQ(Hwtool("smbus read 0xD4 0x31 1"), "0x02\n");
        nlohmann::json c = Controller();
        EXPECT_EQ(c["channel 2"], "breathing, colour FF 33 66, speed 5, saturation -");
        EXPECT_EQ(c["channel 0"], "static, colour FF FF FF, speed -, saturation -");
        EXPECT_EQ(c["lights 0"], "breathing, colour FF 33 66, speed 5, saturation - (channel 2's)");

        // Tolvane's registers read back what was written.
        Hwtool("smbus write 0xD4 0x51 0x11 0x03 0x20 0x44 0x55");
        EXPECT_EQ(Hwtool("smbus read 0xD4 0x51 5"), "0x11 0x03 0x20 0x44 0x55\n");
        Hwtool("smbus write 0xD4 0x61 0");
        EXPECT_EQ(Hwtool("smbus read 0xD4 0x61 1"), "0x00\n");
        // No register 0x20: the controller does not acknowledge it.
        EXPECT_NE(Run(HWTOOL_PATH, "smbus read 0xD4 0x20 1").status, 0);
    }
}

}  // namespace
