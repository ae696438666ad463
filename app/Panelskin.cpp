/*
 * Gives lists and track bars their button, thumb and slider pictures from the theme. Builds
 * message-box looks from the title-bar pictures and the theme's main colour. The face colour is
 * averaged from the panel background.
 */
#include "app/Panelskin.h"

#include <algorithm>

#include "app/Frmbasepanel.h"

namespace {

// The mean colour of a picture, each pixel weighted by its opacity;
// `otherwise` for a missing or wholly transparent picture.
TColor MeanColour(const TArgbPicture* picture, TColor otherwise) {
    if (!picture || picture->Empty()) return otherwise;
    // The pixels are premultiplied, so summing each channel and dividing by the summed alpha gives
    // the opacity-weighted mean. An opaque red pixel (255) and a pixel of alpha 128 and blue 128
    // give alpha 383: red (255·255+191)/383 = 170, blue (128·255+191)/383 = 85.
    u64 red = 0, green = 0, blue = 0, alpha = 0;
    for (u32 p : picture->PremultipliedData()) {
        red += (p >> 16) & 0xFF;
        green += (p >> 8) & 0xFF;
        blue += p & 0xFF;
        alpha += p >> 24;
    }
    if (alpha == 0) return otherwise;
    // Adding alpha/2 rounds to nearest, and the min keeps a channel at 255 when a pixel's channel
    // exceeds its alpha.
    auto mean = [alpha](u64 sum) { return static_cast<u8>(std::min<u64>(255, (sum * 255 + alpha / 2) / alpha)); };
    return RGB(mean(red), mean(green), mean(blue));
}

}  // namespace

void SkinComboBox(TThemeConf* theme, TSmoothComboBox* box) {
    AssignArgbPicture(box->ButtonNormal(), theme->GetPicture(L"ComboBox", 0, L"Normal"));
    AssignArgbPicture(box->ButtonDown(), theme->GetPicture(L"ComboBox", 0, L"Selected"));
    AssignArgbPicture(box->ButtonHover(), theme->GetPicture(L"ComboBox", 0, L"Hot"));
}

void SkinTrackBar(TThemeConf* theme, TSmoothTrackBar* bar) {
    AssignArgbPicture(bar->ThumbNormal(), theme->GetPicture(L"TrackBar", 5, L"Normal"));
    AssignArgbPicture(bar->ThumbDown(), theme->GetPicture(L"TrackBar", 5, L"Selected"));
    AssignArgbPicture(bar->ThumbHot(), theme->GetPicture(L"TrackBar", 5, L"Hot"));
    AssignArgbPicture(bar->Slider(), theme->GetPicture(L"TrackBar", 3, L"Normal"));
    AssignArgbPicture(bar->SliderCompleted(), theme->GetPicture(L"TrackBar", 4, L"Normal"));
    AssignArgbPicture(bar->SliderDisabled(), theme->GetPicture(L"TrackBar", 3, L"Normal"));
}

TMessageBoxLook SkinMessageBox(TThemeConf* theme, TColor seeThrough) {
    TMessageBoxLook look;
    look.HeadingLeft = PixmapOfPicture(theme->GetPicture(L"TitleBar", 0, L"Normal"));
    look.HeadingRight = PixmapOfPicture(theme->GetPicture(L"TitleBar", 1, L"Normal"));
    const TArgbPicture* panel = theme->GetPicture(L"MainPanel", 0, L"Normal");
    // The right-hand title bar stands in when the theme has no main panel picture or it is empty.
    if (!panel || panel->Empty()) panel = theme->GetPicture(L"TitleBar", 1, L"Normal");
    // The look's own default face stays when neither picture has an opaque pixel.
    look.Face = MeanColour(panel, look.Face);
    // The mask keeps only the low 24 colour bits of the theme's main colour.
    look.Text = static_cast<TColor>(theme->GetMainColor()) & 0xFFFFFF;
    look.SeeThrough = seeThrough;
    return look;
}
