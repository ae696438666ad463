#pragma once
// The off-screen window system: windows keep the last frame shown, their
// shape, place, visibility and what was asked of them, for tests to read.
// Input comes only from Inject.
#include <condition_variable>
#include <deque>
#include <mutex>

#include "ui/Host.h"

class TNullWindow : public THostWindow {
public:
    explicit TNullWindow(const THostWindowParams& params);

    void SetTitle(const UnicodeString& title) override { Title = title; }
    void SetBounds(int left, int top, int width, int height) override;
    void Show() override;
    void Hide() override { visible_ = false; }
    bool Visible() const override { return visible_; }
    void Minimize() override { minimized_ = true; }
    void Restore() override { minimized_ = false; }
    bool Minimized() const override { return minimized_; }
    void Present(const TPixmap& frame, const TShape* shape) override;
    void BeginDragMove() override { ++DragRequests; }

    // The last frame shown (empty before the first).
    const TPixmap& Frame() const { return frame_; }
    bool Shaped() const { return shaped_; }
    const TShape& Shape() const { return shape_; }
    // True where the window lets the screen below show and clicks pass.
    bool SeeThrough(int x, int y) const;

    UnicodeString Title;
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
    int DragRequests = 0;
    int Presents = 0;
    int Shows = 0;

private:
    TPixmap frame_;
    TShape shape_;
    bool shaped_ = false;
    bool visible_ = false;
    bool minimized_ = false;
};

class TNullWindowSystem : public TWindowSystem {
public:
    std::unique_ptr<THostWindow> CreateWindow(const THostWindowParams& params) override;
    bool WaitEvent(THostEvent& event, int timeoutMs) override;
    void Wake() override;
    TPoint ScreenSize() const override { return Screen; }

    // Queues input as a display would deliver it.
    void Inject(const THostEvent& event);

    TPoint Screen{1280, 800};

private:
    std::mutex lock_;
    std::condition_variable changed_;
    std::deque<THostEvent> events_;
    bool woken_ = false;
};
