/*
 * Tests the firmware update dialog and the helpers it rests on: how an image name becomes
 * Tolvane's argument list, where an image keeps its version word, which failure text an ended
 * flash gives, and how the form starts Tolvane and reads the outcome. The fixture makes a board
 * whose controller runs 1.2 and writes the 1.4 image into the program folder. MakeDialog
 * overwrites the one pointer that TearDown deletes, so tests that build several dialogs delete the
 * previous one first.
 */
#include "app/Frmfirmwareupdate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/Frmmain.h"
#include "app/tests/AppFixture.h"
#include "lighting/Kvrledcontrol.h"
#include "os/Utf8.h"
#include "ui/Text.h"

using namespace apptest;

namespace {

class FirmwareUpdateTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        MakeBoard("bracken-velo");  // controller firmware 1.2; the settings ask for 1.4
        WriteImage("bin/NV51_0104.bin", 1, 4);
    }
    void TearDown() override {
        // Deleting a null pointer does nothing, so tests that never make a dialog need no care
        // here.
        delete dialog;
        AppTest::TearDown();
    }
    TFirmwareUpdateForm* MakeDialog() {
        dialog = ui::NewForm<TFirmwareUpdateForm>(nullptr);
        return dialog;
    }

    TFirmwareUpdateForm* dialog = nullptr;
};

// An accepted name gives Tolvane's path in the program folder and /file= with the name as written.
// Every refusal gives an empty list: a missing file, an empty name, a climb out with .., an
// absolute path, backslashes, a newline, extra words, or a folder.
TEST_F(FirmwareUpdateTest, TheImageMustBeAPlainNameInTheProgramFolder) {
    WriteFile("bin/sub/image.bin", "image");
    WriteFile("outside.bin", "image");
    const std::string bin = PathOf("bin");
    const struct {
        const wchar_t* file;
        std::vector<std::string> args;
    } cases[] = {
        {L"NV51_0104.bin", {bin + "/Tolvane", "/file=NV51_0104.bin"}},
        {L"sub/image.bin", {bin + "/Tolvane", "/file=sub/image.bin"}},
        {L"missing.bin", {}},
        {L"", {}},
        {L"../outside.bin", {}},
        {L"sub/../NV51_0104.bin", {}},
        {L"/etc/passwd", {}},
        {L"sub\\image.bin", {}},
        {L"NV51_0104.bin\n", {}},
        {L"NV51_0104.bin --erase", {}},
        {L"sub", {}},  // a folder is no image
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(os::Utf8FromWide(c.file));
        EXPECT_EQ(FlasherArguments(c.file), c.args);
    }
}

TEST_F(FirmwareUpdateTest, TheDialogIsItsBackgroundPicture) {
    TFirmwareUpdateForm* form = MakeDialog();
    EXPECT_EQ(form->Width(), 420);
    EXPECT_EQ(form->Height(), 200);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_FALSE(form->Started);
    EXPECT_EQ(form->Image2->Width(), 386);
    // Each label's caption, measured in its own font, must fit the label's width and height, and
    // the label must end inside the form's 420 pixels.
    for (TSmoothLabel* label : {form->lblSpeed, form->AdvSmoothLabel1}) {
        SCOPED_TRACE(os::Utf8FromWide(label->Caption()));
        const TPoint needs = MeasureText(*label->Font(), label->Caption(), 0);
        EXPECT_LE(needs.X, label->Width()) << "the text is cut";
        EXPECT_LE(label->Left() + label->Width(), form->Width());
        EXPECT_LE(needs.Y, label->Height());
    }
}

// The two bytes at 0x10 and 0x11 read high byte first, so 01 then 04 give 0x0104. A read needs
// 0x12 bytes, so one byte fewer fails, and a failed read leaves the output untouched at 7.
TEST(FirmwareImage, TheVersionWordSitsAtOffset0x10) {
    std::vector<u8> image(0x12, 0xAA);
    image[0x10] = 0x01;
    image[0x11] = 0x04;
    u16 version = 0;
    EXPECT_TRUE(ImageVersionWord(image, &version));
    EXPECT_EQ(version, 0x0104);
    image.pop_back();
    version = 7;
    EXPECT_FALSE(ImageVersionWord(image, &version)) << "too short to hold one";
    EXPECT_FALSE(ImageVersionWord({}, &version));
    EXPECT_EQ(version, 7);
}

// Worked cases against 0x0104: 0x0105 passes, since a higher version is enough. A high byte of
// 0xFF means no firmware whatever the low byte. A signal is reported before the exit code, so 137
// with signal 9 reads as signal 9. Exit code 1 fails even with 1.4 running.
TEST(FirmwareImage, AnUpdateSucceedsOnlyWhenTheControllerThenMeetsTheCheck) {
    const struct {
        u32 exitCode, signal;
        bool answered;
        u16 version;
        const char* failure;
    } cases[] = {
        {0, 0, true, 0x0104, ""},
        {0, 0, true, 0x0105, ""},
        {0, 0, true, 0x0102, "the controller reports 1.2, below the 1.4 required"},
        {0, 0, true, 0x0001, "the controller reports 0.1, below the 1.4 required"},
        {0, 0, false, 0, "the controller does not answer"},
        {0, 0, true, 0xFFFF, "the controller reports 255.255: no firmware"},
        {0, 0, true, 0xFF04, "the controller reports 255.4: no firmware"},
        {1, 0, true, 0x0104, "Tolvane failed with exit code 1"},
        {137, 0, false, 0, "Tolvane failed with exit code 137"},
        {137, 9, false, 0, "Tolvane ended by signal 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failure);
        EXPECT_EQ(UpdateFailure(c.exitCode, c.signal, c.answered, c.version, 0x0104), c.failure);
    }
}

// Tolvane runs in the program folder. While it works the warning blinks:
// the stand-in lasts until the test has seen the warning hidden. Then the
// controller is read afresh, and the update succeeded only when Tolvane
// ended with 0 and the controller runs the version required.
TEST_F(FirmwareUpdateTest, TheOutcomeIsHowTolvaneEndedAndWhatTheControllerThenRuns) {
    // 0x4800 bytes all 0xFF, an image of blank flash; flashing it leaves the controller silent.
    std::vector<u8> blank(0x4800, 0xFF);
    WriteFile("bin/blank.bin", std::string(blank.begin(), blank.end()));
    const struct {
        const char* what;
        std::string action;
        int exitCode;
        const char* failure;  // null: done
    } cases[] = {
        {"flashed", FlashTheImage(), 0, nullptr},
        {"flashed, then failed", FlashTheImage(), 1, "Tolvane failed with exit code 1"},
        {"killed", FlashTheImage() + "\nkill -9 $$", 0, "Tolvane ended by signal 9"},
        {"nothing flashed", ":", 0, "the controller reports 1.2, below the 1.4 required"},
        {"left blank", "IMAGE=blank.bin\n" + FlashTheImage(), 0, "the controller does not answer"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MakeBoard("bracken-velo");
        // Each flasher script first waits for bin/go, so the test decides when Tolvane ends.
        // Removing a go left by the previous case keeps the script from ending at once.
        WriteFlasher(kWaitForGo + "\n" + c.action, c.exitCode);
        std::filesystem::remove(PathOf("bin/go"));
        boxes->Boxes.clear();
        capture->Clear();
        delete dialog;
        TFirmwareUpdateForm* form = MakeDialog();
        ASSERT_TRUE(form->StartFlasher(L"NV51_0104.bin")) << Log();
        EXPECT_TRUE(form->Timer1->Enabled());
        std::vector<bool> warning;  // what the test saw while Tolvane ran
        // Runs on the UI thread while Timer1Timer waits for Tolvane: it notes whether the warning
        // shows, then writes go to let the script finish. A single false entry means it ran once,
        // in the first wait.
        PostCall(Application->Handle(), [&] {
            warning.push_back(form->AdvSmoothLabel1->Visible());
            WriteFile("bin/go", "");
        });
        form->Timer1Timer(form->Timer1);
        EXPECT_FALSE(form->Timer1->Enabled());
        EXPECT_EQ(warning, std::vector<bool>{false}) << "hidden in the first wait";
        EXPECT_TRUE(form->AdvSmoothLabel1->Visible()) << "shown again at the end";
        // The script records its working folder and arguments, showing that Tolvane ran in the
        // program folder with the relative image name.
        EXPECT_EQ(ReadFile("bin/ran.txt"), std::filesystem::canonical(PathOf("bin")).string() +
                                               "\n[/file=NV51_0104.bin]\n");
        ASSERT_TRUE(LedControl);
        if (!c.failure) {
            EXPECT_TRUE(boxes->Boxes.empty());
            EXPECT_NE(Log().find("Firmware update ... [done]"), std::string::npos) << Log();
            EXPECT_TRUE(LedControl->IsSupported());
            EXPECT_EQ(LedControl->GetVersion(), 0x0104) << "read afresh";
            continue;
        }
        ASSERT_EQ(boxes->Boxes.size(), 1u) << Log();
        EXPECT_EQ(boxes->Boxes[0].Caption, "Firmware update");
        EXPECT_EQ(boxes->Boxes[0].Text, "The firmware of the RGB LED controller could not be updated.");
        EXPECT_NE(Log().find(std::string("Firmware update ... [") + c.failure + "]"), std::string::npos) << Log();
    }
}

TEST_F(FirmwareUpdateTest, WhatCannotStartIsLoggedAndArmsNothing) {
    const struct {
        const char* what;
        const wchar_t* file;
        bool flasher;
        const char* logged;
    } cases[] = {
        {"no Tolvane", L"NV51_0104.bin", false, "cannot start"},
        {"a refused name", L"../NV51_0104.bin", true, "no usable image"},
        {"no image", L"NV51_0102.bin", true, "no usable image"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(PathOf("bin/Tolvane"));
        if (c.flasher) WriteFlasher(":");
        capture->Clear();
        delete dialog;
        TFirmwareUpdateForm* form = MakeDialog();
        EXPECT_FALSE(form->StartFlasher(c.file));
        EXPECT_FALSE(form->Timer1->Enabled());
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        EXPECT_FALSE(std::filesystem::exists(PathOf("bin/ran.txt")));
    }
}

}  // namespace
