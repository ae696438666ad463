#pragma once
// TZentLedPanel: the system builder's LED strip tab of the main window,
// built only when the strip answered on a serial port.
//
// PLACEHOLDER until the strip panel is built: it shows the theme's panel
// background at the size its layout gives. The strip panel replaces this
// unit and its layout (Frmzentledpanel.xml) whole; the main window relies
// only on the panel's size after construction (it does not run
// UpdateLayout) and on its destructor doing the panel's release work.
#include "app/Frmbasepanel.h"

class TZentLedPanel : public TBasePanel {
public:
    explicit TZentLedPanel(TComponent* owner);
    ~TZentLedPanel() override;

    void SetEnabled(bool enabled) override;
    bool InitUI() override;
    void ReleaseUI() override;
    bool PostInitUI() override;
    bool UpdateLayout() override;

    TImage* imgBackgroung = nullptr;
};
