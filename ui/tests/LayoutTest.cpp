// Layouts: the sample window read from its file with every kind of
// component, handlers bound by name, and what a bad layout gives.
#include <gtest/gtest.h>
#include <string>

#include "os/Files.h"
#include "os/Utf8.h"
#include "os/testing/ScopedSysroot.h"
#include "ui/tests/SampleFiles.h"
#include "ui/tests/SampleForm.h"
#include "ui/testing/UiTesting.h"

namespace {

using namespace ui::testing;

// Writes the sample files into a temporary folder and points the layout loader at it; the
// destructor resets the layout folder to an empty path.
class LayoutTest : public ::testing::Test {
protected:
    LayoutTest() {
        WriteSampleFolder(dir.Path());
        ui::SetLayoutFolder(dir.Path());
    }
    ~LayoutTest() override { ui::SetLayoutFolder(""); }

    os::testing::ScopedSysroot dir;  // a private temporary folder
    OffscreenSession session;
};

// By the time NewForm returns, the sample layout's values are set on the form and on each named
// component. Parents follow the nesting, so the combo box sits in pnlBody, and Events holds
// exactly "constructed" and then "create".
TEST_F(LayoutTest, TheSampleWindowIsReadBeforeTheConstructorGoesOn) {
    TSampleForm* form = ui::NewForm<TSampleForm>(nullptr);
    EXPECT_EQ(form->Events, (std::vector<std::string>{"constructed", "create"}));
    EXPECT_EQ(form->Caption(), L"Sample window");
    EXPECT_EQ(form->Width(), 320);
    EXPECT_EQ(form->BorderStyle(), bsNone);
    EXPECT_TRUE(form->TransparentColor());
    EXPECT_EQ(form->TransparentColorValue(), 0xCFD6D8u);
    EXPECT_EQ(form->imgBackground->Width(), 320) << "sized to its picture";
    EXPECT_EQ(form->imgClose->Tag, 1);
    EXPECT_EQ(form->imgClose->Parent(), form);
    EXPECT_EQ(form->lblTitle->Font()->Style(), fsBold);
    EXPECT_EQ(form->cmbStyle->Parent(), form->pnlBody);
    EXPECT_EQ(form->cmbStyle->ItemCount(), 4);
    EXPECT_FALSE(form->cmbStyle->Items()[2].Visible);
    EXPECT_EQ(form->cmbStyle->Items()[3].Tag, 24);
    EXPECT_EQ(form->cmbStyle->ItemIndex(), 1);
    EXPECT_EQ(form->cmbStyle->ItemFont()->Color(), 0xF0C040u);
    EXPECT_EQ(form->trackSpeed->Position(), 100);
    EXPECT_EQ(form->trackSpeed->Max(), 255);
    EXPECT_FALSE(form->Timer1->Enabled());
    EXPECT_EQ(form->Timer1->Interval(), 5000u);
    // The timer is owned by the form just as the controls are.
    EXPECT_EQ(form->Timer1->Owner(), form);
    delete form;
}

// Each input reaches the handler named in the layout, and Events records the calls in order. The
// combo click leaves index 1 ("style 1->1"), and a click at PixelOf(255) gives speed 255.
// Advancing the clock 5000 ms fires the timer, and the close image leads to "close" then
// "closequery". The WM_APP post is counted in UserMessages.
TEST_F(LayoutTest, HandlersAreBoundByName) {
    TSampleForm* form = ui::NewForm<TSampleForm>(nullptr);
    form->Show();
    ClickControl(*form->cmbStyle, 10, 10);
    Key(*form, VK_ESCAPE);
    ClickControl(*form->trackSpeed, form->trackSpeed->PixelOf(255), 15);
    PostMessage(form->Handle(), WM_APP, 0, 0);
    form->Timer1->SetEnabled(true);
    session.Advance(5000);
    ClickControl(*form->imgClose, 10, 10);
    EXPECT_EQ(form->Events, (std::vector<std::string>{"constructed", "create", "show", "style 1->1", "speed 255",
                                                      "timer", "close", "closequery"}));
    EXPECT_EQ(form->UserMessages, 1);
    delete form;
}

// The host is see-through at the rounded corner and at the sample's hole, and opaque over the body
// at 160,190, where the frame shows the body colour.
TEST_F(LayoutTest, TheSampleWindowIsSeeThroughAroundItsPanelAndInItsHole) {
    TSampleForm* form = ui::NewForm<TSampleForm>(nullptr);
    form->Show();
    TNullWindow& host = HostOf(*form);
    EXPECT_TRUE(host.SeeThrough(0, 0)) << "the rounded corner";
    EXPECT_TRUE(host.SeeThrough(SampleHoleX, SampleHoleY));
    EXPECT_FALSE(host.SeeThrough(160, 190));
    EXPECT_EQ(host.Frame().Pixel(160, 190), SampleBodyArgb);
    delete form;
}

class BadLayout : public LayoutTest {
protected:
    // One method takes click arguments and one takes mouse-button arguments, so the bindings can
    // offer both a matching handler and a mismatched one.
    struct Handlers {
        void Click(TObject*) {}
        void Mouse(TObject*, TMouseButton, TShiftState, int, int) {}
    } handlers;
};

// Each case loads into a fresh form and must throw EReadError whose message contains the reason
// text; loading without an error counts as a failure. The nested string is 100 panels deep, and
// Loop.xml inherits from itself, so both depth limits are reached.
TEST_F(BadLayout, IsRefusedWithTheReason) {
    std::string nested = "<TForm>";
    for (int i = 0; i < 100; ++i) nested += "<TPanel>";
    for (int i = 0; i < 100; ++i) nested += "</TPanel>";
    nested += "</TForm>";
    // 24 is the byte length of the literal, which makes Loop.xml inherit from Loop itself.
    os::WriteWholeFile(dir.Path() + "/Loop.xml", "<TForm Inherits='Loop'/>", 24);
    struct Case {
        const char* Xml;
        const char* Reason;
    };
    const Case cases[] = {
        {"<TForm><TButton Name='a'/></TForm>", "unknown component class \"TButton\""},
        {"<TForm><TImage Name='a' Colour='clRed'/></TForm>", "unknown property \"Colour\""},
        {"<TForm><TImage Name='a' Left='ten'/></TForm>", "Left=\"ten\": not a number"},
        {"<TForm><TImage Name='a' Visible='yes'/></TForm>", "not true or false"},
        {"<TForm Color='clPink'/>", "not a colour"},
        {"<TForm BorderStyle='bsThick'/>", "not a known value"},
        {"<TForm><TImage Name='a' OnClick='Missing'/></TForm>", "no handler of that name"},
        {"<TForm><TImage Name='a' OnClick='MouseHandler'/></TForm>", "does not take this event's arguments"},
        {"<TForm><TImage Name='a'/><TLabel Name='A'/></TForm>", "taken by another component"},
        {"<TForm><TImage Name='a'><TLabel Name='b'/></TImage></TForm>", "holds no controls"},
        // A named element takes up the component of that name: never into itself.
        {"<TForm><TPanel Name='p'><TPanel Name='p'/></TPanel></TForm>", "inside itself"},
        {"<TForm><TPanel Name='p'><TPanel Name='q'><TPanel Name='p'/></TPanel></TPanel></TForm>", "inside itself"},
        {"<TForm><TSmoothComboBox Name='c'><TLabel/></TSmoothComboBox></TForm>", "only Item elements"},
        {"<TFrame/>", "does not fit"},
        {"<TForm><TImage Name='a'></TForm>", "line 1"},
        {"", "document empty"},
        {nested.c_str(), "nested too deeply"},
        {"<TForm Inherits='Loop'/>", "inherits too deeply"},
        {"<TForm Inherits='../Sample'/>", "Cannot read the layout"},
    };
    TLayoutBindings bindings;
    // "Handler" takes click arguments and "MouseHandler" takes mouse arguments, so
    // OnClick='MouseHandler' is found by name but refused for its arguments.
    bindings.Handler("Handler", &handlers, &Handlers::Click).Handler("MouseHandler", &handlers, &Handlers::Mouse);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Xml);
        TForm form(nullptr);
        try {
            ui::LoadLayoutText(&form, c.Xml, dir.Path(), bindings);
            ADD_FAILURE() << "accepted";
        } catch (const EReadError& e) {
            EXPECT_NE(std::string(e.what()).find(c.Reason), std::string::npos) << e.what();
        }
    }
}

// A field binding fails when no component has its name, and also when the named component has
// another type: here a TImage bound to a TLabel pointer.
TEST_F(BadLayout, FieldsMustFindTheirComponent) {
    TImage* image = nullptr;
    TLabel* label = nullptr;
    TForm form(nullptr);
    EXPECT_THROW(ui::LoadLayoutText(&form, "<TForm/>", dir.Path(), TLayoutBindings().Component("a", image)),
                 EReadError);
    TForm other(nullptr);
    EXPECT_THROW(ui::LoadLayoutText(&other, "<TForm><TImage Name='a'/></TForm>", dir.Path(),
                                    TLayoutBindings().Component("a", label)),
                 EReadError);
}

// A picture path climbing out with .., an absolute path, a missing file and a file that is not an
// image each leave their TImage empty, and the load does not throw. A readable picture with
// AutoSize gives its image the picture's width of 22.
TEST_F(BadLayout, UnusablePicturesLeaveTheImageEmpty) {
    // Four bytes of plain text: the file exists but cannot be decoded as a picture.
    os::WriteWholeFile(dir.Path() + "/Sample/Text.png", "text", 4);
    TForm form(nullptr);
    ui::LoadLayoutText(&form,
                       "<TForm>"
                       "<TImage Name='up' Picture='../Sample/Sample/Close.png'/>"
                       "<TImage Name='absolute' Picture='/etc/passwd'/>"
                       "<TImage Name='missing' Picture='Sample/None.png'/>"
                       "<TImage Name='text' Picture='Sample/Text.png'/>"
                       "<TImage Name='good' AutoSize='true' Picture='Sample/Close.png'/>"
                       "</TForm>",
                       dir.Path(), TLayoutBindings());
    for (const wchar_t* name : {L"up", L"absolute", L"missing", L"text"})
        EXPECT_TRUE(dynamic_cast<TImage*>(form.FindComponent(name))->Picture()->Empty()) << os::Utf8FromWide(name);
    EXPECT_EQ(dynamic_cast<TImage*>(form.FindComponent(L"good"))->Width(), 22);
}

// The base layout loads first, and the derived one then changes the same lbl component. The
// caption is replaced, while Left 7 and the form width of 100 come from the base, and the form
// still has one component.
TEST_F(LayoutTest, AnInheritedLayoutIsReadFirstAndCanBeChanged) {
    const char base[] = "<TForm ClientWidth='100'><TLabel Name='lbl' Caption='base' Left='7'/></TForm>";
    os::WriteWholeFile(dir.Path() + "/Base.xml", base, sizeof base - 1);
    TForm form(nullptr);
    TLabel* label = nullptr;
    ui::LoadLayoutText(&form, "<TForm Inherits='Base'><TLabel Name='lbl' Caption='derived'/></TForm>", dir.Path(),
                       TLayoutBindings().Component("lbl", label));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(form.ComponentCount(), 1);
    EXPECT_EQ(label->Caption(), L"derived");
    EXPECT_EQ(label->Left(), 7);
    EXPECT_EQ(form.Width(), 100);
}

}  // namespace
