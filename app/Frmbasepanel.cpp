/*
 * Shared base for the skinned panels. The constructor fetches the three catalogue singletons.
 * ShowThemePicture looks a state picture up in the theme and shows it. The AssignArgbPicture pair
 * wraps a picture's premultiplied pixels in a PNG graphic, and clears the graphic when there is
 * nothing to show.
 */
#include "app/Frmbasepanel.h"

#include <string>

#include "common/Debugconsole.h"
#include "ui/Graphics.h"

TBasePanel::TBasePanel(TComponent* owner)
    : TFrame(owner),
      ThemeConf(TThemeConf::Instance()),
      ModelConf(TModelConf::Instance()),
      Config(TConfig::Instance()) {}

TBasePanel::~TBasePanel() = default;

void TBasePanel::ShowThemePicture(TImage* image, const UnicodeString& component, int index,
                                  const UnicodeString& state) {
    const TArgbPicture* picture = ThemeConf->GetPicture(component, index, state);
    // A missing or empty picture is logged but still passed on, so the image ends up emptied
    // rather than left as it was.
    if (!picture || picture->Empty()) {
        TDebugConsole::Instance(false)->WriteStatus(
            L"Theme", L"no picture for " + component + L" " + std::to_wstring(index) + L" " + state, 12);
    }
    AssignArgbPicture(image, picture);
}

void AssignArgbPicture(TImage* image, const TArgbPicture* picture) { AssignArgbPicture(image->Picture(), picture); }

void AssignArgbPicture(TPicture* target, const TArgbPicture* picture) {
    TPngImage graphic;
    graphic.Pixels() = PixmapOfPicture(picture);
    // An empty pixmap sets a null graphic instead of an empty PNG.
    target->SetGraphic(graphic.Empty() ? nullptr : &graphic);
}

TPixmap PixmapOfPicture(const TArgbPicture* picture) {
    if (!picture || picture->Empty()) return {};
    return TPixmap::Borrowing(picture->SharedPremultipliedData(), picture->PremultipliedData().data(), picture->Width(),
                              picture->Height());
}
