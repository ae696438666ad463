#pragma once
// TUserActionWatch: tells a panel of each action the user starts in its
// window, a press of the left mouse button or a key, before the control it
// goes to takes it. The lighting panels carry out there the choices still
// waiting on their timers, so that the user's actions take effect in the
// order made: a style picked and ON/OFF clicked at once writes the style
// first and then switches the channel off.
#include <functional>

#include "ui/ApplicationEvents.h"
#include "ui/Controls.h"

class TUserActionWatch : public TApplicationEvents {
public:
    // `target`: the control the press or the key goes to (null for a key
    // with no control to take it).
    using TBeforeAction = std::function<void(TControl* target)>;

    // Watches the window `panel` lies in (its owner, which frees it).
    TUserActionWatch(TControl* panel, TBeforeAction before);

private:
    void Watch(const TMsg& msg);

    TControl* panel_;
    TBeforeAction before_;
};

// Whether `target` is `control` or belongs to it (its dropped-down list).
bool PartOf(const TControl* target, const TControl* control);
