// Text: the stand-in face, wrapping and cutting, sizing to the text, links.
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "os/Utf8.h"
#include "ui/Label.h"
#include "ui/Text.h"
#include "ui/SmoothLabel.h"
#include "ui/testing/UiTesting.h"

namespace {

using namespace ui::testing;

// Each test gets a white 500 by 200 form, so any pixel in its frame that is not white is ink drawn
// by a control.
class LabelTest : public ::testing::Test {
protected:
    LabelTest() {
        form = new TForm(nullptr);
        form->SetBounds(0, 0, 500, 200);
        form->SetColor(clWhite);
    }
    ~LabelTest() override { delete form; }

    // The lowest row of the form with a pixel that is not white, or -1.
    int LowestInk() {
        // Scanning rows from the bottom up lets it return at the first pixel that is not white.
        const TPixmap& frame = form->Frame();
        for (int y = frame.Height() - 1; y >= 0; --y)
            for (int x = 0; x < frame.Width(); ++x)
                if (frame.Pixel(x, y) != 0xFFFFFFFFu) return y;
        return -1;
    }

    OffscreenSession session;
    TForm* form;
};

// Family names match without regard to case, and an empty name maps to the same face as Tahoma,
// while other names pass through unchanged. A height of -16 means 16 pixels, and a size of 12
// gives -16, consistent with 12 × 96 / 72 = 16.
TEST(Fonts, TahomaIsDrawnWithTheStandInFace) {
    EXPECT_EQ(FontFamily(L"Tahoma"), "DejaVu Sans");
    EXPECT_EQ(FontFamily(L"tahoma"), "DejaVu Sans");
    EXPECT_EQ(FontFamily(L""), "DejaVu Sans");
    EXPECT_EQ(FontFamily(L"DejaVu Serif"), "DejaVu Serif");
    TFont font;
    font.SetHeight(-16);
    EXPECT_DOUBLE_EQ(FontPixelSize(font), 16);
    font.SetSize(12);
    EXPECT_EQ(font.Height(), -16);
}

// With AutoSize off and wrap on, the caption wraps into more than one 16-pixel line. Still, no ink
// reaches row 59 (top 10 plus height 49), and the height stays 49. Growing the label to 150 shows
// ink below row 70, so the overflowing text was drawn and then clipped.
TEST_F(LabelTest, AFixedSizeLabelWrapsAndCutsItsTextAtItsEdges) {
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->SetAutoSize(false);
    label->SetWordWrap(true);
    label->SetBounds(10, 10, 414, 49);
    label->Font()->SetHeight(-16);
    label->SetCaption(L"An older version has been detected\n'Realtek High Definition Audio Driver 6.0.1.7541' "
                      L"and a good many more words that run on past the second and third lines of the label");
    int lowest = LowestInk();
    EXPECT_GT(lowest, 40) << "more than one line is drawn";
    EXPECT_LT(lowest, 59) << "nothing below the label's bottom edge";
    EXPECT_EQ(label->Height(), 49) << "the label does not grow";
    label->SetHeight(150);
    EXPECT_GT(LowestInk(), 70) << "the cut text is there";
}

// A word wider than the line (a long file name in a message box) is broken
// where the line ends, between whole characters, and none of it is lost.
TEST(TextLines, AWordWiderThanTheLineIsBrokenNotCut) {
    // A 1 by 1 image surface is only there to give BreakLines a cairo context to measure with.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    TFont font;
    font.SetHeight(-16);
    std::string name;
    for (int i = 0; i < 8; ++i) name += "VeryLongFirmwareImageName\xC3\xBC";  // "ü": two bytes
    const std::string text = "The firmware image " + name + ".bin holds version 1.2.";
    constexpr int wrapWidth = 420;
    // Every line must fit in 420 pixels and hold only whole UTF-8 characters, which a round trip
    // through wide text leaves unchanged. The lines joined together must still contain the whole
    // name.
    const std::vector<TTextLine> lines = BreakLines(cr, font, os::WideFromUtf8(text), wrapWidth);
    std::string joined;
    for (const TTextLine& line : lines) {
        EXPECT_LE(line.Width, wrapWidth) << line.Utf8;
        EXPECT_EQ(os::Utf8FromWide(os::WideFromUtf8(line.Utf8)), line.Utf8) << "whole characters only";
        joined += line.Utf8;
    }
    EXPECT_NE(joined.find(name + ".bin"), std::string::npos) << "the whole name is there";
    EXPECT_EQ(lines.front().Utf8, "The firmware image") << "words that fit still break at blanks";
    // Narrower than any character: one character a line, never an empty loop.
    EXPECT_EQ(BreakLines(cr, font, L"abc", 1).size(), 3u);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// An auto-sized label takes its caption's width and widens for a longer caption. With word wrap on
// it keeps the width it was given and grows downward instead: at least three lines of 16 pixels
// for three words.
TEST_F(LabelTest, AutoSizeFitsTheText) {
    auto* label = new TLabel(form);
    label->SetParent(form);
    label->Font()->SetHeight(-16);
    label->SetCaption(L"Speed");
    int oneWord = label->Width();
    EXPECT_GT(oneWord, 20);
    EXPECT_GE(label->Height(), 16);
    label->SetCaption(L"Speed and saturation");
    EXPECT_GT(label->Width(), 2 * oneWord);
    label->SetWordWrap(true);
    label->SetWidth(oneWord + 4);
    label->SetCaption(L"Speed Speed Speed");
    EXPECT_EQ(label->Width(), oneWord + 4) << "a wrapping label keeps its width";
    EXPECT_GE(label->Height(), 3 * 16);
}

// The bold caption must put more than 10 pixels of pure red (0xFFFF0000) inside the label, and no
// pixel that is not white anywhere outside 100..165 by 50..78.
TEST_F(LabelTest, TextIsDrawnInTheFontColourWithinTheLabel) {
    auto* label = new TSmoothLabel(form);
    label->SetParent(form);
    label->SetBounds(100, 50, 66, 29);
    label->Font()->SetColor(clRed);
    label->Font()->SetStyle(fsBold);
    label->SetCaption(L"OK");
    int red = 0, outside = 0;
    const TPixmap& frame = form->Frame();
    for (int y = 0; y < frame.Height(); ++y)
        for (int x = 0; x < frame.Width(); ++x) {
            u32 p = frame.Pixel(x, y);
            if (p == 0xFFFFFFFFu) continue;
            bool inside = x >= 100 && x < 166 && y >= 50 && y < 79;
            if (!inside) ++outside;
            if (p == 0xFFFF0000u) ++red;
        }
    EXPECT_GT(red, 10);
    EXPECT_EQ(outside, 0);
}

// Anchor markup is stripped from the shown text, and its href becomes the link target. A click 3
// pixels past the measured width of "Get it " lands on "here" and raises OnLinkClick with sltURL.
// A click at x 2 on plain text raises OnClick, so each event fires exactly once.
TEST_F(LabelTest, LinksRaiseTheirOwnEvent) {
    auto* link = new TLinkLabel(form);
    link->SetParent(form);
    link->SetLeft(10);
    link->SetTop(10);
    link->Font()->SetHeight(-16);
    link->SetCaption(L"Get it <a href=\"https://example.org/driver\">here</a> now");
    EXPECT_EQ(link->Text(), L"Get it here now");
    std::vector<std::wstring> links;
    int clicks = 0;
    link->OnLinkClick = [&](TObject*, const UnicodeString& target, TSysLinkType type) {
        links.push_back(target);
        EXPECT_EQ(type, sltURL);
    };
    link->OnClick = [&](TObject*) { ++clicks; };
    form->Show();
    int prefix = MeasureText(*link->Font(), L"Get it ", 0).X;
    ClickControl(*link, prefix + 3, 5);
    ClickControl(*link, 2, 5);
    EXPECT_EQ(links, std::vector<std::wstring>{L"https://example.org/driver"});
    EXPECT_EQ(clicks, 1);
    // Clearing the caption must also clear the shown text.
    link->SetCaption(L"");
    EXPECT_EQ(link->Text(), L"");
}

}  // namespace
