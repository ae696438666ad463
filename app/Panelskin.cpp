#include "app/Panelskin.h"

#include "app/Frmbasepanel.h"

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
