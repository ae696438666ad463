/*
 * Reports each left-button press or key press aimed at the panel's form to the hook. For a press,
 * the hook gets the control under the pointer. For a key, it gets the form's key target.
 */
#include "app/Useractions.h"

#include "ui/Forms.h"

TUserActionWatch::TUserActionWatch(TControl* panel, TBeforeAction before)
    : TApplicationEvents(panel), panel_(panel), before_(std::move(before)) {
    OnMessage = [this](TMsg& msg, bool&) { Watch(msg); };
}

void TUserActionWatch::Watch(const TMsg& msg) {
    // The panel is placed in its window after it is made.
    TForm* form = panel_->ParentForm();
    // A panel not yet placed in a form has no form to watch, so its messages are skipped, as are
    // messages for other windows.
    if (!form || msg.hwnd != form->Handle() || !before_) return;
    if (msg.message == WM_LBUTTONDOWN) before_(form->ControlAtForm(MouseX(msg.lParam), MouseY(msg.lParam)));
    else if (msg.message == WM_KEYDOWN) before_(form->KeyTarget());
}

bool PartOf(const TControl* target, const TControl* control) {
    // Walks the owner chain from `target` upwards until it reaches `control` or runs out.
    for (const TComponent* c = target; c; c = c->Owner())
        if (c == control) return true;
    return false;
}
