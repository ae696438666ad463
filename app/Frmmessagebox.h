#pragma once
// TMessageBoxPanel: a notice laid over the middle of the main window: an
// icon, a message of a few lines and a fixed request to update. Everything
// comes from its layout; the owner sets the text and hides the panel again.
// Its OK picture and label are hidden and its link label is emptied, so it
// goes away only when the owner hides it.
#include "app/Frmbasepanel.h"
#include "ui/Label.h"
#include "ui/Panel.h"
#include "ui/SmoothLabel.h"

class TMessageBoxPanel : public TBasePanel {
public:
    // Size 614 x 171; InitUI is not run (it has nothing to build).
    explicit TMessageBoxPanel(TComponent* owner);

    void SetEnabled(bool enabled) override;
    bool InitUI() override { return true; }
    void ReleaseUI() override {}
    bool PostInitUI() override { return true; }
    // Empties the link label's caption.
    bool UpdateLayout() override;

    // The message above the update request; a long one is cut at the
    // label's bottom edge.
    void SetMessage(const UnicodeString& message);

    void imgApplyClick(TObject* Sender);
    void LinkLabel1Click(TObject* Sender);
    void LinkLabel1LinkClick(TObject* Sender, const UnicodeString& Link, TSysLinkType LinkType);

    TPanel* Panel1 = nullptr;
    TImage* Image1 = nullptr;
    TLabel* lblMessage = nullptr;
    TLabel* Label1 = nullptr;
    TLinkLabel* LinkLabel1 = nullptr;
    TImage* imgApply = nullptr;
    TSmoothLabel* lblApply = nullptr;

    TPanelEvent OnClose;
};
