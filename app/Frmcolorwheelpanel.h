#pragma once
// TColorWheelPanel: the window's colour picker. A hue ring around a
// saturation/lightness square (saturation grows to the right, lightness
// upward), a preview swatch in the corner and the RGB bars to the right.
// The user drags on the ring for the hue and in the square for saturation
// and lightness; the owner hears of it through OnColorChanging (every move
// of a drag) and OnColorChanged (the left button released at the end of a
// drag on the wheel, or on an RGB bar).
//
// Every picture comes from the theme; the panel paints only the square's
// gradient for the current hue. Paints compose the layers off screen: a
// drag draws straight to the window, a release (or a colour set by the
// owner) paints into the wheel's picture.
//
// The numbers: hue 0 lies at 3 o'clock and grows counter-clockwise; pi is
// taken as 3.14159 and every conversion to an integer truncates toward
// zero, so a colour set by the owner comes back as the colour of the
// rounded marker positions (pure blue as 0, 1, 255).
#include <functional>
#include <memory>

#include "app/Frmbasepanel.h"
#include "lighting/Nv76e885.h"
#include "ui/Gdiplus.h"

class TRgbTrackPanel;

class TColorWheelPanel : public TBasePanel {
public:
    // The ring's marker sits this far from the centre; the ring takes
    // presses from kRingInner to kRingOuter.
    static constexpr int kMarkerRadius = 118;
    static constexpr float kRingInner = 102.5f;
    static constexpr float kRingOuter = 138.5f;
    static constexpr double kPi = 3.14159;

    // Starts on pure red, painted into the picture.
    explicit TColorWheelPanel(TComponent* owner);
    ~TColorWheelPanel() override;

    // Sets Enabled, the wheel and the bars: on paints the wheel, off shows
    // the theme's disabled picture.
    void SetEnabled(bool enabled) override;
    // Hides the bars' placeholder and builds the bars in its place.
    bool InitUI() override;
    // Frees the pictures (FreeImages).
    void ReleaseUI() override;
    bool PostInitUI() override;
    // The wheel and the bars side by side.
    bool UpdateLayout() override;

    // The wheel (reacting and painted) and the bars on their own; Enabled
    // stays as it is.
    void SetWheelEnabled(bool wheel, bool bars);
    // Moves the markers to the colour and paints (into the picture or on
    // the window); the bars show the colour too (during a drag the colour
    // of the markers). Reports nothing.
    void SetColorWheelPanelColor(u8 red, u8 green, u8 blue, bool toPicture);
    // The bars' report (a bar released): the wheel takes the colour and
    // reports it as changing, then as changed.
    void RgbBarsChanged(u32 colour);
    // Composes the wheel; nothing unless Enabled and WheelEnabled.
    void PaintWheel(bool toPicture);

    // ---- geometry, in imgColorWheel coordinates ----
    static bool IsInRing(int x, int y);
    // Inside the square, its border excluded.
    bool IsInSquare(int x, int y) const;
    // Into the square, its border included.
    TPoint ClampToSquare(TPoint point) const;
    // From RingPoint: Hue and the marker's top-left; false (nothing
    // changed) when the point is the centre.
    bool RingMarkerPosition(TPoint& marker);
    // Hsl from Color, and RingPoint from its hue.
    void RingPointFromHue();
    // SquarePoint from Hsl's saturation and lightness.
    void SquarePointFromHsl();
    // Color from Hue and the clamped SquarePoint.
    void ColorFromMarkers();

    // ---- handlers of imgColorWheel ----
    void imgColorWheelMouseDown(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);
    void imgColorWheelMouseMove(TObject* Sender, TShiftState Shift, int X, int Y);
    void imgColorWheelMouseUp(TObject* Sender, TMouseButton Button, TShiftState Shift, int X, int Y);

    TImage* imgBackgroung = nullptr;
    TImage* imgColorWheel = nullptr;
    TImage* imgRgbTrackPanel = nullptr;

    float Hue = 0;  // of the ring marker, degrees
    TRect SquareRect{94, 94, 208, 208};
    BgrColor Color;
    HslColor Hsl;  // of the colour last set by the owner
    bool DraggingRing = false;
    bool DraggingSquare = false;
    TPoint RingPoint;
    TPoint SquarePoint;
    TRgbTrackPanel* RgbTrackPanel = nullptr;
    bool WheelEnabled = true;
    bool RgbEnabled = true;
    // Colour values 0x00RRGGBB.
    std::function<void(u32 colour)> OnColorChanging;
    std::function<void(u32 colour)> OnColorChanged;

    std::unique_ptr<Gdiplus::Image> BackgroundImage;
    std::unique_ptr<Gdiplus::Image> WheelImage;
    std::unique_ptr<TPngImage> WheelPicture;
    std::unique_ptr<Gdiplus::Image> RingMarkerImage;
    std::unique_ptr<Gdiplus::Image> SquareMarkerImage;
    std::unique_ptr<Gdiplus::Image> SwatchFrameImage;
    std::unique_ptr<Gdiplus::Image> SwatchImage;  // made and freed within each paint

private:
    // The markers and the paint for the colour; the bars only during a drag.
    void ShowColor(u8 red, u8 green, u8 blue, bool toPicture);
    void LoadImages();
    void FreeImages();
    // The path of the theme item's file of that state (empty when none).
    UnicodeString ThemeFile(const wchar_t* component, int index, const wchar_t* state) const;
    // The wheel's centre (half its picture's size).
    TPoint Centre() const;
    // The layers of the wheel, without the window's background.
    void ComposeLayers(Gdiplus::Bitmap& target);
    // The square's gradient for Hue, one pixel per saturation and lightness.
    void PaintSquare(Gdiplus::Graphics& graphics);
    // SwatchImage: the swatch picture in Color, its transparency kept.
    void MakeSwatch();
    // The layers on the window, over the background the owner shows there.
    void ShowOnWindow(const Gdiplus::Bitmap& layers);
    void ShowDisabled();

    TPoint RingMarker{247, 130};  // last drawn; kept while the ring point is the centre
    std::unique_ptr<Gdiplus::Image> SwatchTemplate;  // the swatch picture as the theme has it
};
