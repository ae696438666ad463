/*
 * Binds the notice's controls and handlers by name to its layout, then fixes its size. The owner
 * sets the text with SetMessage, and both the apply picture and a followed link hand control back
 * through OnClose.
 */
#include "app/Frmmessagebox.h"

#include "os/Process.h"
#include "os/Utf8.h"
#include "ui/Layout.h"

TMessageBoxPanel::TMessageBoxPanel(TComponent* owner) : TBasePanel(owner) {
    TLayoutBindings b;
    b.Component("Panel1", Panel1)
        .Component("Image1", Image1)
        .Component("lblMessage", lblMessage)
        .Component("Label1", Label1)
        .Component("LinkLabel1", LinkLabel1)
        .Component("imgApply", imgApply)
        .Component("lblApply", lblApply)
        .Handler("imgApplyClick", this, &TMessageBoxPanel::imgApplyClick)
        .Handler("LinkLabel1Click", this, &TMessageBoxPanel::LinkLabel1Click)
        .Handler("LinkLabel1LinkClick", this, &TMessageBoxPanel::LinkLabel1LinkClick);
    ui::LoadLayout(this, "Frmmessagebox", b);
    // The size is set after the layout loads, so it replaces whatever size the layout gave.
    SetHeight(171);
    SetWidth(614);
}

void TMessageBoxPanel::SetEnabled(bool enabled) { Enabled = enabled; }

bool TMessageBoxPanel::UpdateLayout() {
    LinkLabel1->SetCaption(L"");
    return true;
}

void TMessageBoxPanel::SetMessage(const UnicodeString& message) { lblMessage->SetCaption(message); }

void TMessageBoxPanel::imgApplyClick(TObject*) {
    if (OnClose) OnClose();
}

void TMessageBoxPanel::LinkLabel1Click(TObject*) {}

void TMessageBoxPanel::LinkLabel1LinkClick(TObject*, const UnicodeString& Link, TSysLinkType) {
    // The link's wide text goes to the shell as UTF-8, and OnClose runs afterwards either way.
    os::ShellOpen(os::Utf8FromWide(Link));
    if (OnClose) OnClose();
}
