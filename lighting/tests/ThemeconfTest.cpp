/*
 * Tests for TThemeConf. Themes/ThemeConf.xml names a theme folder, whose Theme_v1.xml is read on
 * platforms detected as v1 and whose Theme.xml is read on the others. The file gives a main colour
 * and named components of items, each with its fields and one picture per state attribute. Each
 * test sets up a simulated machine, writes the files and reads a freshly reset catalogue, while
 * log lines show the platform version and any refused names.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "lighting/Themeconf.h"
#include "lighting/tests/LightingFixture.h"

using namespace lightingtest;

namespace {

// A chipset whose device ID marks the platform as not v1.
constexpr const char* kOlderChipset = "[pci 00:1f.0]\nid 0x8086 0x2AC5\nclass 0x060100\n";

// A theme file whose main colour tells which file was read.
std::string ThemeMarked(int colour) {
    // The colour's decimal digits followed by "00" are read back as hex. ThemeMarked(1) yields
    // MainColor "100", which is 0x100, so GetMainColor tells which file was loaded.
    return "<Theme MainColor=\"" + std::to_string(colour) + "00\"><Component Name=\"A\"><Item/></Component></Theme>";
}

class ThemeconfTest : public LightingTest {
protected:
    // Reset comes before Instance, so each call reads the files as written so far.
    TThemeConf* Read() {
        TThemeConf::ResetForTesting();
        return TThemeConf::Instance();
    }
};

}  // namespace

TEST_F(ThemeconfTest, TheSelectorNamesTheFolderAndV1PlatformsReadTheirOwnFile) {
    MakeMachine("");  // an Intel board without the older chipset: v1
    WriteFile("Themes/BS/Theme_v1.xml", ThemeMarked(1));
    WriteFile("Themes/BS/Theme.xml", ThemeMarked(2));
    WriteFile("Themes/Slate/Theme_v1.xml", ThemeMarked(3));
    WriteFile("Themes/Theme_v1.xml", ThemeMarked(4));
    // outside/Theme_v1.xml exists, so the refusal of "../outside" is not a missing file.
    WriteFile("outside/Theme_v1.xml", ThemeMarked(5));
    // The theme stays BS when the selector is absent, broken, has another root element or is
    // refused. A name with no folder behind it, like Nowhere, is kept but nothing loads. Only the
    // climbing path and the absolute path log a refusal.
    const struct {
        const char* selector;  // null: no selector file
        const wchar_t* theme;
        int colour;  // 0: not loaded
        bool refused;
    } cases[] = {
        {nullptr, L"BS", 0x100, false},
        {"<Themes Name=\"Slate\"/>", L"Slate", 0x300, false},
        {"<Themes/>", L"", 0x400, false},  // no name: the Themes folder itself
        {"<Themes Name=\"Nowhere\"/>", L"Nowhere", 0, false},
        {"<Themes Name=\"../outside\"/>", L"BS", 0x100, true},
        {"<Themes Name=\"/tmp\"/>", L"BS", 0x100, true},
        {"<Themes Name=\"Slate\">", L"BS", 0x100, false},  // not XML
        {"<Other Name=\"Slate\"/>", L"BS", 0x100, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.selector ? c.selector : "no selector");
        // Removed so that the first case, and any later one without a selector, really reads none.
        std::filesystem::remove(PathOf("Themes/ThemeConf.xml"));
        if (c.selector) WriteFile("Themes/ThemeConf.xml", c.selector);
        capture->Clear();
        TThemeConf* theme = Read();
        EXPECT_EQ(theme->ThemeName, c.theme);
        EXPECT_EQ(theme->Loaded, c.colour != 0);
        // 0xFFFF is the main colour when no theme file was loaded.
        EXPECT_EQ(theme->GetMainColor(), c.colour ? c.colour : 0xFFFF);
        EXPECT_EQ(theme->Components.size(), c.colour ? 1u : 0u);
        // Every case here runs on a v1 platform and logs that.
        EXPECT_NE(Log().find("Theme Version ... [v1]"), std::string::npos) << Log();
        EXPECT_EQ(Log().find("Theme name refused") != std::string::npos, c.refused);
    }
}

TEST_F(ThemeconfTest, OtherPlatformsReadThemeXml) {
    // The older chipset makes the platform not v1, so Theme.xml (0x200) is read instead of
    // Theme_v1.xml and no theme version is logged.
    MakeMachine("", kOlderChipset);
    WriteFile("Themes/ThemeConf.xml", "<Themes Name=\"Slate\"/>");
    WriteFile("Themes/Slate/Theme_v1.xml", ThemeMarked(1));
    WriteFile("Themes/Slate/Theme.xml", ThemeMarked(2));
    TThemeConf* theme = Read();
    EXPECT_TRUE(theme->Loaded);
    EXPECT_EQ(theme->GetMainColor(), 0x200);
    EXPECT_EQ(Log().find("Theme Version"), std::string::npos);
    EXPECT_EQ(theme->GetThemeFolder(), WideText(PathOf("Themes/Slate")));
}

TEST_F(ThemeconfTest, MainColourNeedsMoreThanTwoCharacters) {
    MakeMachine("");
    WriteFile("Themes/ThemeConf.xml", "<Themes Name=\"T\"/>");
    // Values of two characters or fewer are ignored even when they are hex, like FF. The "0x"
    // prefix counts toward the length, so 0xFF gives 255. Text that is not hex, such as xyz,
    // leaves the default 0xFFFF.
    const struct {
        const char* attribute;
        int colour;
    } cases[] = {
        {"", 0xFFFF}, {"MainColor=\"FF\"", 0xFFFF}, {"MainColor=\"0x\"", 0xFFFF}, {"MainColor=\"0xFF\"", 255},
        {"MainColor=\"FF0000\"", 0xFF0000}, {"MainColor=\"0x0000FF\"", 255}, {"MainColor=\"xyz\"", 0xFFFF},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.attribute);
        WriteFile("Themes/T/Theme_v1.xml", std::string("<Theme ") + c.attribute + "/>");
        EXPECT_EQ(Read()->GetMainColor(), c.colour);
    }
}

TEST_F(ThemeconfTest, ItemsTheirFieldsAndPictures) {
    MakeMachine("");
    WriteFile("Themes/ThemeConf.xml", "<Themes Name=\"T\"/>");
    WritePng("Themes/T/on.png", 74, 37, 0xFF00FF00);
    WritePng("Themes/T/sub/off.png", 74, 37, 0xFF808080);
    WritePng("Themes/T/back.png", 5, 5, 0xFF000000);
    WritePng("Themes/outside.png", 3, 3, 0xFF000000);
    WriteFile("Themes/T/broken.png", "\x89PNG\r\n\x1a\nnot really");
    WriteFile("Themes/T/Theme_v1.xml", R"(<Theme MainColor="0x0000FF">
        <Component Name="OnOffButton">
            <Item Index="7" OffsetX="-70" OffsetY="-30" Lock="1" Normal="on.png" Selected="sub/off.png"
                  Hot="gone.png" Disabled="broken.png" Background="back.png" Unsupport="../outside.png"/>
            <!-- any element name is an item -->
            <Other Lock="true" Normal="on.png"/>
            <Item Lock="01"/>
        </Component>
        <Component><Item Normal="on.png"/></Component>
        <Component Name="">lost</Component>
        <Component Name="TabButton"><Item Normal="on.png"/></Component>
        <Component Name="TabButton"><Item Normal="sub/off.png" Lock="1"/><Item/></Component>
    </Theme>)");
    TThemeConf* theme = Read();
    ASSERT_TRUE(theme->Loaded);
    // The component without Name and the one with an empty Name are both skipped, leaving
    // OnOffButton and TabButton.
    ASSERT_EQ(theme->Components.size(), 2u);

    const TUIItem* first = theme->GetItem(L"OnOffButton", 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Index, 7);
    EXPECT_EQ(first->OffsetX, -70);
    EXPECT_EQ(first->OffsetY, -30);
    EXPECT_TRUE(first->Lock);
    EXPECT_EQ(first->Files.at(L"Selected"), L"sub/off.png");
    EXPECT_EQ(first->Pictures.size(), 6u);  // one picture object per state, also without a file
    const TUIItem* second = theme->GetItem(L"OnOffButton", 1);
    ASSERT_NE(second, nullptr);
    // An item without Index gets -1. Among these items only Lock="1" locks: "true" on the second
    // item and "01" on the third do not.
    EXPECT_EQ(second->Index, -1);
    EXPECT_FALSE(second->Lock);
    EXPECT_FALSE(theme->GetItem(L"OnOffButton", 2)->Lock);
    EXPECT_EQ(theme->GetItem(L"OnOffButton", 3), nullptr);
    EXPECT_EQ(theme->GetItem(L"OnOffButton", -1), nullptr);
    EXPECT_EQ(theme->GetItem(L"Missing", 0), nullptr);
    // A second component of a name replaces the first one's list.
    ASSERT_NE(theme->GetItem(L"TabButton", 1), nullptr);
    // The lock comes from the first item of the second TabButton component.
    EXPECT_TRUE(theme->GetItem(L"TabButton", 0)->Lock);

    const TArgbPicture* on = theme->GetPicture(L"OnOffButton", 0, L"Normal");
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(on->Width(), 74);
    EXPECT_EQ(on->Pixel(10, 10), 0xFF00FF00u);
    ASSERT_NE(theme->GetPicture(L"OnOffButton", 0, L"Selected"), nullptr);
    EXPECT_EQ(theme->GetPicture(L"OnOffButton", 0, L"Selected")->Pixel(0, 0), 0xFF808080u);
    EXPECT_EQ(theme->GetPicture(L"OnOffButton", 0, L"Background")->Width(), 5);
    EXPECT_EQ(theme->GetPicture(L"OnOffButton", 0, L"Hot"), nullptr);         // file missing
    // Hot's file is missing, so GetPicture returns null, but the item still holds an empty picture
    // for that state.
    EXPECT_TRUE(first->Pictures.at(L"Hot")->Empty());
    EXPECT_EQ(theme->GetPicture(L"OnOffButton", 0, L"LightNormal"), nullptr);  // no such state
    EXPECT_EQ(theme->GetPicture(L"OnOffButton", 3, L"Normal"), nullptr);
    EXPECT_EQ(theme->GetPicture(L"OnOffButton", 2, L"Normal"), nullptr);       // no file named

    // A file that cannot be decoded is logged and leaves its picture empty;
    // loading went on with the other states and items.
    const TArgbPicture* broken = theme->GetPicture(L"OnOffButton", 0, L"Disabled");
    ASSERT_NE(broken, nullptr);
    EXPECT_TRUE(broken->Empty());
    EXPECT_NE(Log().find("Picture not decoded: " + PathOf("Themes/T/broken.png")), std::string::npos) << Log();
    // The second item's Normal picture decoded, although the first item's Disabled file failed.
    EXPECT_FALSE(theme->GetPicture(L"OnOffButton", 1, L"Normal")->Empty());
    // A name outside the theme folder is refused and stored as no name.
    EXPECT_EQ(first->Files.at(L"Unsupport"), L"");
    EXPECT_TRUE(first->Pictures.at(L"Unsupport")->Empty());
    // Themes/outside.png exists, so the null comes from the refusal.
    EXPECT_EQ(theme->GetPicture(L"OnOffButton", 0, L"Unsupport"), nullptr);
    EXPECT_NE(Log().find("Picture name refused: ../outside.png"), std::string::npos) << Log();

    // A picture whose file went away after the start is not handed out.
    std::filesystem::remove(PathOf("Themes/T/on.png"));
    // GetPicture checks the file on each call, while the decoded pixels stay in the item, as the
    // next line shows.
    EXPECT_EQ(theme->GetPicture(L"OnOffButton", 0, L"Normal"), nullptr);
    EXPECT_FALSE(first->Pictures.at(L"Normal")->Empty());
}
