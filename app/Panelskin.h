#pragma once
// The theme's looks of the lighting controls, which the lighting panel and
// the LED strip panel give their lists and bars alike.
#include "lighting/Themeconf.h"
#include "ui/SmoothComboBox.h"
#include "ui/SmoothTrackBar.h"

// The button faces of "ComboBox" 0: "Normal", pressed "Selected", hover "Hot".
void SkinComboBox(TThemeConf* theme, TSmoothComboBox* box);
// "TrackBar" 5 for the thumb ("Normal", pressed "Selected", hover "Hot"),
// 3 for the slider (also while disabled) and 4 for its completed part.
void SkinTrackBar(TThemeConf* theme, TSmoothTrackBar* bar);
