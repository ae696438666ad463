// boardsim and the system builder's machine: its strip's port and the frames
// the strip took, as `show` prints them; a strip fault set from the command
// line.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "os/Files.h"
#include "os/Serial.h"
#include "os/testing/RunCommand.h"
#include "os/testing/ScopedSysroot.h"
#include "sim/Strip.h"

namespace {

using os::testing::CommandRun;

// Single-quotes the staged boardsim's path and merges stderr into out, so that error text can be
// searched.
CommandRun Boardsim(const std::string& args) {
    return os::testing::RunCommand(std::string("'") + BOARDSIM_PATH + "' " + args, os::testing::Output::StdoutAndStderr);
}

// Sends messages to COM3 at the strip's line settings; the bytes it answers.
std::vector<u8> SendToStrip(const std::vector<std::vector<u8>>& messages) {
    os::Handle port = os::CreateFile("\\\\.\\COM3", os::GENERIC_READ | os::GENERIC_WRITE, 0, os::OPEN_EXISTING, 0);
    EXPECT_TRUE(os::IsValidHandle(port));
    os::DCB dcb;
    os::GetCommState(port, &dcb);
    // Only the baud rate changes; the other line settings stay as GetCommState returned them.
    dcb.BaudRate = os::CBR_19200;
    EXPECT_TRUE(os::SetCommState(port, &dcb));
    os::COMMTIMEOUTS t;
    // A read gives up after 300 ms, so a strip that stays silent yields zero bytes instead of a
    // hang.
    t.ReadTotalTimeoutConstant = 300;
    os::SetCommTimeouts(port, &t);
    std::vector<u8> answers;
    for (const auto& m : messages) {
        u32 done = 0;
        EXPECT_TRUE(os::WriteFile(port, m.data(), u32(m.size()), &done));
        u8 buffer[256];
        // Reads at most as many bytes as were sent, and keeps a shorter reply exactly as it came.
        EXPECT_TRUE(os::ReadFile(port, buffer, u32(m.size()), &done));
        answers.insert(answers.end(), buffer, buffer + done);
    }
    os::CloseHandle(port);
    return answers;
}

TEST(BoardsimStripTest, ShowGivesTheStripsPortAndLastFramesAndFaultsReachIt) {
    os::testing::ScopedSysroot sysroot;
    CommandRun r = Boardsim("create --profile zentrafix-velo");
    ASSERT_EQ(r.status, 0) << r.out;

    // Two header bytes, mode and speed, then 24 LEDs of three bytes each: 74 bytes in all.
    std::vector<u8> frame = {3, 2};  // Marquee Left: seven LEDs lit
    for (int led = 0; led < 24; ++led) {
        const bool lit = led < 7;
        frame.insert(frame.end(), {u8(lit ? 0x20 : 0), u8(lit ? 0x10 : 0), u8(lit ? 0x30 : 0)});
    }
    // Each message is answered with as many bytes as it had: 74 for the frame plus 1 for the
    // marker.
    EXPECT_EQ(SendToStrip({frame, {0x55}}).size(), frame.size() + 1);

    r = Boardsim("show --json");
    ASSERT_EQ(r.status, 0) << r.out;
    const auto j = nlohmann::json::parse(r.out, nullptr, false);
    ASSERT_FALSE(j.is_discarded());
    nlohmann::json strip;
    for (const auto& d : j["devices"])
        if (d["name"] == "strip") strip = d["state"];
    ASSERT_TRUE(strip.is_object()) << r.out;
    EXPECT_EQ(strip["port"], "COM3, USB Serial Device (COM3)");
    EXPECT_EQ(strip["received"], "0 probes, 1 frames, 1 markers, 0 stray");
    // The newest entry is listed first, so the marker is #2 and the frame is #1.
    EXPECT_EQ(strip["recent 1"], "#2 marker 55; answered");
    EXPECT_EQ(strip["recent 2"], "#1 frame: mode 3, speed 2, LEDs 0-6 GRB 20 10 30, 7-23 GRB 00 00 00; answered");

    r = Boardsim("show");
    EXPECT_NE(r.out.find("strip #0"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("recent 2  #1 frame: mode 3, speed 2"), std::string::npos) << r.out;

    // The strip stays silent once, then answers again.
    ASSERT_EQ(Boardsim("fault add device --device " + std::to_string(sim::kStripKind) + " --code " +
                       std::to_string(sim::kStripSilent) + " --at 3 --count 1")
                  .status,
              0);
    // The first marker meets the one-shot silent fault, and its read times out empty; only the
    // second marker is echoed.
    EXPECT_EQ(SendToStrip({{0x55}, {0x55}}), std::vector<u8>{0x55});
}

}  // namespace
