#pragma once
// The message box. It goes through os::MessageBox, so a test records it
// with os::SetMessageBoxSink (ui/testing has a recorder), and without a
// display it is written to standard error. While the display is open (the
// SDL window system) the box is a window of our own, TMessageForm: drawn
// like every form, titled with the caption (the name the window system
// knows it by), modal, with an OK button that Return and Escape press too.
// It is centred over the main form while that is shown, else on the screen.
#include <optional>

#include "base/Strings.h"
#include "base/Types.h"
#include "os/MessageBox.h"
#include "ui/Forms.h"
#include "ui/Label.h"
#include "ui/Messages.h"

inline constexpr u32 MB_OK = os::MB_OK;
inline constexpr u32 MB_ICONERROR = os::MB_ICONERROR;
inline constexpr u32 MB_ICONWARNING = os::MB_ICONWARNING;
inline constexpr u32 MB_ICONINFORMATION = os::MB_ICONINFORMATION;
inline constexpr u32 MB_SYSTEMMODAL = 0x1000;
inline constexpr int IDOK = os::IDOK;

// Shows the box and returns the button chosen. The owner may be 0.
int MessageBox(HWND owner, const UnicodeString& text, const UnicodeString& caption, u32 type);

// How boxes look. The heading holds the caption: over `HeadingLeft` at the
// left edge and `HeadingRight` repeated leftwards from the right edge, or,
// without pictures, over a band a little darker than the face. The message
// and the button lie on `Face`; `Text` colours every text and, mixed with
// the face, the button. Pixels of exactly the `SeeThrough` colour, when one
// is set, are cut out of the box (the heading pictures' corners).
struct TMessageBoxLook {
    TPixmap HeadingLeft;
    TPixmap HeadingRight;
    TColor Face = clBtnFace;
    TColor Text = clBlack;
    std::optional<TColor> SeeThrough;
};

// The OK button: a rounded face with its caption, lighter under the mouse
// and darker while pressed.
class TMessageButton : public TControl {
public:
    TMessageButton(TComponent* owner, const TMessageBoxLook& look);

    void MouseEnter() override;
    void MouseLeave() override;
    void MouseDown(TMouseButton button, TShiftState shift, int x, int y) override;
    void MouseUp(TMouseButton button, TShiftState shift, int x, int y) override;
    void Paint(TCanvas& canvas) override;

private:
    TColor face_;
    TColor text_;
    bool hot_ = false;
    bool pressed_ = false;
};

class TMessageForm : public TForm {
public:
    TMessageForm(const UnicodeString& text, const UnicodeString& caption, u32 type, const TMessageBoxLook& look);

    void WndProc(TMsg& msg) override;
    void Paint(TCanvas& canvas) override;

    TLabel* CaptionLabel = nullptr;
    TLabel* MessageLabel = nullptr;
    TMessageButton* OkButton = nullptr;

private:
    TMessageBoxLook look_;
    u32 icon_;  // the MB_ICON... part of the type
    int headingHeight_ = 0;
};

namespace ui {
// The look of the boxes shown from now on; the default is a plain one.
void SetMessageBoxLook(const TMessageBoxLook& look);
const TMessageBoxLook& MessageBoxLook();
// Shows the box as a modal window and returns the button chosen (IDOK).
int ShowMessageForm(const UnicodeString& text, const UnicodeString& caption, u32 type);
// For a program asked to close while a box waits for its answer: answers
// the boxes shown now as Escape does, and every box shown from now on at
// once; the text of each of them goes to standard error, as without a
// display.
void AnswerMessageBoxes();
// Tests: boxes wait for their answer again.
void ResetMessageBoxesForTesting();
}  // namespace ui
