#pragma once
// Test helpers for ui/: an off-screen session (a fresh application on the
// null window system with a clock the test moves), input that passes the
// message loop as a display's would, pixels of what a form shows, and a
// recorder of message boxes.
#include <string>
#include <vector>

#include "os/MessageBox.h"
#include "ui/Application.h"
#include "ui/Forms.h"
#include "ui/Messages.h"
#include "ui/NullHost.h"

namespace ui::testing {

class OffscreenSession {
public:
    OffscreenSession() {
        TApplication::ResetForTesting();
        ui::SetWindowSystem(std::make_unique<TNullWindowSystem>());
        Application->SetClockForTesting([this] { return now_; });
    }
    ~OffscreenSession() {
        TApplication::ResetForTesting();
        ui::SetWindowSystem(nullptr);
    }
    OffscreenSession(const OffscreenSession&) = delete;
    OffscreenSession& operator=(const OffscreenSession&) = delete;

    u64 Now() const { return now_; }
    // Moves the clock on and lets the loop run what became due.
    void Advance(u64 ms) {
        now_ += ms;
        Application->ProcessMessages();
    }

private:
    u64 now_ = 1000;
};

// The off-screen window of a shown form.
inline TNullWindow& HostOf(TForm& form) { return dynamic_cast<TNullWindow&>(*form.Host()); }

// Mouse and keys at form coordinates, through the queue and the loop.
inline void Mouse(TForm& form, u32 message, int x, int y, WPARAM keys = 0) {
    PostMessage(form.Handle(), message, keys, MakeMouseLParam(x, y));
    Application->ProcessMessages();
}
inline void Press(TForm& form, int x, int y, TMouseButton button = mbLeft) {
    Mouse(form, button == mbLeft ? WM_LBUTTONDOWN : button == mbRight ? WM_RBUTTONDOWN : WM_MBUTTONDOWN, x, y);
}
inline void Release(TForm& form, int x, int y, TMouseButton button = mbLeft) {
    Mouse(form, button == mbLeft ? WM_LBUTTONUP : button == mbRight ? WM_RBUTTONUP : WM_MBUTTONUP, x, y);
}
inline void MoveTo(TForm& form, int x, int y) { Mouse(form, WM_MOUSEMOVE, x, y); }
inline void Click(TForm& form, int x, int y, TMouseButton button = mbLeft) {
    MoveTo(form, x, y);
    Press(form, x, y, button);
    Release(form, x, y, button);
}
// The same at a point of a control.
inline TPoint At(const TControl& control, int x, int y) {
    TPoint o = control.OriginInTop();
    return {o.X + x, o.Y + y};
}
inline void ClickControl(TControl& control, int x, int y, TMouseButton button = mbLeft) {
    TPoint p = At(control, x, y);
    Click(*control.ParentForm(), p.X, p.Y, button);
}
inline void Key(TForm& form, u16 key) {
    PostMessage(form.Handle(), WM_KEYDOWN, key, 0);
    Application->ProcessMessages();
}

// Straight ARGB of what the form shows at (x, y), composed now.
inline u32 PixelAt(TForm& form, int x, int y) { return form.Frame().Pixel(x, y); }

struct RecordedBox {
    std::string Text;
    std::string Caption;
    u32 Type;
};

// Records every message box while it lives (they answer OK).
class MessageBoxRecorder {
public:
    MessageBoxRecorder() {
        os::SetMessageBoxSink([this](const std::string& text, const std::string& caption, u32 type) {
            Boxes.push_back({text, caption, type});
            return os::IDOK;
        });
    }
    ~MessageBoxRecorder() { os::SetMessageBoxSink({}); }
    MessageBoxRecorder(const MessageBoxRecorder&) = delete;
    MessageBoxRecorder& operator=(const MessageBoxRecorder&) = delete;

    std::vector<RecordedBox> Boxes;
};

}  // namespace ui::testing
