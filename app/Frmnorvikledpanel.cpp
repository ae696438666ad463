#include "app/Frmnorvikledpanel.h"

#include "ui/Layout.h"

TNorvikLedPanel::TNorvikLedPanel(TComponent* owner) : TBasePanel(owner) {
    ui::LoadLayout(this, "Frmnorvikledpanel", TLayoutBindings().Component("imgBackgroung", imgBackgroung));
    InitUI();
}

TNorvikLedPanel::~TNorvikLedPanel() { ReleaseUI(); }

void TNorvikLedPanel::SetEnabled(bool enabled) { Enabled = enabled; }

bool TNorvikLedPanel::InitUI() {
    ShowThemePicture(imgBackgroung, L"MainPanel", 0, L"Normal");
    return true;
}

void TNorvikLedPanel::ReleaseUI() {}

bool TNorvikLedPanel::PostInitUI() { return true; }

bool TNorvikLedPanel::UpdateLayout() {
    SetBounds(Left(), Top(), imgBackgroung->Width(), imgBackgroung->Height());
    return true;
}
