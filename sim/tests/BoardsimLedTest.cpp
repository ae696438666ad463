// The LED controller through the staged boardsim: what `show` gives of it,
// loading a flash image and locking the part with `set`, and its faults.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "os/Files.h"
#include "os/testing/RunCommand.h"
#include "os/testing/ScopedSysroot.h"
#include "sim/LedController.h"
#include "sim/Machine.h"
#include "sim/Smbus.h"

namespace {

namespace ledc = sim::ledc;

using os::testing::CommandRun;

// Runs the staged boardsim with its path single-quoted and leaves the args for the shell to split.
// Stdout and stderr come back together in out.
CommandRun Boardsim(const std::string& args) {
    return os::testing::RunCommand(std::string("'") + BOARDSIM_PATH + "' " + args, os::testing::Output::StdoutAndStderr);
}

class BoardsimLedTest : public ::testing::Test {
protected:
    // Every test starts from a freshly created default machine in its own sysroot.
    void SetUp() override { ASSERT_EQ(Boardsim("create").status, 0); }

    // The controller's items in `show --json`.
    nlohmann::json Controller() {
        CommandRun r = Boardsim("show --json");
        EXPECT_EQ(r.status, 0) << r.out;
        const nlohmann::json shown = nlohmann::json::parse(r.out, nullptr, false);
        // Returns the state of the first device named led-controller. When none is listed it
        // returns an empty value and records a test failure.
        for (const auto& d : shown["devices"])
            if (d["name"] == "led-controller") return d["state"];
        ADD_FAILURE() << "no led-controller in " << r.out;
        return {};
    }
    // One block transfer on the machine's bus 0.
    static sim::SmbusStatus Write(u8 reg, std::vector<u8> bytes) {
        // Opens the machine anew for each transfer, and returns NoAnswer without any transfer when
        // it cannot be opened.
        auto m = sim::Machine::Open();
        return m ? sim::SmbusBus(*m, 0).BlockWrite(ledc::kAddress, reg, bytes.data(), u8(bytes.size()))
                 : sim::SmbusStatus::NoAnswer;
    }
    std::string File(const std::string& name, const std::vector<u8>& bytes) {
        // The file is written inside the sysroot directory.
        const std::string path = sysroot_.Path() + "/" + name;
        EXPECT_TRUE(os::WriteWholeFile(path, bytes.data(), bytes.size()));
        return path;
    }

    os::testing::ScopedSysroot sysroot_;
};

TEST_F(BoardsimLedTest, ShowGivesEachChannelTheApplyFlagTheVersionAndTheLights) {
    // Channel 3 is set to cycle with colour 10 20 30 at speed 9. Then channel 1 is selected and
    // turned off, while channel 0 keeps its static white.
    ASSERT_EQ(Write(ledc::LEDSEL, {3}), sim::SmbusStatus::Ok);
    ASSERT_EQ(Write(ledc::LEDMODE, {ledc::MODE_CYCLE}), sim::SmbusStatus::Ok);
    ASSERT_EQ(Write(ledc::PROP_CYCLE, {0x10, 0x20, 0x30, 9}), sim::SmbusStatus::Ok);
    ASSERT_EQ(Write(ledc::LEDSEL, {1}), sim::SmbusStatus::Ok);
    ASSERT_EQ(Write(ledc::LEDMODE, {ledc::MODE_OFF}), sim::SmbusStatus::Ok);
    nlohmann::json c = Controller();
    // 258 is 1 * 256 + 2, the same version as 1.2.
    EXPECT_EQ(c["version"], "1.2 (258)");
    EXPECT_EQ(c["answers"], "yes");
    EXPECT_EQ(c["selected"], "1");
    EXPECT_EQ(c["apply"], "0");
    EXPECT_EQ(c["channel 0"], "static, colour FF FF FF, speed -, saturation -");
    EXPECT_EQ(c["channel 1"], "off");
    EXPECT_EQ(c["channel 3"], "cycling, colour 10 20 30, speed 9, saturation -");
    EXPECT_EQ(c["lights 1"], "off");
    EXPECT_EQ(c["lights 3"], "cycling, colour 10 20 30, speed 9, saturation -");

    // With apply on, the selected channel lights every channel; its own
    // setting stays what each channel holds.
    ASSERT_EQ(Write(ledc::LEDSEL, {3}), sim::SmbusStatus::Ok);
    ASSERT_EQ(Write(ledc::LEDAPPLY, {1}), sim::SmbusStatus::Ok);
    c = Controller();
    EXPECT_EQ(c["apply"], "1");
    EXPECT_EQ(c["channel 1"], "off");
    EXPECT_EQ(c["lights 1"], "cycling, colour 10 20 30, speed 9, saturation - (channel 3's)");
    // The five writes before apply, plus LEDSEL and LEDAPPLY, make 7 taken.
    EXPECT_EQ(c["writes"], "7 taken, 0 ignored");

    CommandRun text = Boardsim("show");
    // The text form gives a heading with the instance number, then items indented by two spaces.
    EXPECT_NE(text.out.find("led-controller #0\n"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  lights 0  cycling, colour 10 20 30, speed 9, saturation - (channel 3's)\n"),
              std::string::npos)
        << text.out;
}

TEST_F(BoardsimLedTest, SetLoadsAFlashImageOrLocksThePart) {
    const auto image = sim::LedMcuShippedImage(1, 4);
    ASSERT_EQ(Boardsim("set led-controller flash '" + File("new.bin", image) + "'").status, 0);
    // An image made for version 1.4 reads back as 260, which is 1 * 256 + 4.
    EXPECT_EQ(Controller()["version"], "1.4 (260)");
    ASSERT_EQ(Boardsim("set led-controller lock").status, 0);
    EXPECT_EQ(Controller()["locked"], "yes");

    // A blank part: no answer, and its lights are dark.
    ASSERT_EQ(Boardsim("set led-controller flash '" + File("blank.bin", std::vector<u8>(64, 0xFF)) + "'").status, 0);
    // 64 bytes of 0xFF count as no firmware: the part gives no answer on the bus and its lights
    // read dark.
    nlohmann::json c = Controller();
    EXPECT_EQ(c["answers"], "no, no firmware");
    EXPECT_EQ(c["lights 2"], "dark");
    EXPECT_EQ(Write(ledc::LEDAPPLY, {1}), sim::SmbusStatus::NoAnswer);

    struct Bad {
        std::string args;
        const char* message;
    } bad[] = {
        {"set led-controller flash '" + File("big.bin", std::vector<u8>(sim::kLedMcuFlashSize + 1)) + "'",
         "as a flash image (1 to 18432 bytes)"},
        {"set led-controller flash '" + File("empty.bin", {}) + "'", "as a flash image"},
        {"set led-controller flash", "takes: flash FILE | lock"},
        {"set led-controller unlock", "takes: flash FILE | lock"},
    };
    // Each of these exits non-zero with its own message: one byte over kLedMcuFlashSize, an empty
    // file, no file at all, and an action other than flash or lock.
    for (const Bad& b : bad) {
        CommandRun r = Boardsim(b.args);
        EXPECT_NE(r.status, 0) << b.args;
        EXPECT_NE(r.out.find(b.message), std::string::npos) << b.args << ": " << r.out;
    }
}

TEST_F(BoardsimLedTest, FaultsByRegister) {
    // Writes to 0x61 are acknowledged but dropped, and the part gives no answer at 0x03.
    ASSERT_EQ(Boardsim("fault add device --device led-controller --code ignore-writes --at 0x61").status, 0);
    ASSERT_EQ(Boardsim("fault add device --device led-controller --code no-answer --at 0x03").status, 0);
    EXPECT_EQ(Write(ledc::RPDCFG, {0}), sim::SmbusStatus::Ok);  // acknowledged, dropped
    // The no-answer rule at 0x03 appears on the bus as Nak.
    EXPECT_EQ(Write(ledc::CPUTYPE, {1}), sim::SmbusStatus::Nak);
    EXPECT_EQ(Write(ledc::LEDAPPLY, {1}), sim::SmbusStatus::Ok);
    nlohmann::json c = Controller();
    // Neither register takes its write, so both keep the values they already held.
    EXPECT_EQ(c["rpd-high-low"], "01");
    EXPECT_EQ(c["cpu-type"], "00");
    // Only the LEDAPPLY write is taken. The dropped write is counted as ignored, and the refused
    // one is counted in neither.
    EXPECT_EQ(c["writes"], "1 taken, 1 ignored");
    CommandRun trace = Boardsim("trace");
    EXPECT_NE(trace.out.find("device  0x61 led-controller#0 ignored"), std::string::npos) << trace.out;
    EXPECT_NE(trace.out.find("device  0x32 led-controller#0 set"), std::string::npos) << trace.out;
}

}  // namespace
