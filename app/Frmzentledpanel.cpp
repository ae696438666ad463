#include "app/Frmzentledpanel.h"

#include "ui/Layout.h"

TZentLedPanel::TZentLedPanel(TComponent* owner) : TBasePanel(owner) {
    ui::LoadLayout(this, "Frmzentledpanel", TLayoutBindings().Component("imgBackgroung", imgBackgroung));
    InitUI();
    PostInitUI();
}

TZentLedPanel::~TZentLedPanel() { ReleaseUI(); }

void TZentLedPanel::SetEnabled(bool enabled) { Enabled = enabled; }

bool TZentLedPanel::InitUI() {
    ShowThemePicture(imgBackgroung, L"MainPanel", 0, L"Normal");
    return true;
}

void TZentLedPanel::ReleaseUI() {}

bool TZentLedPanel::PostInitUI() {
    Initialized = true;
    return true;
}

bool TZentLedPanel::UpdateLayout() {
    SetBounds(Left(), Top(), imgBackgroung->Width(), imgBackgroung->Height());
    return true;
}
