/*
 * Three colour bars that the colour wheel positions and that report back only when a left-button
 * release ends a change. Each bar move copies the positions into Color and sets Changed; the
 * release clears Changed and hands ColorValue(Color) to OnColorChanged.
 */
#include "app/Frmrgbtrackpanel.h"

#include "ui/Layout.h"

TRgbTrackPanel::TRgbTrackPanel(TComponent* owner) : TBasePanel(owner) {
    TLayoutBindings b;
    b.Component("imgBackgroung", imgBackgroung)
        .Component("imgTrackPanel", imgTrackPanel)
        .Component("trackRed", trackRed)
        .Component("trackGreen", trackGreen)
        .Component("trackBlue", trackBlue)
        .Handler("OnTrackBarChange", this, &TRgbTrackPanel::OnTrackBarChange)
        .Handler("OnTrackBarMouseDown", this, &TRgbTrackPanel::OnTrackBarMouseDown)
        .Handler("OnTrackBarMouseUp", this, &TRgbTrackPanel::OnTrackBarMouseUp);
    ui::LoadLayout(this, "Frmrgbtrackpanel", b);
    Changed = false;
    OnColorChanged = nullptr;
    InitUI();
}

TRgbTrackPanel::~TRgbTrackPanel() { ReleaseUI(); }

void TRgbTrackPanel::SetEnabled(bool enabled) {
    Enabled = enabled;
    for (TSmoothTrackBar* bar : {trackRed, trackGreen, trackBlue}) bar->SetEnabled(enabled);
}

bool TRgbTrackPanel::InitUI() { return true; }

void TRgbTrackPanel::ReleaseUI() {}

bool TRgbTrackPanel::PostInitUI() { return true; }

bool TRgbTrackPanel::UpdateLayout() {
    SetBounds(Left(), Top(), imgTrackPanel->Width(), imgTrackPanel->Height());
    return true;
}

void TRgbTrackPanel::SetRgbPanelColor(u32 colour) {
    const BgrColor c = ColorFromValue(colour);
    trackRed->SetPosition(c.Red);
    trackGreen->SetPosition(c.Green);
    trackBlue->SetPosition(c.Blue);
}

// Each position is cast to u8, so the 0 to 255 range of the bars fits a channel exactly.
void TRgbTrackPanel::CopyBars() {
    Color.Red = static_cast<u8>(trackRed->Position());
    Color.Green = static_cast<u8>(trackGreen->Position());
    Color.Blue = static_cast<u8>(trackBlue->Position());
}

void TRgbTrackPanel::OnTrackBarChange(TObject*) {
    Changed = true;
    CopyBars();
}

void TRgbTrackPanel::OnTrackBarMouseDown(TObject*, TMouseButton, TShiftState, int, int) {}

void TRgbTrackPanel::OnTrackBarMouseUp(TObject*, TMouseButton Button, TShiftState, int, int) {
    if (Button != mbLeft || !Changed) return;
    // Changed is cleared before the handler check. A release with no handler still ends the
    // change, and later releases report nothing until a bar moves again.
    Changed = false;
    if (!OnColorChanged) return;
    // The positions are read again here rather than relying on the copy made at the last change
    // event.
    CopyBars();
    OnColorChanged(ColorValue(Color));
}
