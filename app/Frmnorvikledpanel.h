#pragma once
// TNorvikLedPanel: the lighting tab of the main window.
//
// PLACEHOLDER until the lighting panel is built: it shows the theme's panel
// background at the panel's full size and nothing else. The lighting panel
// replaces this unit and its layout (Frmnorvikledpanel.xml) whole; the main
// window relies only on the construction order of TBasePanel (construct,
// parent, place, UpdateLayout), on UpdateLayout sizing the panel, and on its
// destructor doing the panel's release work.
#include "app/Frmbasepanel.h"

class TNorvikLedPanel : public TBasePanel {
public:
    explicit TNorvikLedPanel(TComponent* owner);
    ~TNorvikLedPanel() override;

    void SetEnabled(bool enabled) override;
    bool InitUI() override;
    void ReleaseUI() override;
    bool PostInitUI() override;
    // Sizes the panel to its background.
    bool UpdateLayout() override;

    TImage* imgBackgroung = nullptr;
};
