/*
 * A colour picker with a hue ring around a saturation/lightness square, beside an RGB-bars panel.
 * Mouse handlers move RingPoint or SquarePoint, and PaintWheel then composes the theme's layers
 * off screen. ComposeLayers derives Hue from the ring point and Color from the square point, so
 * after each composed paint Color follows the markers. The owner sets a colour through
 * SetColorWheelPanelColor, which places the markers from the colour's HSL before painting; the
 * bars report back through RgbBarsChanged. The drag flags decide whether the bars are fed and
 * whether a paint goes to the window or into the picture.
 */
#include "app/Frmcolorwheelpanel.h"

#include <cmath>

#include "app/Frmrgbtrackpanel.h"
#include "common/Debugconsole.h"
#include "lighting/Kvrxmlbase.h"
#include "lighting/Statepictures.h"
#include "ui/Layout.h"

namespace {

void Trace(const char* text) { TDebugConsole::Instance(false)->WriteStatusA("", text, 12); }

// Draws a picture 1:1 through the identity colour matrix; a picture that
// failed to load draws nothing.
void DrawLayer(Gdiplus::Graphics& graphics, Gdiplus::Image* image, int x, int y) {
    if (!image) return;
    Gdiplus::ImageAttributes attributes;
    const Gdiplus::ColorMatrix identity = Gdiplus::IdentityColorMatrix();
    attributes.SetColorMatrix(&identity);
    const int w = static_cast<int>(image->GetWidth()), h = static_cast<int>(image->GetHeight());
    graphics.DrawImage(image, Gdiplus::Rect{x, y, w, h}, 0, 0, w, h, Gdiplus::UnitPixel, &attributes);
}

// With kPi at 3.14159, 90 degrees becomes 1.570795, slightly under a true quarter turn.
float Radians(float degrees) { return static_cast<float>(degrees * TColorWheelPanel::kPi / 180); }

}  // namespace

// Order matters here. The placeholder is moved before InitUI copies its position to the bars, and
// the pictures are loaded before the first paint. That paint puts pure red into the picture and,
// with no drag running, into the bars.
TColorWheelPanel::TColorWheelPanel(TComponent* owner) : TBasePanel(owner) {
    TLayoutBindings b;
    b.Component("imgBackgroung", imgBackgroung)
        .Component("imgColorWheel", imgColorWheel)
        .Component("imgRgbTrackPanel", imgRgbTrackPanel)
        .Handler("imgColorWheelMouseDown", this, &TColorWheelPanel::imgColorWheelMouseDown)
        .Handler("imgColorWheelMouseMove", this, &TColorWheelPanel::imgColorWheelMouseMove)
        .Handler("imgColorWheelMouseUp", this, &TColorWheelPanel::imgColorWheelMouseUp);
    ui::LoadLayout(this, "Frmcolorwheelpanel", b);
    // BgrColor takes blue, green, red in that order, so this is red 255.
    Color = BgrColor{0, 0, 255};
    Hsl = RgbToHsl(ColorValue(Color));
    imgRgbTrackPanel->SetLeft(332);
    imgRgbTrackPanel->SetTop(9);
    OnColorChanging = nullptr;
    OnColorChanged = nullptr;
    InitUI();
    LoadImages();
    SetColorWheelPanelColor(255, 0, 0, true);
}

// Frees only the pictures; the bars panel was created with this panel as its owner.
TColorWheelPanel::~TColorWheelPanel() { ReleaseUI(); }

bool TColorWheelPanel::InitUI() {
    imgRgbTrackPanel->Hide();
    // The bars take the placeholder's place, and their report is routed to RgbBarsChanged.
    RgbTrackPanel = new TRgbTrackPanel(this);
    RgbTrackPanel->SetParent(this);
    RgbTrackPanel->SetLeft(imgRgbTrackPanel->Left());
    RgbTrackPanel->SetTop(imgRgbTrackPanel->Top());
    RgbTrackPanel->UpdateLayout();
    RgbTrackPanel->OnColorChanged = [this](u32 colour) { RgbBarsChanged(colour); };
    return true;
}

void TColorWheelPanel::ReleaseUI() { FreeImages(); }

bool TColorWheelPanel::PostInitUI() { return true; }

bool TColorWheelPanel::UpdateLayout() {
    // Width is the wheel's width plus the placeholder's left and width; height is the wheel's
    // alone.
    SetBounds(Left(), Top(), imgColorWheel->Width() + imgRgbTrackPanel->Left() + imgRgbTrackPanel->Width(),
              imgColorWheel->Height());
    return true;
}

// ---- pictures ----

UnicodeString TColorWheelPanel::ThemeFile(const wchar_t* component, int index, const wchar_t* state) const {
    // Returns empty when the item, its state or its file name is missing, or when the name would
    // leave the theme folder.
    const TUIItem* item = ThemeConf->GetItem(component, index);
    if (!item) return {};
    const auto file = item->Files.find(state);
    // The catalogue refuses names that leave its folder; checked again
    // here, where the name becomes a path.
    if (file == item->Files.end() || file->second.empty() || !IsContainedName(file->second)) return {};
    return PathInFolder(ThemeConf->GetThemeFolder(), file->second);
}

void TColorWheelPanel::LoadImages() {
    // The theme catalogue has decoded each file already: the images show
    // its pixels, without a copy.
    const auto load = [this](std::unique_ptr<Gdiplus::Image>& image, const wchar_t* component, int index,
                             const wchar_t* state) {
        // An image already made is kept, so a repeated call loads only what is missing.
        if (image) return;
        image = std::make_unique<Gdiplus::Image>(PixmapOfPicture(ThemeConf->GetPicture(component, index, state)));
    };
    load(BackgroundImage, L"MainPanel", 0, L"Normal");
    load(WheelImage, L"ColorWheel", 0, L"Normal");
    // WheelPicture is read from the theme file itself, and when it loads, its size sets the size
    // of the composed layers. A failed load is logged and leaves it empty, and PaintWheel then
    // uses imgColorWheel's size instead.
    if (!WheelPicture) {
        WheelPicture = std::make_unique<TPngImage>();
        try {
            WheelPicture->LoadFromFile(ThemeFile(L"ColorWheel", 0, L"Normal"));
        } catch (const Exception& e) {
            TDebugConsole::Instance(false)->WriteStatus(L"ColorWheel", e.Message, 12);
        }
    }
    load(RingMarkerImage, L"ColorWheelPanel", 1, L"Selected");
    load(SquareMarkerImage, L"ColorWheelPanel", 1, L"Normal");
    load(SwatchFrameImage, L"ColorWheelPanel", 2, L"Normal");
    // The template itself is never drawn; each paint recolours a copy of it.
    load(SwatchTemplate, L"ColorWheelPanel", 2, L"Selected");
}

void TColorWheelPanel::FreeImages() {
    SwatchImage.reset();
    SwatchFrameImage.reset();
    SquareMarkerImage.reset();
    RingMarkerImage.reset();
    WheelPicture.reset();
    WheelImage.reset();
    BackgroundImage.reset();
    SwatchTemplate.reset();
}

// ---- enabling ----

void TColorWheelPanel::ShowDisabled() {
    // Replaces only the picture; the next enabled paint overwrites it.
    AssignArgbPicture(imgColorWheel, ThemeConf->GetPicture(L"ColorWheelPanel", 0, L"Disabled"));
}

void TColorWheelPanel::SetEnabled(bool enabled) {
    Enabled = enabled;
    WheelEnabled = enabled;
    RgbEnabled = enabled;
    // Turning on paints into the picture, so the wheel replaces the disabled picture.
    if (enabled) PaintWheel(true);
    else ShowDisabled();
    RgbTrackPanel->SetEnabled(enabled);
}

// Enabled is left alone, so while it is false the wheel stays unpainted even when wheel is true.
void TColorWheelPanel::SetWheelEnabled(bool wheel, bool bars) {
    WheelEnabled = wheel;
    RgbEnabled = bars;
    if (wheel) PaintWheel(true);
    else ShowDisabled();
    RgbTrackPanel->SetEnabled(bars);
}

// ---- geometry ----

TPoint TColorWheelPanel::Centre() const {
    // Truncates, so a 301-pixel-wide wheel has its centre at 150.
    return {static_cast<int>(imgColorWheel->Width() * 0.5), static_cast<int>(imgColorWheel->Height() * 0.5)};
}

bool TColorWheelPanel::IsInRing(int x, int y) {
    // Distance is measured from the fixed point 150,150. A press at 270,150 is 120 away and falls
    // in the ring; a press at 250,150 is 100 away and does not.
    const float dx = static_cast<float>(x - 150), dy = static_cast<float>(y - 150);
    const float distance = std::sqrt(dx * dx + dy * dy);
    return distance >= kRingInner && distance <= kRingOuter;
}

bool TColorWheelPanel::IsInSquare(int x, int y) const {
    // The test is strict: x = 94, on SquareRect's left edge, is refused, although ClampToSquare
    // keeps 94.
    return x > SquareRect.Left && x < SquareRect.Right && y > SquareRect.Top && y < SquareRect.Bottom;
}

TPoint TColorWheelPanel::ClampToSquare(TPoint p) const {
    p.X = std::max(SquareRect.Left, std::min(p.X, SquareRect.Right));
    p.Y = std::max(SquareRect.Top, std::min(p.Y, SquareRect.Bottom));
    return p;
}

bool TColorWheelPanel::RingMarkerPosition(TPoint& marker) {
    const TPoint c = Centre();
    const float dx = static_cast<float>(RingPoint.X - c.X), dy = static_cast<float>(RingPoint.Y - c.Y);
    // At the centre there is no angle, so Hue and the marker stay as they were.
    if (dx == 0 && dy == 0) return false;
    float angle;
    if (dx == 0) {
        angle = dy < 0 ? 90.0f : 270.0f;
    } else if (dy == 0) {
        angle = dx > 0 ? 0.0f : 180.0f;
    } else {
        const float a = static_cast<float>(std::atan(dy / dx) * 180 / kPi);
        // Screen y grows downward, so the angle runs counter-clockwise from 3 o'clock. For dx 10,
        // dy -10, atan gives -45 and the angle is 45. For -10,-10 it is 45, giving 135. For -10,10
        // it is -45, giving 225. For 10,10 it is 45, giving 315.
        angle = dx > 0 && dy < 0 ? -a : dx < 0 ? 180 - a : 360 - a;
    }
    Hue = angle;
    // Adding 90 degrees swaps the roles of sin and cos. X becomes the centre plus 118 times
    // cos(angle), and Y the centre minus 118 times sin(angle), each moved 20 left and up to the
    // marker picture's top-left.
    const double t = Radians(angle + 90);
    marker.Y = static_cast<int>(std::cos(t) * kMarkerRadius + c.Y - 20);
    marker.X = static_cast<int>(std::sin(t) * kMarkerRadius + c.X - 20);
    return true;
}

void TColorWheelPanel::RingPointFromHue() {
    // Hsl is refreshed from Color here. Its hue places RingPoint on the marker circle, as a press
    // there would, without the marker's 20-pixel offset.
    Hsl = RgbToHsl(ColorValue(Color));
    const TPoint c = Centre();
    const double t = Radians(static_cast<float>(Hsl.Hue + 90));
    RingPoint.X = static_cast<int>(c.X + kMarkerRadius * std::sin(t));
    RingPoint.Y = static_cast<int>(c.Y + kMarkerRadius * std::cos(t));
}

void TColorWheelPanel::SquarePointFromHsl() {
    const int width = SquareRect.Right - SquareRect.Left, height = SquareRect.Bottom - SquareRect.Top;
    // Saturation runs left to right and lightness bottom to top. Saturation 1 and lightness 0.5
    // give x = 94 + 114 = 208 and y = 114 - 57 + 94 = 151.
    SquarePoint.X = static_cast<int>(SquareRect.Left + width * Hsl.Saturation);
    SquarePoint.Y = static_cast<int>(height - height * Hsl.Lightness + SquareRect.Top);
}

void TColorWheelPanel::ColorFromMarkers() {
    const TPoint p = ClampToSquare(SquarePoint);
    const double width = SquareRect.Right - SquareRect.Left, height = SquareRect.Bottom - SquareRect.Top;
    // The inverse of SquarePointFromHsl, applied to the clamped point: 208,151 gives saturation
    // 114/114 = 1 and lightness (114 - 57)/114 = 0.5.
    Color = HslToRgb(Hue, (p.X - SquareRect.Left) / width, (height - (p.Y - SquareRect.Top)) / height);
}

// ---- colour ----

void TColorWheelPanel::SetColorWheelPanelColor(u8 red, u8 green, u8 blue, bool toPicture) {
    ShowColor(red, green, blue, toPicture);
    // The owner's colour (a channel shown) moves the bars too: left where
    // they were, a move of one bar would mix in the others' stale values.
    if (!DraggingRing && !DraggingSquare) RgbTrackPanel->SetRgbPanelColor(ColorValue(BgrColor{blue, green, red}));
}

void TColorWheelPanel::ShowColor(u8 red, u8 green, u8 blue, bool toPicture) {
    // Color is taken as given, but a composed paint recomputes it from the markers, so during a
    // drag the bars receive the marker colour.
    Color = BgrColor{blue, green, red};
    RingPointFromHue();
    SquarePointFromHsl();
    Trace("SetColorWheelPanelColor");
    PaintWheel(toPicture);
    // Only during a drag are the bars fed from here. Otherwise SetColorWheelPanelColor feeds them,
    // and RgbBarsChanged leaves them where the user put them.
    if (DraggingRing || DraggingSquare) {
        Trace("SetRgbPanelColor");
        RgbTrackPanel->SetRgbPanelColor(ColorValue(Color));
    }
}

void TColorWheelPanel::RgbBarsChanged(u32 colour) {
    // The reports below carry the bars' own value, not the marker colour the paint derives from
    // it.
    Color = ColorFromValue(colour);
    ShowColor(Color.Red, Color.Green, Color.Blue, true);  // the bars stay where the user put them
    if (OnColorChanging) OnColorChanging(colour);
    // A bar released is a finished change, as the end of a drag on the wheel.
    if (OnColorChanged) OnColorChanged(colour);
}

// ---- painting ----

void TColorWheelPanel::PaintSquare(Gdiplus::Graphics& graphics) {
    const int width = SquareRect.Right - SquareRect.Left, height = SquareRect.Bottom - SquareRect.Top;
    // Each column a saturation, each row a lightness (black along the
    // bottom), filled pixel by pixel in opaque colours and laid down at once.
    Gdiplus::Bitmap square(width, height);
    TPixmap& pixels = square.Pixels();
    // Without pixels nothing is drawn and the square layer is skipped.
    if (pixels.Empty()) return;
    for (int j = 0; j < height; ++j) {
        // Row height-1-j gets lightness j/height, so the bottom row is lightness 0. Each pixel is
        // forced opaque through its top byte.
        u32* row = pixels.Row(height - 1 - j);
        for (int i = 0; i < width; ++i)
            row[i] = 0xFF000000u | ColorValue(HslToRgb(Hue, static_cast<double>(i) / width, static_cast<double>(j) / height));
    }
    pixels.MarkDirty();
    DrawLayer(graphics, &square, SquareRect.Left - 1, SquareRect.Top);
}

void TColorWheelPanel::MakeSwatch() {
    SwatchImage.reset();
    // With no usable template, SwatchImage stays empty and the swatch layer is skipped.
    if (!SwatchTemplate || SwatchTemplate->GetLastStatus() != Gdiplus::Ok) return;
    auto swatch = std::make_unique<Gdiplus::Bitmap>(SwatchTemplate->GetWidth(), SwatchTemplate->GetHeight());
    swatch->Pixels() = SwatchTemplate->Pixels();
    RecolourKeepingAlpha(swatch->Pixels(), Color.Red, Color.Green, Color.Blue);
    SwatchImage = std::move(swatch);
}

void TColorWheelPanel::ComposeLayers(Gdiplus::Bitmap& target) {
    Gdiplus::Graphics graphics(&target);
    graphics.SetSmoothingMode(Gdiplus::SmoothingModeHighSpeed);
    DrawLayer(graphics, WheelImage.get(), 0, 0);
    RingMarkerPosition(RingMarker);  // the centre keeps the marker where it was
    DrawLayer(graphics, RingMarkerImage.get(), RingMarker.X, RingMarker.Y);
    PaintSquare(graphics);
    const TPoint square = ClampToSquare(SquarePoint);
    // The marker picture is placed 8 pixels up and left of the clamped point.
    DrawLayer(graphics, SquareMarkerImage.get(), square.X - 8, square.Y - 8);
    // Color follows the markers before the swatch is made, so the swatch shows the colour being
    // picked.
    ColorFromMarkers();
    MakeSwatch();
    // The frame is drawn under the swatch, both at 44,44.
    DrawLayer(graphics, SwatchFrameImage.get(), 44, 44);
    DrawLayer(graphics, SwatchImage.get(), 44, 44);
}

void TColorWheelPanel::ShowOnWindow(const Gdiplus::Bitmap& layers) {
    std::unique_ptr<TCanvas> canvas = GetWindowCanvas();
    if (!canvas) return;
    const int x = imgColorWheel->Left(), y = imgColorWheel->Top();
    Gdiplus::Bitmap frame(layers.Pixels().Width(), layers.Pixels().Height());
    {
        Gdiplus::Graphics graphics(&frame);
        // The owner's background as it shows under the wheel, then the wheel.
        DrawLayer(graphics, BackgroundImage.get(), -(Left() + x), -(Top() + y));
        graphics.DrawImage(const_cast<Gdiplus::Bitmap*>(&layers), 0, 0);
    }
    canvas->CopyPixels(x, y, frame.Pixels());
}

void TColorWheelPanel::PaintWheel(bool toPicture) {
    // While disabled nothing changes, Color included.
    if (!Enabled || !WheelEnabled) return;
    const bool sized = WheelPicture && !WheelPicture->Empty();
    Gdiplus::Bitmap layers(sized ? WheelPicture->Width() : imgColorWheel->Width(),
                           sized ? WheelPicture->Height() : imgColorWheel->Height());
    // A failed allocation leaves the wheel as it was.
    if (layers.GetLastStatus() != Gdiplus::Ok) return;
    ComposeLayers(layers);
    // Every paint rebuilds the swatch, so it is dropped at once.
    SwatchImage.reset();
    TGraphic* shown = imgColorWheel->Picture()->Graphic();
    // A release, an owner's colour or a missing graphic replaces the picture. A drag instead draws
    // on the window and updates the existing graphic in place.
    if (toPicture || !shown) {
        TBitmap picture;
        picture.Pixels() = layers.Pixels();
        imgColorWheel->Picture()->SetGraphic(&picture);
        return;
    }
    ShowOnWindow(layers);
    // The picture follows without a repaint of its own (the window shows
    // it already), so a repaint caused by anything else shows the wheel as
    // it is now and not as it was when the drag began.
    shown->Pixels() = layers.Pixels();
}

// ---- the mouse ----

void TColorWheelPanel::imgColorWheelMouseDown(TObject*, TMouseButton Button, TShiftState, int X, int Y) {
    if (!Enabled || !WheelEnabled || Button != mbLeft) return;
    // The ring is tested first; a press in neither area starts no drag.
    if (IsInRing(X, Y)) {
        DraggingRing = true;
        RingPoint = {X, Y};
        PaintWheel(false);
    } else if (IsInSquare(X, Y)) {
        DraggingSquare = true;
        SquarePoint = {X, Y};
        PaintWheel(false);
    }
}

void TColorWheelPanel::imgColorWheelMouseMove(TObject*, TShiftState, int X, int Y) {
    if (!Enabled || !WheelEnabled) return;
    if (DraggingRing) {
        RingPoint = {X, Y};
        PaintWheel(false);
    } else if (DraggingSquare) {
        SquarePoint = {X, Y};
        PaintWheel(false);
    }
    // Reports the colour ComposeLayers derived from the markers, once per move while a drag runs.
    if ((DraggingRing || DraggingSquare) && OnColorChanging) OnColorChanging(ColorValue(Color));
}

void TColorWheelPanel::imgColorWheelMouseUp(TObject*, TMouseButton Button, TShiftState, int, int) {
    // A release that ends no drag (the press fell beside the ring and the
    // square) reports nothing: the colour stays the one last given.
    if (!Enabled || !WheelEnabled || Button != mbLeft || (!DraggingRing && !DraggingSquare)) return;
    // A press sets at most one flag, so clearing the ring flag first is enough.
    if (DraggingRing) DraggingRing = false;
    else DraggingSquare = false;
    // Painting into the picture keeps the final wheel across repaints. The bars then take the
    // marker colour before the owner is told.
    PaintWheel(true);
    RgbTrackPanel->SetRgbPanelColor(ColorValue(Color));
    if (OnColorChanged) OnColorChanged(ColorValue(Color));
}
