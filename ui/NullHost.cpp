/*
 * Records in memory what a display would be asked to do, for tests to read back. Each window keeps
 * its bounds, visibility, minimized flag, last frame and shape, and counts its shows, presents and
 * drag requests. The window system serves WaitEvent from a mutex-guarded queue that Inject fills
 * and Wake flags, and a condition variable ends a waiter's sleep early.
 */
#include "ui/NullHost.h"

#include <chrono>

TNullWindow::TNullWindow(const THostWindowParams& params)
    : Title(params.Title), Left(params.Left), Top(params.Top), Width(params.Width), Height(params.Height) {}

void TNullWindow::SetBounds(int left, int top, int width, int height) {
    Left = left;
    Top = top;
    Width = width;
    Height = height;
}

void TNullWindow::Show() {
    visible_ = true;
    ++Shows;
}

void TNullWindow::Present(const TPixmap& frame, const TShape* shape) {
    frame_ = frame;
    shaped_ = shape != nullptr;
    shape_ = shape ? *shape : TShape();
    ++Presents;
}

// Points outside the last frame count as see-through, so before the first Present (a 0x0 frame)
// every point is; inside, only a shaped window lets points outside its shape through.
bool TNullWindow::SeeThrough(int x, int y) const {
    if (x < 0 || y < 0 || x >= frame_.Width() || y >= frame_.Height()) return true;
    return shaped_ && !ShapeContains(shape_, x, y);
}

std::unique_ptr<THostWindow> TNullWindowSystem::CreateWindow(const THostWindowParams& params) {
    return std::make_unique<TNullWindow>(params);
}

bool TNullWindowSystem::WaitEvent(THostEvent& event, int timeoutMs) {
    std::unique_lock<std::mutex> guard(lock_);
    auto ready = [this] { return woken_ || !events_.empty(); };
    // A negative timeout waits for an event or a wake, a positive one waits at most that long, and
    // zero only looks.
    if (timeoutMs < 0) changed_.wait(guard, ready);
    else if (timeoutMs > 0) changed_.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready);
    // Queued events come before a pending wake, so the wake is held until the queue drains and is
    // then reported once.
    if (!events_.empty()) {
        event = events_.front();
        events_.pop_front();
        return true;
    }
    if (!woken_) return false;
    woken_ = false;
    event = THostEvent{};
    event.Kind = THostEventKind::Wake;
    return true;
}

void TNullWindowSystem::Wake() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The flag is set under the lock, so a waiter between its test and its sleep cannot miss
        // the wake.
        woken_ = true;
    }
    changed_.notify_all();
}

void TNullWindowSystem::Inject(const THostEvent& event) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        events_.push_back(event);
    }
    changed_.notify_all();
}
