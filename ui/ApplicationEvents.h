#pragma once
// TApplicationEvents: sees every message the application's loop takes from
// the queue, before its target does. Setting Handled keeps the message from
// its target and from later TApplicationEvents.
#include <functional>

#include "ui/Classes.h"
#include "ui/Messages.h"

using TMessageEvent = std::function<void(TMsg& Msg, bool& Handled)>;

class TApplicationEvents : public TComponent {
public:
    explicit TApplicationEvents(TComponent* owner);
    ~TApplicationEvents() override;

    TMessageEvent OnMessage;
};
