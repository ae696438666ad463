/*
 * Builds and shows the message box. The layout constants size a TMessageForm from the measured
 * message, the heading pictures and the icon. TMessageButton draws the single OK button.
 * ShowMessageForm runs the form modally unless AnswerMessageBoxes has switched boxes to printing
 * their text. Two function-local statics hold the shared state: the current look and the answering
 * flag.
 */
#include "ui/Dialogs.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "os/Utf8.h"
#include "ui/Application.h"

namespace {

constexpr int kPad = 16;
constexpr int kIconSize = 32;
constexpr int kIconGap = 12;
constexpr int kPlainHeading = 36;
constexpr int kCaptionGap = 10;  // after the heading's left picture
constexpr int kMinTextWidth = 200;
constexpr int kMaxTextWidth = 420;
constexpr int kMaxWidth = 640;
constexpr int kButtonWidth = 88;
constexpr int kButtonHeight = 30;
constexpr int kFontHeight = -14;

// `a` moved towards `b` by the fraction `t`.
TColor Mix(TColor a, TColor b, double t) {
    // The u8 values become int before subtracting, so mixing works in both directions. For
    // example, 200 towards 100 by 0.5 gives 150, and 0 towards 255 by 0.14 gives lround(35.7),
    // which is 36.
    auto mix = [t](u8 x, u8 y) { return static_cast<u8>(std::lround(x + (y - x) * t)); };
    return RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)), mix(GetBValue(a), GetBValue(b)));
}

// The icon of the box's kind, in a square of kIconSize at (x, y): a red
// disc with a cross for errors, an amber triangle with "!" for warnings, a
// blue disc with "i" for information.
void DrawIcon(cairo_t* cr, u32 icon, int x, int y) {
    const double s = kIconSize, cx = x + s / 2, cy = y + s / 2;
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    // Any value other than MB_ICONWARNING draws a disc, and any disc that is not for an error is
    // the blue information one.
    if (icon == MB_ICONWARNING) {
        cairo_move_to(cr, cx, y + 2);
        cairo_line_to(cr, x + s - 1, y + s - 3);
        cairo_line_to(cr, x + 1, y + s - 3);
        cairo_close_path(cr);
        cairo_set_source_rgb(cr, 1.0, 0.73, 0.0);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        cairo_set_line_width(cr, 3);
        cairo_move_to(cr, cx, y + 11);
        cairo_line_to(cr, cx, y + 20);
        cairo_stroke(cr);
        cairo_arc(cr, cx, y + 25, 1.8, 0, 2 * M_PI);
        cairo_fill(cr);
    } else {
        cairo_arc(cr, cx, cy, s / 2 - 1, 0, 2 * M_PI);
        if (icon == MB_ICONERROR) cairo_set_source_rgb(cr, 0.91, 0.07, 0.14);
        else cairo_set_source_rgb(cr, 0.0, 0.47, 0.84);
        cairo_fill(cr);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_set_line_width(cr, 3);
        if (icon == MB_ICONERROR) {
            cairo_move_to(cr, cx - 6, cy - 6);
            cairo_line_to(cr, cx + 6, cy + 6);
            cairo_move_to(cr, cx + 6, cy - 6);
            cairo_line_to(cr, cx - 6, cy + 6);
            cairo_stroke(cr);
        } else {
            cairo_move_to(cr, cx, cy - 1);
            cairo_line_to(cr, cx, cy + 8);
            cairo_stroke(cr);
            cairo_arc(cr, cx, cy - 7, 1.8, 0, 2 * M_PI);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

// Only these three values of type & 0xF0 draw an icon; with any other value the message starts at
// kPad.
bool HasIcon(u32 icon) { return icon == MB_ICONERROR || icon == MB_ICONWARNING || icon == MB_ICONINFORMATION; }

void SetTextFont(TFont& font, const TMessageBoxLook& look, TFontStyles style) {
    font.SetHeight(kFontHeight);
    font.SetColor(look.Text);
    font.SetStyle(style);
}

TMessageBoxLook& CurrentLook() {
    // The look is a function-local static, so it is built on first use and every later box shares
    // it.
    static TMessageBoxLook look;
    return look;
}

// Set by AnswerMessageBoxes: boxes no longer wait.
bool& AnsweringAll() {
    static bool answering = false;
    return answering;
}

}  // namespace

int MessageBox(HWND, const UnicodeString& text, const UnicodeString& caption, u32 type) {
    // The owner is not used; the text and caption go to os::MessageBox as UTF-8.
    return os::MessageBox(os::Utf8FromWide(text), os::Utf8FromWide(caption), type);
}

// ---- TMessageButton ----

TMessageButton::TMessageButton(TComponent* owner, const TMessageBoxLook& look)
    : TControl(owner), face_(look.Face), text_(look.Text) {}

void TMessageButton::MouseEnter() {
    hot_ = true;
    Invalidate();
    TControl::MouseEnter();
}

void TMessageButton::MouseLeave() {
    hot_ = false;
    Invalidate();
    TControl::MouseLeave();
}

void TMessageButton::MouseDown(TMouseButton button, TShiftState shift, int x, int y) {
    // Only a left press shows the pressed face, but every press repaints.
    if (button == mbLeft) pressed_ = true;
    Invalidate();
    TControl::MouseDown(button, shift, x, y);
}

void TMessageButton::MouseUp(TMouseButton button, TShiftState shift, int x, int y) {
    if (button == mbLeft) pressed_ = false;
    Invalidate();
    TControl::MouseUp(button, shift, x, y);
}

void TMessageButton::Paint(TCanvas& canvas) {
    cairo_t* cr = canvas.Context();
    if (!cr) return;
    cairo_save(cr);
    // The 0.5 offset and the size cut by one put the one-pixel border on pixel centres.
    RoundedRectangle(cr, 0.5, 0.5, Width() - 1, Height() - 1, 4);
    // The face is mixed 14% towards the text colour at rest, 22% under the mouse and 32% while
    // pressed; the border is mixed halfway.
    SetSourceColor(cr, Mix(face_, text_, pressed_ ? 0.32 : hot_ ? 0.22 : 0.14));
    cairo_fill_preserve(cr);
    SetSourceColor(cr, Mix(face_, text_, 0.5));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    cairo_restore(cr);
    TFont font;
    font.SetHeight(kFontHeight);
    font.SetColor(text_);
    DrawText(cr, font, L"OK", {0, 0, Width(), Height()}, false, taCenter, tlCenter);
}

// ---- TMessageForm ----

TMessageForm::TMessageForm(const UnicodeString& text, const UnicodeString& caption, u32 type,
                           const TMessageBoxLook& look)
    : TForm(nullptr), look_(look), icon_(type & 0xF0) {
    SetCaption(caption);
    SetBorderStyle(bsNone);
    SetPosition(poMainFormCenter);
    SetColor(look_.Face);
    if (look_.SeeThrough) {
        SetTransparentColor(true);
        SetTransparentColorValue(*look_.SeeThrough);
    }
    // The heading is as tall as the taller picture, or kPlainHeading when there are no pictures.
    headingHeight_ = std::max(look_.HeadingLeft.Height(), look_.HeadingRight.Height());
    if (headingHeight_ == 0) headingHeight_ = kPlainHeading;

    CaptionLabel = new TLabel(this);
    CaptionLabel->SetParent(this);
    SetTextFont(*CaptionLabel->Font(), look_, fsBold);
    CaptionLabel->SetCaption(caption);
    // With a left picture the caption starts kCaptionGap past it, otherwise at the margin.
    const int captionLeft = look_.HeadingLeft.Empty() ? kPad : look_.HeadingLeft.Width() + kCaptionGap;
    CaptionLabel->SetLeft(captionLeft);
    CaptionLabel->SetTop((headingHeight_ - CaptionLabel->Height()) / 2);

    MessageLabel = new TLabel(this);
    MessageLabel->SetParent(this);
    SetTextFont(*MessageLabel->Font(), look_, 0);
    const int textLeft = HasIcon(icon_) ? kPad + kIconSize + kIconGap : kPad;
    const int textWidth = std::clamp(MeasureText(*MessageLabel->Font(), text, 0).X, kMinTextWidth, kMaxTextWidth);
    MessageLabel->SetBounds(textLeft, 0, textWidth, 0);
    MessageLabel->SetWordWrap(true);
    MessageLabel->SetCaption(text);
    const int bodyTop = headingHeight_ + kPad;
    int textTop = bodyTop;
    // Text shorter than the icon is centred on it. For example, a height of 17 gives textTop + (32
    // - 17) / 2, which is textTop + 7.
    if (HasIcon(icon_) && MessageLabel->Height() < kIconSize) textTop += (kIconSize - MessageLabel->Height()) / 2;
    MessageLabel->SetTop(textTop);
    // The body ends at whichever is lower, the bottom of the icon or the bottom of the text.
    const int bodyBottom = std::max(HasIcon(icon_) ? bodyTop + kIconSize : bodyTop, textTop + MessageLabel->Height());

    // The width is the widest of text, caption and button, plus the right margin, capped at 640.
    // For example, textLeft 60 + 420 + 16 gives 496.
    const int width = std::min(kMaxWidth, std::max({textLeft + textWidth, captionLeft + CaptionLabel->Width(),
                                                    kButtonWidth + kPad}) + kPad);
    OkButton = new TMessageButton(this, look_);
    OkButton->SetParent(this);
    // The button is right-aligned kPad from the right edge and kPad below the body; the form's
    // height then ends kPad below the button.
    OkButton->SetBounds(width - kPad - kButtonWidth, bodyBottom + kPad, kButtonWidth, kButtonHeight);
    OkButton->OnClick = [this](TObject*) { SetModalResult(mrOk); };
    SetBounds(0, 0, width, OkButton->Top() + kButtonHeight + kPad);
}

void TMessageForm::WndProc(TMsg& msg) {
    // The only button answers Return and Escape alike.
    if (msg.message == WM_KEYDOWN && (msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE)) {
        SetModalResult(mrOk);
        return;
    }
    TForm::WndProc(msg);
}

void TMessageForm::Paint(TCanvas& canvas) {
    cairo_t* cr = canvas.Context();
    if (!cr) return;
    canvas.BrushColor = look_.Face;
    canvas.FillRect({0, 0, Width(), Height()});
    // The darker band is drawn only when neither heading picture is set.
    if (look_.HeadingLeft.Empty() && look_.HeadingRight.Empty()) {
        canvas.BrushColor = Mix(look_.Face, look_.Text, 0.12);
        canvas.FillRect({0, 0, Width(), headingHeight_});
    }
    const int step = look_.HeadingRight.Width();
    // The right picture is tiled leftwards from the right edge until a tile reaches the left
    // picture's width. For example, width 300, step 40 and a 64-wide left picture give tiles at
    // 260, 220, 180, 140, 100 and 60. A step of 0 skips the loop.
    for (int x = Width() - step; step > 0; x -= step) {
        DrawPixmap(cr, look_.HeadingRight, x, 0);
        if (x <= look_.HeadingLeft.Width()) break;
    }
    // The left picture is drawn last, so it covers any tile that overlaps it.
    DrawPixmap(cr, look_.HeadingLeft, 0, 0);
    if (HasIcon(icon_)) DrawIcon(cr, icon_, kPad, headingHeight_ + kPad);
}

// ---- the box ----

namespace ui {

void SetMessageBoxLook(const TMessageBoxLook& look) { CurrentLook() = look; }

const TMessageBoxLook& MessageBoxLook() { return CurrentLook(); }

int ShowMessageForm(const UnicodeString& text, const UnicodeString& caption, u32 type) {
    // When answering is already on, no form is built; the text goes to PrintMessageBox and its
    // result is returned.
    if (!AnsweringAll()) {
        auto box = std::make_unique<TMessageForm>(text, caption, type, MessageBoxLook());
        box->ShowModal();
        // The form's only result is mrOk, so IDOK is returned without reading it.
        if (!AnsweringAll()) return IDOK;
        // A close request answered it, perhaps before anyone saw it: one
        // that came while the box was being met is taken only by its wait.
    }
    return os::PrintMessageBox(os::Utf8FromWide(text), os::Utf8FromWide(caption));
}

void AnswerMessageBoxes() {
    // The flag is set before the open boxes are answered, so each box whose ShowModal then returns
    // also sees it and prints its text.
    AnsweringAll() = true;
    // Every message form is a box being shown, nested ones too.
    for (TForm* form : Application->Forms())
        if (auto* box = dynamic_cast<TMessageForm*>(form)) box->SetModalResult(mrOk);
}

void ResetMessageBoxesForTesting() { AnsweringAll() = false; }

}  // namespace ui
