#pragma once
// TTimer: runs OnTimer every Interval milliseconds on the UI thread while
// enabled. Enabling a running timer changes nothing (its interval goes on
// from where it began); disabling and enabling again, or a new Interval,
// start the interval afresh. An Interval of 0 stops it.
#include "ui/Classes.h"
#include "ui/Messages.h"

class TTimer : public TComponent, public TMessageTarget {
public:
    explicit TTimer(TComponent* owner);
    ~TTimer() override;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    u32 Interval() const { return interval_; }
    void SetInterval(u32 ms);

    TNotifyEvent OnTimer;

    void Loaded() override;
    void WndProc(TMsg& msg) override;

private:
    void Update();

    bool enabled_ = true;
    u32 interval_ = 1000;
};
