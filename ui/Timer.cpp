/*
 * Keeps one application timer per TTimer in step with Enabled and Interval: every change stops it
 * and starts it again only when enabled, with a nonzero interval and outside loading.
 */
#include "ui/Timer.h"

#include "ui/Application.h"

TTimer::TTimer(TComponent* owner) : TComponent(owner) { Update(); }

TTimer::~TTimer() { Application->StopTimer(this); }

void TTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    Update();
}

void TTimer::SetInterval(u32 ms) {
    if (ms == interval_) return;
    interval_ = ms;
    Update();
}

void TTimer::Loaded() {
    TComponent::Loaded();
    Update();
}

void TTimer::Update() {
    Application->StopTimer(this);
    if (enabled_ && interval_ > 0 && !Loading()) Application->StartTimer(this);
}

void TTimer::WndProc(TMsg& msg) {
    if (msg.message != WM_TIMER) return;
    // Ticks that Application->TimerTick does not accept for this timer are ignored.
    if (!Application->TimerTick(this, msg.wParam)) return;
    if (OnTimer) OnTimer(this);
}
