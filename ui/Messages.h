#pragma once
// Window messages: handles, the message record, posting and sending.
//
// Every form, frame, panel, timer and the application has a handle (an
// HWND, never reused). Posting is thread-safe: the message waits in the one
// queue of the process and the UI thread's message loop (TApplication)
// delivers it, or drops it when nothing of that handle lives any more.
// Sending runs the target's WndProc at once and belongs to the UI thread.
#include <cstdint>
#include <functional>

#include "base/Types.h"

using HWND = u32;  // 0 names nothing
using WPARAM = std::uintptr_t;
using LPARAM = std::intptr_t;
using LRESULT = std::intptr_t;

inline constexpr u32 WM_NULL = 0x0000;
inline constexpr u32 WM_CLOSE = 0x0010;
inline constexpr u32 WM_KEYDOWN = 0x0100;
inline constexpr u32 WM_KEYUP = 0x0101;
inline constexpr u32 WM_SYSCOMMAND = 0x0112;
inline constexpr u32 WM_TIMER = 0x0113;
inline constexpr u32 WM_MOUSEMOVE = 0x0200;
inline constexpr u32 WM_LBUTTONDOWN = 0x0201;
inline constexpr u32 WM_LBUTTONUP = 0x0202;
inline constexpr u32 WM_RBUTTONDOWN = 0x0204;
inline constexpr u32 WM_RBUTTONUP = 0x0205;
inline constexpr u32 WM_MBUTTONDOWN = 0x0207;
inline constexpr u32 WM_MBUTTONUP = 0x0208;
inline constexpr u32 WM_MOUSEWHEEL = 0x020A;
inline constexpr u32 WM_MOUSELEAVE = 0x02A3;
inline constexpr u32 WM_USER = 0x0400;
inline constexpr u32 WM_APP = 0x8000;

// Messages of the class library itself.
inline constexpr u32 CM_RELEASE = 0xB001;  // a form frees itself (TForm::Release)
inline constexpr u32 CM_INVOKE = 0xB002;   // a posted call (PostCall)

// System commands (WM_SYSCOMMAND's wParam).
inline constexpr WPARAM SC_MINIMIZE = 0xF020;
inline constexpr WPARAM SC_RESTORE = 0xF120;
inline constexpr WPARAM SC_DRAGMOVE = 0xF012;  // move the window with the mouse until the button is released

// Mouse message key flags (wParam of mouse messages).
inline constexpr WPARAM MK_LBUTTON = 0x01;
inline constexpr WPARAM MK_RBUTTON = 0x02;
inline constexpr WPARAM MK_SHIFT = 0x04;
inline constexpr WPARAM MK_CONTROL = 0x08;
inline constexpr WPARAM MK_MBUTTON = 0x10;

// Virtual keys.
inline constexpr u16 VK_TAB = 0x09;
inline constexpr u16 VK_RETURN = 0x0D;
inline constexpr u16 VK_ESCAPE = 0x1B;
inline constexpr u16 VK_SPACE = 0x20;
inline constexpr u16 VK_PRIOR = 0x21;
inline constexpr u16 VK_NEXT = 0x22;
inline constexpr u16 VK_END = 0x23;
inline constexpr u16 VK_HOME = 0x24;
inline constexpr u16 VK_LEFT = 0x25;
inline constexpr u16 VK_UP = 0x26;
inline constexpr u16 VK_RIGHT = 0x27;
inline constexpr u16 VK_DOWN = 0x28;

// ShowWindow commands.
inline constexpr int SW_HIDE = 0;
inline constexpr int SW_SHOWNORMAL = 1;
inline constexpr int SW_SHOW = 5;
inline constexpr int SW_MINIMIZE = 6;
inline constexpr int SW_RESTORE = 9;

struct TMsg {
    HWND hwnd = 0;
    u32 message = WM_NULL;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    LRESULT Result = 0;
    std::function<void()> Call;  // CM_INVOKE only
};

// Client coordinates in a mouse message's lParam (signed 16 bits each).
inline LPARAM MakeMouseLParam(int x, int y) {
    return static_cast<LPARAM>((static_cast<u32>(static_cast<u16>(y)) << 16) | static_cast<u16>(x));
}
inline int MouseX(LPARAM l) { return static_cast<i16>(static_cast<u16>(l & 0xFFFF)); }
inline int MouseY(LPARAM l) { return static_cast<i16>(static_cast<u16>((l >> 16) & 0xFFFF)); }

// Whatever receives messages. The handle lives as long as the object.
class TMessageTarget {
public:
    TMessageTarget();
    virtual ~TMessageTarget();
    TMessageTarget(const TMessageTarget&) = delete;
    TMessageTarget& operator=(const TMessageTarget&) = delete;

    HWND Handle() const { return handle_; }
    virtual void WndProc(TMsg& msg) = 0;

private:
    HWND handle_;
};

// The living target of a handle, or null (UI thread).
TMessageTarget* FindTarget(HWND hwnd);
bool IsWindow(HWND hwnd);

// Queues a message for the target (any thread); false when the handle
// names nothing (it may still be dropped at delivery, if its target goes).
bool PostMessage(HWND hwnd, u32 message, WPARAM wParam, LPARAM lParam);
// Queues a call to run on the UI thread, dropped when the target is gone
// by then.
bool PostCall(HWND hwnd, std::function<void()> call);
// Runs the target's WndProc now (UI thread); 0 when there is no target.
LRESULT SendMessage(HWND hwnd, u32 message, WPARAM wParam, LPARAM lParam);

// The process's message queue, which TApplication empties.
namespace ui {
void QueueMessage(TMsg msg);
bool TakeMessage(TMsg& msg);
bool HasMessages();
// The loop's wake-up: run after every post (any thread).
void SetQueueWake(std::function<void()> wake);
// Tests: drop every queued message.
void ClearMessagesForTesting();
}  // namespace ui
