/*
 * Tests for the model catalogue TModelConf. It looks the board's name up in Model/ModelConf.xml
 * and loads the listed folder's Model.xml. It then exposes the named components, their items, the
 * channel names, the pictures and the ModelControl switches. Every test builds a simulated
 * machine, writes files below the program's base folder and then reads a freshly reset catalogue,
 * so each expectation reflects only the files written before that read. Log lines captured during
 * the read are checked for the model name and for refused folders.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "lighting/Ledproperty.h"
#include "lighting/Modelconf.h"
#include "lighting/tests/LightingFixture.h"

using namespace lightingtest;

namespace {

// A board whose BIOS information record names it "Lumen X1".
constexpr const char* kRecordBoard = "bios-record 1 P1.05 2023/04/07\nboard-product Lumen X1";

// One model file exercises most rules at once: a component without Name, two channel-1 items in
// different components, colours written as 0X, bare hex, 0x and empty, a LightOff path climbing
// out of the folder, a Chipset picture that is not an image, an item without ChannelId, and one
// item renaming channel 2 to empty text.
const char* kModel = R"(<Root>
    <Component Name="Motherboard">
        <Item Index="0" ChannelId="-1" Normal="board.png" Selected="board_sel.png"/>
    </Component>
    <Component><Item ChannelId="3" Name="unnamed component"/></Component>
    <Component Name="LedStrip">
        <Item Index="0" Name="Strip" ChannelId="1" DefaultColor="0XFF0000" RGB="0"
              LightNormal="strip.png" LightOff="../../secret.png"/>
    </Component>
    <Component Name="HeatSink">
        <!-- two zones of channel 1: the first decides -->
        <Item Index="0" Name="VRM" ChannelId="1" DefaultColor="FF0000" Top="20" Left="30" LightTop="40"
              LightLeft="50" LightSelectedOffset="5" Normal="vrm.png" LightNormal="vrm_light.png"/>
        <Item Index="1" Name="Chipset" ChannelId="2" DefaultColor="0xFF0000" LightSelectedOffset="10"
              LightSelectedOffsetY="-4" Normal="broken.png"/>
        <Item Index="2" Name="No channel" DefaultColor=""/>
        <Item Index="3" Name="" ChannelId="2"/>
    </Component>
    <ModelControl>
        <Item Name="AudioDriverCheck" Value="1"/>
    </ModelControl>
</Root>)";

class ModelconfTest : public LightingTest {
protected:
    // ResetForTesting comes before Instance so that each call returns a catalogue built from the
    // files as they are now, not one kept from an earlier case.
    TModelConf* Read() {
        TModelConf::ResetForTesting();
        return TModelConf::Instance();
    }
    // The list's root is <Model>, so each case supplies only the Item elements inside it.
    void WriteList(const std::string& items) { WriteFile("Model/ModelConf.xml", "<Model>" + items + "</Model>"); }
};

}  // namespace

TEST_F(ModelconfTest, TheBoardMustBeListedAndItsModelFileLoad) {
    MakeMachine(kRecordBoard);
    WriteFile("Model/LX/Model.xml", "<Root><Component Name=\"A\"><Item Name=\"a\"/></Component></Root>");
    WriteFile("Model/Other/Model.xml", "<Root/>");
    WriteFile("Model/Broken/Model.xml", "<Root>");
    // A loadable Model.xml sits directly in the base folder, so the refusal in the ".." case
    // cannot be put down to a missing file.
    WriteFile("Model.xml", "<Root><Component Name=\"Outside\"><Item/></Component></Root>");
    // Components is 1 only for the LX folder, whose model has one named component. Other's model
    // is an empty <Root/>, so picking Other gives 0 while still supported. Missing or broken model
    // files leave Supported false yet keep the chosen folder name.
    const struct {
        const char* what;
        const char* items;  // null: no model list
        bool supported;
        const wchar_t* folder;
        size_t components;
    } cases[] = {
        {"listed", R"(<Item Name="Other board" Folder="Other"/><!-- c --><Item Name="Lumen X1" Folder="LX"/>)", true, L"LX", 1},
        {"the first item of a name decides", R"(<Item Name="Lumen X1" Folder="Other"/><Item Name="Lumen X1" Folder="LX"/>)", true, L"Other", 0},
        {"not listed", R"(<Item Name="Lumen X2" Folder="LX"/>)", false, L"", 0},
        {"names are compared exactly", R"(<Item Name="LUMEN X1" Folder="LX"/><Item Name="Lumen X1 " Folder="LX"/>)", false, L"", 0},
        {"empty folder: the list itself is the model", R"(<Item Name="Lumen X1"/>)", true, L"", 0},
        {"no model file", R"(<Item Name="Lumen X1" Folder="Missing"/>)", false, L"Missing", 0},
        {"broken model file", R"(<Item Name="Lumen X1" Folder="Broken"/>)", false, L"Broken", 0},
        {"outside the Model folder", R"(<Item Name="Lumen X1" Folder=".."/>)", false, L"", 0},
        {"no list", nullptr, false, L"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing the list before every case keeps an earlier list from leaking into the next
        // case, above all into the last one, which writes none.
        std::filesystem::remove(PathOf("Model/ModelConf.xml"));
        if (c.items) WriteList(c.items);
        // Cleared so that the log checks below see only this read's lines.
        capture->Clear();
        TModelConf* model = Read();
        EXPECT_EQ(model->Supported, c.supported);
        EXPECT_EQ(model->ModelFolder, c.folder);
        EXPECT_EQ(model->Components.size(), c.components);
        // The model name is logged on every read, also when the board ends up unsupported.
        EXPECT_NE(Log().find("ModelName: [Lumen X1]\n"), std::string::npos) << Log();
        // The refusal line must appear for the one case whose description starts with "outside",
        // and for no other.
        EXPECT_EQ(Log().find("Model folder refused: ..") != std::string::npos, std::string(c.what).find("outside") == 0)
            << Log();
    }
}

// The record's model text "Lumen X1  " keeps its two trailing blanks. If the blanks were trimmed,
// the first item "Lumen X1" would lead to Folder Wrong, so landing on LX shows that the exact text
// is compared.
TEST_F(ModelconfTest, TheRecordsModelTextIsMatchedWithItsBlanks) {
    MakeMachine("", BiosInfoSection("Lumen X1  "));
    WriteFile("Model/LX/Model.xml", "<Root/>");
    WriteList(R"(<Item Name="Lumen X1" Folder="Wrong"/><Item Name="Lumen X1  " Folder="LX"/>)");
    TModelConf* model = Read();
    EXPECT_TRUE(model->Supported);
    EXPECT_EQ(model->ModelFolder, L"LX");
    EXPECT_NE(Log().find("ModelName: [Lumen X1  ]"), std::string::npos) << Log();
}

// With only a board-product line and no record, "Lumen X1.." loses its trailing dots and then
// matches the list item "Lumen X1".
TEST_F(ModelconfTest, WithoutARecordTheNameIsSmbiosBoardProductWithoutTrailingDots) {
    MakeMachine("board-product Lumen X1..");
    WriteFile("Model/LX/Model.xml", "<Root/>");
    WriteList(R"(<Item Name="Lumen X1" Folder="LX"/>)");
    EXPECT_TRUE(Read()->Supported);
    EXPECT_NE(Log().find("ModelName: [Lumen X1]"), std::string::npos) << Log();
}

TEST_F(ModelconfTest, ZonesChannelsAndPictures) {
    MakeMachine(kRecordBoard);
    WriteList(R"(<Item Name="Lumen X1" Folder="LX"/>)");
    WriteFile("Model/LX/Model.xml", kModel);
    WritePng("Model/LX/board.png", 372, 450, 0xFF102030);
    WritePng("Model/LX/vrm.png", 40, 100, 0xFF404040);
    WritePng("Model/LX/vrm_light.png", 8, 100, 0x80FFFFFF);
    WritePng("Model/LX/strip.png", 100, 10, 0xFFFFFFFF);
    // secret.png sits in the base folder, which is where "../../secret.png" from Model/LX points.
    // A null LightOff picture below therefore shows a refusal rather than a missing file.
    WritePng("secret.png", 1, 1, 0xFFFFFFFF);
    WriteFile("Model/LX/broken.png", "not a picture");
    TModelConf* model = Read();
    ASSERT_TRUE(model->Supported);
    // The unnamed component and ModelControl (no Name) are passed over.
    ASSERT_EQ(model->Components.size(), 3u);

    const TModelItem* vrm = model->GetItem(L"HeatSink", 0);
    ASSERT_NE(vrm, nullptr);
    EXPECT_EQ(vrm->Name, L"VRM");
    EXPECT_EQ(vrm->Top, 20);
    EXPECT_EQ(vrm->Left, 30);
    EXPECT_EQ(vrm->LightTop, 40);
    EXPECT_EQ(vrm->LightLeft, 50);
    EXPECT_EQ(vrm->LightSelectedOffset, 5);
    EXPECT_EQ(vrm->LightSelectedOffsetY, 5);  // follows the X offset when not given
    // RGB is not given for VRM and reads as 1, while the strip's RGB="0" gives 0.
    EXPECT_EQ(vrm->RGB, 1);
    // Only Normal and LightNormal are named for VRM, yet there are eight picture entries, so
    // entries exist also for states without a file.
    EXPECT_EQ(vrm->Pictures.size(), 8u);
    const TModelItem* chipset = model->GetItem(L"HeatSink", 1);
    EXPECT_EQ(chipset->LightSelectedOffsetY, -4);
    // Colours: with or without "0x" in any case; empty is white.
    EXPECT_EQ(vrm->DefaultColor, 0xFF0000);
    EXPECT_EQ(chipset->DefaultColor, 0xFF0000);
    EXPECT_EQ(model->GetItem(L"LedStrip", 0)->DefaultColor, 0xFF0000);
    EXPECT_EQ(model->GetItem(L"LedStrip", 0)->RGB, 0);
    EXPECT_EQ(model->GetItem(L"HeatSink", 2)->DefaultColor, 0xFFFFFF);
    // HeatSink holds indexes 0 to 3, so 4 and -1 are both out of range.
    EXPECT_EQ(model->GetItem(L"HeatSink", 4), nullptr);
    EXPECT_EQ(model->GetItem(L"HeatSink", -1), nullptr);

    // Names by channel: an item without ChannelId names channel 0; a later
    // item of a channel renames it, also to empty text; -1 names nothing.
    EXPECT_EQ(model->ChannelNames, (std::map<int, UnicodeString>{{0, L"No channel"}, {1, L"VRM"}, {2, L""}}));
    // GetChannelName of an unknown channel returns empty text and adds that channel to
    // ChannelNames. This is why the whole-map comparison above has to run before this call.
    EXPECT_EQ(model->GetChannelName(3), L"");
    EXPECT_EQ(model->ChannelNames.count(3), 1u);  // recorded

    // Components in name order: HeatSink before LedStrip.
    EXPECT_EQ(model->FindItemByChannel(1), vrm);
    EXPECT_EQ(model->GetItemByChannel(L"LedStrip", 1), model->GetItem(L"LedStrip", 0));
    EXPECT_EQ(model->GetItemByChannel(L"HeatSink", 2), chipset);
    // The Motherboard item's ChannelId is -1, so a search for -1 finds it.
    EXPECT_EQ(model->FindItemByChannel(-1), model->GetItem(L"Motherboard", 0));
    EXPECT_EQ(model->FindItemByChannel(7), nullptr);
    EXPECT_EQ(model->GetItemByChannel(L"Missing", 1), nullptr);

    const TArgbPicture* board = model->GetPicture(L"Motherboard", 0, L"Normal");
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->Width(), 372);
    EXPECT_EQ(model->GetPicture(L"Motherboard", 0, L"Selected"), nullptr);  // file missing
    EXPECT_EQ(model->GetPicture(L"HeatSink", 0, L"LightNormal")->Pixel(0, 0), 0x80FFFFFFu);
    EXPECT_TRUE(model->GetPicture(L"HeatSink", 1, L"Normal")->Empty());      // not decodable
    EXPECT_EQ(model->GetPicture(L"LedStrip", 0, L"LightOff"), nullptr);      // refused
    EXPECT_EQ(model->GetItem(L"LedStrip", 0)->Files.at(L"LightOff"), L"");
    // LedStrip has only index 0, so index 1 yields no picture.
    EXPECT_EQ(model->GetPicture(L"LedStrip", 1, L"LightNormal"), nullptr);
    // GetPicture checks the file when asked: once board.png is removed, the picture decoded at
    // start is no longer handed out.
    std::filesystem::remove(PathOf("Model/LX/board.png"));
    EXPECT_EQ(model->GetPicture(L"Motherboard", 0, L"Normal"), nullptr);
}

// Each case writes a Model.xml holding only a ModelControl with the given items and checks four
// switches. The defaults are no unsupported modes, AlwaysApplyAll off, ReNameIndex 255 and
// AudioDriverCheck on.
TEST_F(ModelconfTest, Switches) {
    MakeMachine(kRecordBoard);
    WriteList(R"(<Item Name="Lumen X1" Folder="LX"/>)");
    // In the modes case, "0x17" and "17" both give 0x17, so values are hex with or without the
    // prefix. "0x118" keeps only its low byte 0x18, and the child's element name does not matter.
    // A 0, the text zz and a Mode without Value add nothing.
    const struct {
        const char* what;
        const char* items;
        std::map<u8, u8> unsupported;
        bool alwaysApplyAll;
        int reNameIndex;
        bool audioCheck;
    } cases[] = {
        {"defaults", "", {}, false, 255, true},
        {"modes with and without 0x",
         R"(<Item Name="UnsupportModes"><Mode Value="0x17"/><Mode Value="17"/><Any Value="0x118"/><Mode Value="0"/><Mode Value="zz"/><Mode/></Item>)",
         {{0x17, 0x17}, {0x18, 0x18}}, false, 255, true},
        {"mode items add up", R"(<Item Name="UnsupportModes"><M Value="12"/></Item><Item Name="UnsupportModes"><M Value="13"/></Item>)",
         {{0x12, 0x12}, {0x13, 0x13}}, false, 255, true},
        {"apply all", R"(<Item Name="AlwaysApplyAll" Value="1" ReNameIndex="2"/>)", {}, true, 2, true},
        {"apply all off ignores the index", R"(<Item Name="AlwaysApplyAll" Value="0" ReNameIndex="2"/>)", {}, false, 255, true},
        {"a later item overrides", R"(<Item Name="AlwaysApplyAll" Value="1"/><Item Name="AlwaysApplyAll" Value="0"/>)",
         {}, false, 255, true},
        {"audio check without value is off", R"(<Item Name="AudioDriverCheck"/>)", {}, false, 255, false},
        {"unknown and unnamed items", R"(<Item Name="Other" Value="1"/><Item Value="1"/><Item Name="AudioDriverCheck" Value="2"/>)",
         {}, false, 255, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The list written above stays the same; only the model file changes between cases.
        WriteFile("Model/LX/Model.xml", std::string("<Root><ModelControl>") + c.items + "</ModelControl></Root>");
        const TModelControl* control = Read()->GetModelControl();
        EXPECT_EQ(control->UnsupportModes, c.unsupported);
        EXPECT_EQ(control->AlwaysApplyAll, c.alwaysApplyAll);
        // ReNameIndex stays 255 unless AlwaysApplyAll ends up on, and the last AlwaysApplyAll item
        // decides.
        EXPECT_EQ(control->ReNameIndex, c.reNameIndex);
        // AudioDriverCheck without a Value is off, while Value 2 leaves it on and unknown or
        // unnamed items change nothing.
        EXPECT_EQ(control->AudioDriverCheck, c.audioCheck);
    }
}
