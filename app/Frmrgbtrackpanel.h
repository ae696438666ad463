#pragma once
// TRgbTrackPanel: three vertical bars, red, green and blue, 0 at the bottom
// and 255 at the top, beside the colour wheel. The wheel positions them
// (SetRgbPanelColor); the panel reports the bars' colour only when the
// user releases a bar with the left button after a change.
#include <functional>

#include "app/Frmbasepanel.h"
#include "lighting/Nv76e885.h"
#include "ui/SmoothTrackBar.h"

class TRgbTrackPanel : public TBasePanel {
public:
    explicit TRgbTrackPanel(TComponent* owner);
    ~TRgbTrackPanel() override;

    // Stores the value and enables or disables the three bars.
    void SetEnabled(bool enabled) override;
    bool InitUI() override;
    void ReleaseUI() override;
    bool PostInitUI() override;
    // Sizes the panel to its frame picture.
    bool UpdateLayout() override;

    // Positions the bars from a colour value 0x00RRGGBB (the top byte is
    // ignored); reports nothing.
    void SetRgbPanelColor(u32 colour);

    // ---- handlers of the three bars ----
    void OnTrackBarChange(TObject* Sender);
    void OnTrackBarMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void OnTrackBarMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    TImage* imgBackgroung = nullptr;
    TImage* imgTrackPanel = nullptr;
    TSmoothTrackBar* trackRed = nullptr;
    TSmoothTrackBar* trackGreen = nullptr;
    TSmoothTrackBar* trackBlue = nullptr;

    BgrColor Color;        // the bars' positions as last copied
    bool Changed = false;  // a bar moved since the last report
    // The report: the colour value 0x00RRGGBB.
    std::function<void(u32 colour)> OnColorChanged;

private:
    void CopyBars();
};
