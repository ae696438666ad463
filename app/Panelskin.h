#pragma once
// The theme's looks of the lighting controls, which the lighting panel and
// the LED strip panel give their lists and bars alike, and of the message
// boxes.
#include "lighting/Themeconf.h"
#include "ui/Dialogs.h"
#include "ui/SmoothComboBox.h"
#include "ui/SmoothTrackBar.h"

// The button faces of "ComboBox" 0: "Normal", pressed "Selected", hover "Hot".
void SkinComboBox(TThemeConf* theme, TSmoothComboBox* box);
// "TrackBar" 5 for the thumb ("Normal", pressed "Selected", hover "Hot"),
// 3 for the slider (also while disabled) and 4 for its completed part.
void SkinTrackBar(TThemeConf* theme, TSmoothTrackBar* bar);
// The title-bar pictures ("TitleBar" 0 and 1) as the heading, the main
// colour for every text, and as the face the mean colour of the panels'
// background ("MainPanel" 0, else the right-hand title bar); pixels of the
// window's see-through colour `seeThrough` are cut out of the box as well.
TMessageBoxLook SkinMessageBox(TThemeConf* theme, TColor seeThrough);
