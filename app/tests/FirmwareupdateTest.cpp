#include "app/Frmfirmwareupdate.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/Frmmain.h"
#include "app/tests/AppFixture.h"
#include "os/Utf8.h"
#include "ui/Text.h"

using namespace apptest;

namespace {

class FirmwareUpdateTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        MakeBoard("bracken-velo");
        WriteFile("bin/NV51_0104.bin", "image");
    }
    void TearDown() override {
        delete dialog;
        AppTest::TearDown();
    }
    // A Tolvane of the test: it notes its arguments and working folder,
    // then ends with `exitCode`.
    void WriteFlasher(int exitCode) {
        WriteFile("bin/Tolvane", "#!/bin/sh\n{ pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > ran.txt\nexit " +
                                     std::to_string(exitCode) + "\n");
        ::chmod(PathOf("bin/Tolvane").c_str(), 0700);
    }
    TFirmwareUpdateForm* MakeDialog() {
        dialog = ui::NewForm<TFirmwareUpdateForm>(nullptr);
        return dialog;
    }

    TFirmwareUpdateForm* dialog = nullptr;
};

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
    for (TSmoothLabel* label : {form->lblSpeed, form->AdvSmoothLabel1}) {
        SCOPED_TRACE(os::Utf8FromWide(label->Caption()));
        const TPoint needs = MeasureText(*label->Font(), label->Caption(), 0);
        EXPECT_LE(needs.X, label->Width()) << "the text is cut";
        EXPECT_LE(label->Left() + label->Width(), form->Width());
        EXPECT_LE(needs.Y, label->Height());
    }
}

TEST_F(FirmwareUpdateTest, TolvaneRunsInTheProgramFolderAndItsOutcomeIsRead) {
    for (int exitCode : {0, 1}) {
        SCOPED_TRACE(exitCode);
        WriteFlasher(exitCode);
        boxes->Boxes.clear();
        capture->Clear();
        delete dialog;
        TFirmwareUpdateForm* form = MakeDialog();
        ASSERT_TRUE(form->StartFlasher(L"NV51_0104.bin")) << Log();
        EXPECT_TRUE(form->Timer1->Enabled());
        form->Timer1Timer(form->Timer1);
        EXPECT_FALSE(form->Timer1->Enabled());
        EXPECT_EQ(form->FlasherExitCode, static_cast<u32>(exitCode));
        EXPECT_TRUE(form->AdvSmoothLabel1->Visible());
        EXPECT_EQ(ReadFile("bin/ran.txt"), std::filesystem::canonical(PathOf("bin")).string() +
                                               "\n[/file=NV51_0104.bin]\n");
        if (exitCode == 0) {
            EXPECT_TRUE(boxes->Boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes->Boxes.size(), 1u);
        EXPECT_EQ(boxes->Boxes[0].Caption, "Firmware update");
        EXPECT_NE(Log().find("Tolvane failed with exit code 1"), std::string::npos) << Log();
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
        if (c.flasher) WriteFlasher(0);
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
