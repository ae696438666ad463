#include "app/Frmmain.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "app/Frmfirmwareupdate.h"
#include "app/Frmmessagebox.h"
#include "app/Frmnorvikledpanel.h"
#include "app/Frmtitlepanel.h"
#include "app/Frmzentledpanel.h"
#include "app/Gdihelper.h"
#include "app/Usermsg.h"
#include "app/tests/AppFixture.h"
#include "ui/Dialogs.h"
#include "ui/NullHost.h"
#include "driver/Readwrite.h"
#include "lighting/Kvrledcontrol.h"
#include "lighting/Zentledcontrol.h"
#include "sim/LedController.h"
#include "os/Objects.h"
#include "lighting/Nv51.h"
#include "smbus/Smbus.h"
#include "platform/Acpibase.h"
#include "platform/Mbplatform.h"
#include "platform/Smbiosbase.h"
#include "os/MessageBox.h"
#include "os/Utf8.h"

using namespace apptest;

namespace {

// ---- decisions on plain values ----

// An update is due when the settings ask for a version and the controller
// answers one below it or an erased version word (major 0xFF), or when a
// flash was left incomplete, whatever the controller answers. A controller
// that does not answer is left alone without that record: a bus that fails
// looks the same as an empty flash.
TEST(FirmwareOffer, AnOlderOrErasedVersionOrAFlashLeftIncompleteGetsIt) {
    const struct {
        bool answered;
        u16 version;
        bool incomplete;
        u16 check;
        const wchar_t* file;
        bool due;
    } cases[] = {
        {true, 0x0102, false, 0x0104, L"NV51_0104.bin", true},
        {true, 0x0103, false, 0x0104, L"NV51_0104.bin", true},   // one below
        {true, 0x0104, false, 0x0104, L"NV51_0104.bin", false},  // equal
        {true, 0x0105, false, 0x0104, L"NV51_0104.bin", false},
        {true, 0x0102, false, 0xFFFF, L"NV51_0104.bin", false},  // no requirement
        {true, 0x0102, false, 0x0104, L"", false},               // no image
        {true, 0xFFFF, false, 0x0104, L"NV51_0104.bin", true},   // 255.255: the version word erased
        {true, 0xFF00, false, 0x0104, L"NV51_0104.bin", true},
        {true, 0xFE00, false, 0x0104, L"NV51_0104.bin", false},
        {true, 0xFFFF, false, 0xFFFF, L"NV51_0104.bin", false},
        {true, 0x0104, true, 0x0104, L"NV51_0104.bin", true},    // half written, answering 1.4
        {true, 0x0105, true, 0x0104, L"NV51_0104.bin", true},
        {true, 0x7FFF, true, 0x0104, L"NV51_0104.bin", true},
        {false, 0x0000, true, 0x0104, L"NV51_0104.bin", true},   // erased, or cut short
        {false, 0x0000, false, 0x0104, L"NV51_0104.bin", false}, // silent: maybe the bus
        {false, 0x0000, true, 0xFFFF, L"NV51_0104.bin", false},
        {false, 0x0000, true, 0x0104, L"", false},
        {true, 0x0001, false, 0x8000, L"x.bin", true},           // unsigned comparison
        {true, 0xFFFE, false, 0xFFFF, L"x.bin", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.version << " " << c.check << " answered " << c.answered
                                        << " incomplete " << c.incomplete);
        _FIRMWARE_CHK check;
        check.Check = c.check;
        check.File = c.file;
        EXPECT_EQ(FirmwareUpdateDue(c.answered, c.version, c.incomplete, check), c.due);
    }
}

TEST(AudioDriverNotice, VersionsCompareByTheirNumbers) {
    const struct {
        const wchar_t* version;
        bool older;
    } cases[] = {
        {L"6.0.1.8004", false}, {L"6.0.1.7541", true}, {L"10.0.0.1", false}, {L"6.0.1.8005", false},
        {L"6.0.2", false},      {L"6.0.1", true},      {L"6.0.1.8004.1", false}, {L"", true},
        {L"5.99.9.9999", true}, {L"6.0.1.08004", false}, {L"driver", true}, {L"99999999999999999999", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "\"" << std::string(c.version, c.version + std::wcslen(c.version)) << "\"");
        EXPECT_EQ(AudioDriverOlder(c.version, kAudioDriverMinimum), c.older);
    }
}

TEST(AudioDriverNotice, TextNamesTheDriverAndItsVersion) {
    EXPECT_EQ(AudioDriverNoticeText(L"Realtek High Definition Audio Driver", L"6.0.1.7541"),
              L"An older version has been detected\n'Realtek High Definition Audio Driver 6.0.1.7541'");
    EXPECT_EQ(AudioDriverNoticeText(L"Realtek High Definition Audio Driver", L""),
              L"An older version has been detected\n'Realtek High Definition Audio Driver'");
}

// ---- the window on a simulated board ----

class MainFormTest : public AppTest {
protected:
    // The program folder holds the image that the default settings name, as
    // a build stages it: without it every start on the maker's board would
    // say in a box that it is missing.
    void SetUp() override {
        AppTest::SetUp();
        WriteImage("bin/NV51_0104.bin", 1, 4);
    }
    // Creates the main window as the program does and shows it (its first
    // show runs), then lets the loop run what that posted.
    TMainForm* Start() {
        Application->CreateForm(MainForm);
        MainForm->Show();
        Application->ProcessMessages();
        return MainForm;
    }
    bool Closed() const { return Application->Terminated(); }
    std::vector<std::string> Captions() const {
        std::vector<std::string> out;
        for (const auto& box : boxes->Boxes) out.push_back(box.Caption);
        return out;
    }
    std::string ReleaseLines() const {
        std::string lines, log = Log();
        for (size_t at = log.find("Release ... ["); at != std::string::npos; at = log.find("Release ... [", at + 1))
            lines += log.substr(at + 13, log.find(']', at) - at - 13) + ";";
        return lines;
    }
    // The chipset dword as the machine's models answer it (on the AMD boards
    // a register of the SMBus host's block).
    u32 ChipsetDword() const {
        u32 value = 0;
        machine->ClearFaults();
        EXPECT_TRUE(machine->MemRead(kAmdFixupAddress, &value, sizeof value, 4));
        return value;
    }
    // Forgets everything of the run before, for a fresh start in one test.
    void Restart() {
        session.reset();
        TConfig::ResetForTesting();
        TThemeConf::ResetForTesting();
        TModelConf::ResetForTesting();
        TMBPlatform::ResetForTesting();
        TSmbiosBase::Release();
        TZentLEDControl::Release();
        TSMBus::Release();
        for (const char* folder : {"Conf", "Themes", "Model"}) {
            std::filesystem::remove_all(PathOf(folder));
            std::filesystem::copy(DefaultFolder(folder), PathOf(folder), std::filesystem::copy_options::recursive);
        }
        session = std::make_unique<ui::testing::OffscreenSession>();
        boxes.reset();  // before the next recorder takes the box sink
        boxes = std::make_unique<ui::testing::MessageBoxRecorder>();
        capture->Clear();
    }
};

// A board the model list knows and the BIOS information record does not
// make the maker's: another maker's board, listed under its SMBIOS name.
const char* kOtherMakersBoard = "quillon-b5";

// The default board's controller already runs the version the settings ask
// for, so first show offers no update (that has its own tests below).
const Edits kControllerUpToDate = {{"firmware 1.2", "firmware 1.4"}};

TEST_F(MainFormTest, StartUpGate) {
    const struct {
        const char* what;
        const char* profile;
        std::function<void()> prepare;
        const char* caption;  // null: the window opens
        bool themeRead;
        Edits board = {};
    } cases[] = {
        {"model not listed", "bracken-velo",
         [this] { WriteFile("Model/ModelConf.xml", "<Model><Item Name=\"Other\" Folder=\"BrackenVelo\"/></Model>"); },
         "Error 0xFFFC", false},
        {"no model list", "bracken-velo", [this] { std::filesystem::remove(PathOf("Model/ModelConf.xml")); },
         "Error 0xFFFC", false},
        {"no theme file", "bracken-velo",
         [this] {
             std::filesystem::remove(PathOf("Themes/Slate/Theme_v1.xml"));
             std::filesystem::remove(PathOf("Themes/Slate/Theme.xml"));
         },
         "Error 0xFFFC", true},
        {"no settings file", "bracken-velo", [this] { std::filesystem::remove(PathOf("Conf/Velarin.xml")); },
         "Error 0xFFFC", true},
        {"another maker's board", kOtherMakersBoard,
         [this] {
             EditFile("Model/ModelConf.xml", {{"<Model>", "<Model><Item Name=\"Quillon B5\" Folder=\"BrackenVelo\"/>"}});
         },
         "Error 0xFFFE", true},
        {"the maker's board", "bracken-velo", [] {}, nullptr, true, kControllerUpToDate},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        MakeBoard(c.profile, c.board);
        c.prepare();
        TMainForm* form = Start();
        if (!c.caption) {
            EXPECT_TRUE(boxes->Boxes.empty());
            EXPECT_FALSE(Closed());
            EXPECT_TRUE(form->Visible());
            EXPECT_TRUE(ui::testing::HostOf(*form).Visible());
            EXPECT_EQ(machine->BoardCheckCount(), 1u);
            continue;
        }
        ASSERT_EQ(boxes->Boxes.size(), 1u) << Log();
        EXPECT_EQ(boxes->Boxes[0].Text, "This utility is not for this platform!");
        EXPECT_EQ(boxes->Boxes[0].Caption, c.caption);
        EXPECT_EQ(boxes->Boxes[0].Type, MB_SYSTEMMODAL | MB_ICONERROR);
        EXPECT_TRUE(Closed());
        EXPECT_FALSE(form->Host() && form->Host()->Visible()) << "never shown";
        EXPECT_EQ(machine->BoardCheckCount(), 0u) << "no board-check request";
        EXPECT_EQ(Log().find("Theme Version") != std::string::npos, c.themeRead) << Log() << "END";
        EXPECT_EQ(ReleaseLines(), "") << "nothing but the ACPI and driver objects to release";
        EXPECT_EQ(TitlePanel, nullptr);
    }
}

// Without its title-bar pictures or its close button the borderless window
// could be neither moved nor closed: such a theme is refused like one that
// did not load. Pictures the window can do without do not stop it.
TEST_F(MainFormTest, AThemeWithoutThePicturesToMoveAndCloseTheWindowIsRefused) {
    const std::vector<std::string> themeFiles = {"Themes/Slate/Theme.xml", "Themes/Slate/Theme_v1.xml"};
    auto name = [this, themeFiles](const std::string& file, const std::string& as) {
        for (const std::string& theme : themeFiles) EditFile(theme, {{"\"" + file + "\"", "\"" + as + "\""}});
    };
    const struct {
        const char* what;
        std::function<void()> prepare;
        const char* missing;  // null: the window opens
    } cases[] = {
        {"both title-bar pictures named empty",
         [&] {
             name("title_left.png", "");
             name("title_right.png", "");
         },
         "TitleBar 0 Normal"},
        {"the right-hand title bar named empty", [&] { name("title_right.png", ""); }, "TitleBar 1 Normal"},
        {"the left-hand title bar's file missing",
         [this] { std::filesystem::remove(PathOf("Themes/Slate/title_left.png")); }, "TitleBar 0 Normal"},
        {"the close button named empty", [&] { name("button_close.png", ""); }, "SystemButton 1 Normal"},
        {"the close button's file no picture",
         [this] { WriteFile("Themes/Slate/button_close.png", "not a picture"); }, "SystemButton 1 Normal"},
        {"the close button's hover and the minimise button named empty",
         [&] {
             name("button_close_hot.png", "");
             name("button_minimize.png", "");
         },
         nullptr},
        {"the tabs and the panels' background named empty",
         [&] {
             name("tab_lighting.png", "");
             name("main_panel.png", "");
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        MakeBoard("bracken-velo", kControllerUpToDate);
        c.prepare();
        TMainForm* form = Start();
        if (!c.missing) {
            EXPECT_TRUE(boxes->Boxes.empty());
            EXPECT_TRUE(ui::testing::HostOf(*form).Visible());
            continue;
        }
        EXPECT_EQ(Captions(), std::vector<std::string>{"Error 0xFFFC"});
        EXPECT_TRUE(Closed());
        EXPECT_FALSE(form->Host() && form->Host()->Visible()) << "never shown";
        EXPECT_NE(Log().find(std::string("no picture for ") + c.missing), std::string::npos) << Log();
    }
}

// Boxes wear the theme once the catalogues are in: the title-bar pictures
// as their heading (with the window's see-through corners), the main
// colour for the text, a face as dark as the panels; before that, and when
// a catalogue failed, the plain look.
TEST_F(MainFormTest, BoxesTakeTheThemesLookOnceTheCataloguesAreIn) {
    MakeBoard("bracken-velo");
    std::filesystem::remove(PathOf("Conf/Velarin.xml"));
    Start();
    ASSERT_EQ(Captions(), std::vector<std::string>{"Error 0xFFFC"});
    EXPECT_TRUE(ui::MessageBoxLook().HeadingLeft.Empty()) << "a failed start keeps the plain look";

    Restart();
    MakeBoard("bracken-velo", kControllerUpToDate);
    Start();
    ASSERT_TRUE(boxes->Boxes.empty());
    auto* box = new TMessageForm(L"The firmware could not be updated.", L"Firmware update", MB_ICONERROR,
                                 ui::MessageBoxLook());
    box->Show();
    const TPixmap& frame = box->Frame();
    const TArgbPicture* left = TThemeConf::Instance()->GetPicture(L"TitleBar", 0, L"Normal");
    ASSERT_TRUE(left && !left->Empty());
    for (const TPoint p : {TPoint{20, 30}, TPoint{60, 32}, TPoint{140, 10}})
        EXPECT_EQ(frame.Pixel(p.X, p.Y), left->Pixel(p.X, p.Y)) << p.X << "," << p.Y;
    EXPECT_TRUE(ui::testing::HostOf(*box).SeeThrough(0, 0)) << "the rounded corner";
    EXPECT_FALSE(ui::testing::HostOf(*box).SeeThrough(box->Width() / 2, box->Height() / 2));
    const u32 face = frame.Pixel(box->Width() / 2, box->Height() - 3);
    EXPECT_LT(std::max({(face >> 16) & 0xFF, (face >> 8) & 0xFF, face & 0xFF}), 0x40u) << std::hex << face;
    EXPECT_EQ(ui::MessageBoxLook().Text, static_cast<TColor>(TThemeConf::Instance()->GetMainColor()));
    delete box;
}

TEST_F(MainFormTest, TheWindowIsTheTitleBarOverTheLightingPanelCentredAndSeeThroughAroundThem) {
    MakeBoard("bracken-velo");
    TMainForm* form = Start();
    ASSERT_TRUE(TitlePanel && NorvikLedPanel);
    EXPECT_EQ(form->Width(), TitlePanel->Width());
    EXPECT_EQ(form->Height(), TitlePanel->Height() + NorvikLedPanel->Height());
    EXPECT_EQ(NorvikLedPanel->Top(), TitlePanel->Height());
    EXPECT_EQ(form->Width(), 945);
    EXPECT_EQ(form->Height(), 64 + 617);
    const TNullWindow& host = ui::testing::HostOf(*form);
    EXPECT_EQ(host.Left, (1280 - 945) / 2);
    EXPECT_EQ(host.Top, (800 - 681) / 2);
    EXPECT_TRUE(host.Shaped());
    EXPECT_TRUE(host.SeeThrough(0, 0)) << "the rounded top-left corner";
    EXPECT_TRUE(host.SeeThrough(form->Width() - 1, form->Height() - 1)) << "the rounded bottom-right corner";
    EXPECT_FALSE(host.SeeThrough(form->Width() / 2, form->Height() / 2));
    EXPECT_EQ(Gdiplus::RunningSessions(), 1);
    EXPECT_NE(Log().find("ZENTRAFIX ... [Not Support]"), std::string::npos);
    // Without the strip its tab is unsupported: pressing it drags the window.
    ui::testing::ClickControl(*TitlePanel->TabButtons[1], 50, 30);
    EXPECT_EQ(host.DragRequests, 1);
    EXPECT_EQ(NorvikLedPanel->Left(), 0);
}

TEST_F(MainFormTest, ChipsetFixUpOnAmdOnly) {
    const Edits intelWithTheBlock = {{"[memory]\n", "[memory]\nram 0xFED80000 0x00001000\ndword 0xFED80300 0x00000B20\n"}};
    const struct {
        const char* what;
        const char* profile;
        Edits edits;
        bool readFails;
        u32 after;
    } cases[] = {
        {"AMD", "bracken-arca", {}, false, 0x00010B30},
        {"Intel", "bracken-velo", intelWithTheBlock, false, 0x00000B20},
        {"AMD, the read fails: nothing written", "bracken-arca", {}, true, 0x00000B30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        MakeBoard(c.profile, c.edits);
        if (c.readFails) {
            sim::Fault fault;
            fault.op = sim::Op::MemRead;
            fault.first = kAmdFixupAddress;
            fault.last = kAmdFixupAddress + 3;
            ASSERT_TRUE(machine->AddFault(fault));
        }
        Start();
        EXPECT_FALSE(Closed());
        EXPECT_EQ(ChipsetDword(), c.after);
    }
}

TEST_F(MainFormTest, AnOldAudioDriverGetsTheNoticeForThreeSeconds) {
    MakeBoard("bracken-arca");  // its audio driver is 6.0.1.7541
    TMainForm* form = Start();
    ASSERT_TRUE(MessageBoxPanel);
    EXPECT_TRUE(MessageBoxPanel->Visible());
    EXPECT_EQ(MessageBoxPanel->lblMessage->Caption(),
              L"An older version has been detected\n'Realtek High Definition Audio Driver 6.0.1.7541'");
    EXPECT_EQ(MessageBoxPanel->Left(), (945 - 614) / 2);
    EXPECT_EQ(MessageBoxPanel->Top(), (681 - 171) / 2);
    EXPECT_NE(Log().find("Realtek Package Version ... [6.0.1.7541]"), std::string::npos);
    session->Advance(2999);
    EXPECT_TRUE(MessageBoxPanel->Visible());
    session->Advance(1);
    EXPECT_FALSE(MessageBoxPanel->Visible());
    EXPECT_FALSE(form->Timer1->Enabled());
}

TEST_F(MainFormTest, AudioDriverNoticeCases) {
    const struct {
        const char* what;
        const char* profile;
        Edits profileEdits;
        bool checkOff;
        const wchar_t* message;  // null: no notice
        bool probed;
    } cases[] = {
        {"current driver", "bracken-velo", {}, false, nullptr, true},
        {"a newer driver with a bigger number", "bracken-velo",
         {{"audio-driver-version 6.0.1.8004", "audio-driver-version 10.0.0.1"}}, false, nullptr, true},
        {"no driver", "bracken-velo",
         {{"audio-driver-version 6.0.1.8004\naudio-driver-name Realtek High Definition Audio Driver\n", ""}}, false,
         L"An older version has been detected\n'Realtek High Definition Audio Driver'", true},
        {"the model switches the check off", "bracken-arca", {}, true, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        MakeBoard(c.profile, c.profileEdits);
        if (c.checkOff)
            EditFile("Model/BrackenArca/Model.xml", {{"\"AudioDriverCheck\" Value=\"1\"", "\"AudioDriverCheck\" Value=\"0\""}});
        Start();
        ASSERT_FALSE(Closed());
        EXPECT_EQ(Log().find("Realtek Package Version") != std::string::npos, c.probed);
        if (!c.message) {
            EXPECT_EQ(MessageBoxPanel, nullptr);
            continue;
        }
        ASSERT_TRUE(MessageBoxPanel);
        EXPECT_EQ(MessageBoxPanel->lblMessage->Caption(), c.message);
    }
}

TEST_F(MainFormTest, ClosingReleasesInOrderOnceAndEndsTheProgram) {
    MakeBoard("bracken-velo");
    TMainForm* form = Start();
    capture->Clear();
    // The title bar's close button: the panel goes after its click returned.
    ui::testing::ClickControl(*TitlePanel->SystemButtons[1], 5, 5);
    EXPECT_TRUE(Closed());
    EXPECT_EQ(ReleaseLines(), "TitlePanel;NorvikLedPanel;LedControl;GDI+;");
    EXPECT_EQ(TitlePanel, nullptr);
    EXPECT_EQ(NorvikLedPanel, nullptr);
    EXPECT_EQ(LedControl, nullptr);
    EXPECT_EQ(Gdiplus::RunningSessions(), 0);
    EXPECT_FALSE(form->Visible());

    capture->Clear();
    form->ReleaseAll();
    EXPECT_EQ(ReleaseLines(), "") << "a second run releases nothing";
}

TEST_F(MainFormTest, UninstallAndCloseMessagesCloseTheWindowOnce) {
    MakeBoard("bracken-velo");
    Start();
    capture->Clear();
    PostMessage(Application->Handle(), UM_SECOND_INSTANCE, 0, 0);
    Application->ProcessMessages();
    EXPECT_FALSE(Closed()) << "a second start changes nothing";
    PostMessage(Application->Handle(), UM_UNINSTALL, 0, 0);
    PostMessage(Application->Handle(), UM_APP_CLOSE, 0, 0);
    Application->ProcessMessages();
    EXPECT_TRUE(Closed());
    EXPECT_EQ(ReleaseLines(), "TitlePanel;NorvikLedPanel;LedControl;GDI+;");
}

TEST_F(MainFormTest, WithTheStripBothTabsWorkAndItsPanelLiesBehind) {
    MakeBoard("zentrafix-velo");
    TMainForm* form = Start();
    ASSERT_TRUE(ZentLedPanel);
    EXPECT_NE(Log().find("ZENTRAFIX ... [Support]"), std::string::npos);
    EXPECT_EQ(ZentLedPanel->Top(), NorvikLedPanel->Top());
    EXPECT_EQ(ZentLedPanel->Left(), 0);
    EXPECT_EQ(form->Controls(0), ZentLedPanel) << "behind everything";
    ui::testing::ClickControl(*TitlePanel->TabButtons[1], 50, 30);
    EXPECT_EQ(ZentLedPanel->Left(), 0);
    EXPECT_EQ(NorvikLedPanel->Left(), -NorvikLedPanel->Width());
    EXPECT_EQ(TitlePanel->SelectedTab, 1);
    ui::testing::ClickControl(*TitlePanel->TabButtons[0], 50, 30);
    EXPECT_EQ(NorvikLedPanel->Left(), 0);
    EXPECT_EQ(ZentLedPanel->Left(), -ZentLedPanel->Width());
    EXPECT_EQ(ui::testing::HostOf(*form).DragRequests, 0);

    capture->Clear();
    form->Close();
    Application->ProcessMessages();
    EXPECT_EQ(ReleaseLines(), "TitlePanel;NorvikLedPanel;LedControl;ZentLedPanel;GDI+;");
}

// The maker's board (controller firmware 1.2) with the default settings,
// which ask for 1.4, the 1.4 image in the program folder and a Tolvane of
// the test there. The loop runs on real time here, as the dialog's timer and
// wait do.
class FirmwareOfferTest : public MainFormTest {
protected:
    void SetUp() override {
        MainFormTest::SetUp();
        MakeBoard("bracken-velo");
        Application->SetClockForTesting(nullptr);
    }
    void Restart() {
        MainFormTest::Restart();
        Application->SetClockForTesting(nullptr);
    }
    size_t Count(const std::string& text) const {
        size_t n = 0;
        const std::string log = Log();
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    }
    void RequireFirmware(const std::string& check, const std::string& file) {
        EditFile("Conf/Velarin.xml",
                 {{"check=\"0x0104\" file=\"NV51_0104.bin\"", "check=\"" + check + "\" file=\"" + file + "\""}});
    }
    // The lighting panel drives the controller that first show read last.
    void ExpectLightingOn(u16 version) {
        ASSERT_TRUE(LedControl);
        EXPECT_TRUE(LedControl->IsSupported());
        EXPECT_EQ(LedControl->GetVersion(), version);
        ASSERT_TRUE(NorvikLedPanel);
        EXPECT_EQ(NorvikLedPanel->Control, LedControl);
        EXPECT_NE(LedControl->GetChannelProperty(0), &LedControl->Default) << "the channels were read";
    }
};

TEST_F(FirmwareOfferTest, AnOlderControllerIsUpdatedBeforeThePanelsAndReadAfresh) {
    WriteFlasher(FlashTheImage());
    TMainForm* form = Start();
    ASSERT_TRUE(FlasherRan());
    EXPECT_NE(ReadFile("bin/ran.txt").find("\n[/file=NV51_0104.bin]\n"), std::string::npos);
    const std::string log = Log();
    EXPECT_LT(log.find("Firmware update ... ["), log.find("ZENTRAFIX")) << "the update comes before the panels";
    EXPECT_EQ(Count("NV51 Version: 1.2"), 2u) << "first show and the dialog's show";
    EXPECT_EQ(Count("NV51 Version: 1.4"), 1u) << "after Tolvane";
    EXPECT_NE(log.find("Firmware update ... [done]"), std::string::npos) << log;
    EXPECT_TRUE(boxes->Boxes.empty());
    EXPECT_EQ(FirmwareUpdateForm, nullptr);
    ASSERT_TRUE(TitlePanel);
    ExpectLightingOn(0x0104);
    EXPECT_TRUE(ui::testing::HostOf(*form).Visible());
}

// A Tolvane that fails, or that cannot start at all, is shown in the
// failed-update box, and the start goes on to the window. The box stands
// alone on the screen: the update's dialog is gone, the window not yet up.
TEST_F(FirmwareOfferTest, ATolvaneFailureIsShownAndTheStartGoesOn) {
    const struct {
        const char* what;
        bool flasher;
        const char* logged;
    } cases[] = {
        {"Tolvane fails", true, "Tolvane failed with exit code 1"},
        {"Tolvane cannot start", false, "Tolvane cannot start"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        MakeBoard("bracken-velo");
        std::filesystem::remove(PathOf("bin/ran.txt"));
        std::filesystem::remove(PathOf("bin/Tolvane"));
        if (c.flasher) WriteFlasher(FlashTheImage(), 1);
        std::vector<std::string> besideTheBox;  // the windows on the screen with it
        os::SetMessageBoxSink([&](const std::string& text, const std::string& caption, u32 type) {
            boxes->Boxes.push_back({text, caption, type});
            for (TForm* shown : Application->Forms())
                if (shown->Host() && shown->Host()->Visible())
                    besideTheBox.push_back(dynamic_cast<TFirmwareUpdateForm*>(shown) ? "the update's dialog"
                                           : dynamic_cast<TMainForm*>(shown)         ? "the window"
                                                                                     : "another window");
            return os::IDOK;
        });
        TMainForm* form = Start();
        EXPECT_EQ(FlasherRan(), c.flasher);
        EXPECT_EQ(besideTheBox, std::vector<std::string>{});
        ASSERT_EQ(Captions(), std::vector<std::string>{"Firmware update"});
        EXPECT_EQ(boxes->Boxes[0].Text, "The firmware of the RGB LED controller could not be updated.");
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        ASSERT_TRUE(TitlePanel);
        EXPECT_TRUE(ui::testing::HostOf(*form).Visible());
    }
}

// An image that cannot be used is not flashed, and the user is told why in
// a box: an image older than the settings require cannot meet them (and may
// take the controller back), one without a version cannot be judged, and a
// name that is not a file in the program folder gives nothing to flash.
TEST_F(FirmwareOfferTest, AnImageThatCannotBeUsedIsNotFlashedAndTheUserIsTold) {
    const std::string bin = PathOf("bin");
    const struct {
        const char* what;
        std::string file;
        std::function<void()> write;
        std::string text;
    } cases[] = {
        {"the 1.2 image under another name", "NV51_new.bin", [this] { WriteImage("bin/NV51_new.bin", 1, 2); },
         "The firmware image NV51_new.bin holds version 1.2, older than the 1.4 required."},
        {"an image of version 0.1", "NV51_0104.bin", [this] { WriteImage("bin/NV51_0104.bin", 0, 1); },
         "The firmware image NV51_0104.bin holds version 0.1, older than the 1.4 required."},
        {"a file too short to hold a version", "short.bin", [this] { WriteFile("bin/short.bin", "image"); },
         "The firmware image short.bin holds no version."},
        {"an image whose version word is erased", "erased.bin", [this] { WriteImage("bin/erased.bin", 0xFF, 0xFF); },
         "The firmware image erased.bin holds no version (its version word reads 255.255)."},
        {"an image larger than the flash", "large.bin",
         [this] { WriteFile("bin/large.bin", std::string(nv51::FlashBytes + 1, '\x01')); },
         "The firmware image large.bin has 18433 bytes, more than the controller's flash holds (18432)."},
        {"no such file", "missing.bin", [] {}, "The firmware image missing.bin is not in the program folder."},
        {"a folder", "folder.bin", [&] { std::filesystem::create_directory(bin + "/folder.bin"); },
         "The firmware image folder.bin is a folder."},
        {"a FIFO", "fifo.bin", [&] { ASSERT_EQ(::mkfifo((bin + "/fifo.bin").c_str(), 0600), 0); },
         "The firmware image fifo.bin is not a regular file."},
        {"a link loop", "loop.bin", [&] { std::filesystem::create_symlink("loop.bin", bin + "/loop.bin"); },
         "The firmware image loop.bin is a link that leads round in a loop."},
        {"a dangling link", "dangling.bin", [&] { std::filesystem::create_symlink("gone.bin", bin + "/dangling.bin"); },
         "The firmware image dangling.bin is a link to a file that is not there."},
        {"an absolute path", bin + "/NV51_0104.bin", [] {},
         "The firmware image \"" + bin + "/NV51_0104.bin\" is not named as a file in the program folder."},
        {"a path out of the folder", "../bin/NV51_0104.bin", [] {},
         "The firmware image \"../bin/NV51_0104.bin\" is not named as a file in the program folder."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        MakeBoard("bracken-velo");
        std::filesystem::remove(PathOf("bin/ran.txt"));
        c.write();
        RequireFirmware("0x0104", c.file);
        WriteFlasher(FlashTheImage());
        TMainForm* form = Start();
        EXPECT_FALSE(FlasherRan());
        EXPECT_EQ(boxes->Boxes.size(), 1u) << Log();
        if (boxes->Boxes.size() != 1u) continue;
        EXPECT_EQ(boxes->Boxes[0].Caption, "Firmware update");
        EXPECT_EQ(boxes->Boxes[0].Text, c.text + " The RGB LED controller was not updated.");
        EXPECT_NE(Log().find("not flashed"), std::string::npos) << Log();
        ExpectLightingOn(0x0102);
        EXPECT_TRUE(ui::testing::HostOf(*form).Visible());
    }
}

// The start updates a controller whose flash a job left incomplete
// (Tolvane's record is there), whatever it answers: nothing (erased), or the
// version of a half-written image; and one that answers 255.255, the
// version word of a flash erased there (an image of a byte or two). It is
// lit in the same session. A controller that does not answer while no flash
// was left incomplete is left alone: an empty flash and a bus that does not
// reach the controller (its firmware whole) look the same from here. The
// debug console says why; the window comes up with the default records.
TEST_F(FirmwareOfferTest, ABrokenFlashIsUpdatedAndASilentControllerLeftAlone) {
    const struct {
        const char* what;
        const char* firmware;
        bool recorded, busFails;
        bool updated;
    } cases[] = {
        {"erased", "firmware none", true, false, true},
        {"half written, answering 1.4", "firmware 1.4", true, false, true},
        {"half written, answering 1.5", "firmware 1.5", true, false, true},
        {"the version word erased", "firmware 255.255", false, false, true},
        {"the SMBus does not reach a 1.5 controller", "firmware 1.5", false, true, false},
        {"an empty flash", "firmware none", false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        MakeBoard("bracken-velo", {{"firmware 1.2", c.firmware}});
        if (c.busFails) {
            ASSERT_TRUE(sim::testing::SilenceSmbusAddress(*machine, nv51::DeviceAddress));
        }
        std::filesystem::remove(PathOf("bin/ran.txt"));
        ASSERT_TRUE(c.recorded ? os::CreateRecord(nv51::IncompleteFlashRecord)
                               : os::RemoveRecord(nv51::IncompleteFlashRecord));
        WriteFlasher(FlashTheImage());
        TMainForm* form = Start();
        EXPECT_EQ(FlasherRan(), c.updated);
        EXPECT_TRUE(boxes->Boxes.empty()) << Log();
        EXPECT_TRUE(ui::testing::HostOf(*form).Visible());
        if (c.updated) {
            EXPECT_NE(Log().find("Firmware update ... [done]"), std::string::npos) << Log();
            ExpectLightingOn(0x0104);
            continue;
        }
        EXPECT_NE(Log().find("Firmware update ... [not offered: the LED controller does not answer"), std::string::npos)
            << Log();
        ASSERT_TRUE(LedControl);
        EXPECT_FALSE(LedControl->IsSupported());
        EXPECT_TRUE(TitlePanel);
    }
}

// Without a requirement in the settings nothing is flashed, also over a
// flash left incomplete.
TEST_F(FirmwareOfferTest, ABlankControllerWithNoImageNamedIsLeftAlone) {
    ASSERT_TRUE(os::CreateRecord(nv51::IncompleteFlashRecord));
    for (const char* check : {"0xFFFF", "0x0104"}) {
        SCOPED_TRACE(check);
        Restart();
        MakeBoard("bracken-velo", {{"firmware 1.2", "firmware none"}});
        std::filesystem::remove(PathOf("bin/ran.txt"));
        RequireFirmware(check, std::string(check) == "0xFFFF" ? "NV51_0104.bin" : "");
        WriteFlasher(FlashTheImage());
        Start();
        EXPECT_FALSE(FlasherRan());
        EXPECT_TRUE(boxes->Boxes.empty());
        ASSERT_TRUE(LedControl);
        EXPECT_FALSE(LedControl->IsSupported());
        EXPECT_TRUE(TitlePanel);
    }
}

// The controller misses the first version read (busy for a moment): the
// start asks again and keeps the lighting on; no update is due.
TEST_F(FirmwareOfferTest, AVersionReadMissedOnceAtStartKeepsTheLightingOn) {
    RequireFirmware("0x0102", "NV51_0104.bin");
    WriteFlasher(FlashTheImage());
    sim::Fault once;
    once.op = sim::Op::Device;
    once.device = static_cast<u16>(sim::DeviceKind::LedController);
    once.code = sim::LED_FAULT_NO_ANSWER;
    once.first = once.last = CMD_VERSION;
    once.count = 1;
    ASSERT_TRUE(machine->AddFault(once));
    Start();
    EXPECT_TRUE(machine->Faults().empty()) << "the one miss happened";
    EXPECT_FALSE(FlasherRan());
    EXPECT_EQ(Log().find("NV51 Not Support!"), std::string::npos) << Log();
    ExpectLightingOn(0x0102);
}

TEST_F(FirmwareOfferTest, NoUpdateWhenTheControllerRunsTheVersionAsked) {
    WriteFlasher(FlashTheImage());
    RequireFirmware("0x0102", "NV51_0104.bin");
    Start();
    EXPECT_FALSE(FlasherRan());
    EXPECT_EQ(Count("NV51 Version"), 1u);
    EXPECT_TRUE(TitlePanel);
}

TEST_F(FirmwareOfferTest, ACloseAskedForDuringTheUpdateWaitsUntilFirstShowHasFinished) {
    WriteFlasher(FlashTheImage());
    // The uninstalling start's messages arrive while the dialog waits.
    PostMessage(Application->Handle(), UM_UNINSTALL, 0, 0);
    PostMessage(Application->Handle(), UM_APP_CLOSE, 0, 0);
    TMainForm* form = Start();
    EXPECT_TRUE(FlasherRan());
    EXPECT_TRUE(Closed());
    EXPECT_EQ(ReleaseLines(), "TitlePanel;NorvikLedPanel;LedControl;GDI+;") << "first show finished, then the close";
    EXPECT_FALSE(form->Host() && form->Host()->Visible()) << "never shown";
}

// A close request (a signal, or the messages of an uninstalling start)
// while a box of first show waits for its answer answers it as Escape
// does, and the window closes as after that answer: at once after the
// start-up check's box, once the panels are built after the failed
// update's. A box first show comes to after the request does not wait.
// Either way nobody answered the box, so its text goes to standard error,
// also when the request came as the box was met and was taken only by the
// box's own wait (a signal while first show waited for Tolvane).
TEST_F(FirmwareOfferTest, ACloseRequestAnswersTheBoxesOfFirstShow) {
    const auto signal = [] {
        dynamic_cast<TNullWindowSystem&>(ui::WindowSystem()).Inject({THostEventKind::Quit});
    };
    const auto uninstall = [] {
        PostMessage(Application->Handle(), UM_UNINSTALL, 0, 0);
        PostMessage(Application->Handle(), UM_APP_CLOSE, 0, 0);
    };
    enum { BeforeTheStart, AsTheBoxIsMet, WhileTheBoxWaits };
    const std::string panels = "TitlePanel;NorvikLedPanel;LedControl;GDI+;";
    const std::string checkBox = "Error 0xFFFC: This utility is not for this platform!\n";
    const std::string updateBox = "Firmware update: The firmware of the RGB LED controller could not be updated.\n";
    const struct {
        const char* what;
        bool failedCheck;  // else a failed update
        std::function<void()> request;
        int when;
        std::string box;  // as standard error gets it
        std::string released;
    } cases[] = {
        {"the start-up check's box, a signal", true, signal, WhileTheBoxWaits, checkBox, ""},
        {"the start-up check's box, /UNINSTALL", true, uninstall, WhileTheBoxWaits, checkBox, ""},
        {"the start-up check's box, a signal as it is met", true, signal, AsTheBoxIsMet, checkBox, ""},
        {"the failed update's box, a signal", false, signal, WhileTheBoxWaits, updateBox, panels},
        {"the failed update's box, /UNINSTALL", false, uninstall, WhileTheBoxWaits, updateBox, panels},
        {"the failed update's box, a signal as it is met", false, signal, AsTheBoxIsMet, updateBox, panels},
        {"the failed update's box, /UNINSTALL as it is met", false, uninstall, AsTheBoxIsMet, updateBox, panels},
        {"/UNINSTALL during the update", false, uninstall, BeforeTheStart, updateBox, panels},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Restart();
        if (c.failedCheck) std::filesystem::remove(PathOf("Conf/Velarin.xml"));
        else WriteFlasher("true", 1);
        std::vector<std::string> shown;
        bool leftUp = false;
        // Boxes as the display shows them: modal windows of their own. One
        // still up a while after the request is answered here, and noted.
        os::SetMessageBoxSink([&](const std::string& text, const std::string& caption, u32 type) {
            shown.push_back(caption);
            if (c.when == AsTheBoxIsMet) c.request();
            PostCall(Application->Handle(), [&] {
                if (c.when == WhileTheBoxWaits) c.request();
                PostCall(Application->Handle(), [&] {
                    PostCall(Application->Handle(), [&] {
                        for (TForm* form : Application->Forms())
                            if (auto* box = dynamic_cast<TMessageForm*>(form)) {
                                leftUp = true;
                                box->SetModalResult(mrOk);
                            }
                    });
                });
            });
            return ui::ShowMessageForm(os::WideFromUtf8(text), os::WideFromUtf8(caption), type);
        });
        if (c.when == BeforeTheStart) c.request();
        ::testing::internal::CaptureStderr();
        TMainForm* form = Start();
        const std::string stderrText = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(shown, std::vector<std::string>{c.box.substr(0, c.box.find(':'))});
        EXPECT_FALSE(leftUp) << "the box waited on";
        const size_t at = stderrText.find(c.box);
        EXPECT_NE(at, std::string::npos) << stderrText;
        EXPECT_EQ(stderrText.find(c.box, at + 1), std::string::npos) << "once: " << stderrText;
        EXPECT_TRUE(Closed());
        EXPECT_EQ(ReleaseLines(), c.released);
        EXPECT_FALSE(form->Host() && form->Host()->Visible()) << "never shown";
        os::SetMessageBoxSink({});
    }
}

TEST_F(MainFormTest, ShowingTheWindowAgainDoesNotStartAgain) {
    MakeBoard("bracken-velo");
    TMainForm* form = Start();
    TTitlePanel* title = TitlePanel;
    form->Hide();
    form->Show();
    Application->ProcessMessages();
    EXPECT_EQ(TitlePanel, title);
    EXPECT_EQ(machine->BoardCheckCount(), 1u);
    EXPECT_TRUE(ui::testing::HostOf(*form).Visible());
}

TEST_F(MainFormTest, MinimiseAndTabs) {
    MakeBoard("bracken-velo");
    TMainForm* form = Start();
    ui::testing::ClickControl(*TitlePanel->SystemButtons[0], 5, 5);
    EXPECT_TRUE(ui::testing::HostOf(*form).Minimized());
    // Without the strip panel tab 1 only moves the lighting panel away.
    form->TitleTabChanged(1);
    EXPECT_EQ(NorvikLedPanel->Left(), -945);
    form->TitleTabChanged(7);
    EXPECT_EQ(NorvikLedPanel->Left(), -945);
    form->TitleTabChanged(0);
    EXPECT_EQ(NorvikLedPanel->Left(), 0);
}

}  // namespace
