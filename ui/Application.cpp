/*
 * Runs the UI thread's loop. Each pass first drains the window system's events, turning mouse and
 * key input into messages queued for the form whose host window they came from, then takes one
 * queued message or, when none is there, posts WM_TIMER for the timers that are due. A taken
 * message passes the TApplicationEvents listeners and the modal check before its target's WndProc.
 * When nothing is waiting, changed forms are painted and the loop waits on the window system until
 * the nearest timer is due. Timer slots carry a tick number and a pending flag, so a timer has at
 * most one WM_TIMER queued and a stale one is recognised.
 */
#include "ui/Application.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "os/Utf8.h"
#include "ui/ApplicationEvents.h"
#include "ui/Dialogs.h"
#include "ui/Forms.h"
#include "ui/Host.h"
#include "ui/SdlHost.h"
#include "ui/Timer.h"

// Created during static initialisation; ResetForTesting deletes it and makes a new one.
TApplication* Application = new TApplication();

// Libraries under the window keep memory for the whole run: fontconfig the
// faces cairo looked up, D-Bus the session connection SDL opened. The leak
// checker of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libdbus-1.so\n"; }

namespace {

// Counts from the steady clock's own epoch, so only differences between these values mean
// anything.
u64 SteadyMs() {
    using namespace std::chrono;
    return static_cast<u64>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The input messages a modal form keeps from other forms; the range test relies on the WM_
// constants from WM_MOUSEMOVE to WM_MOUSEWHEEL being contiguous.
bool IsInput(u32 message) {
    return (message >= WM_MOUSEMOVE && message <= WM_MOUSEWHEEL) || message == WM_MOUSELEAVE ||
           message == WM_KEYDOWN || message == WM_KEYUP;
}

// Mouse messages carry the shift and button state as MK_ bits in wParam.
WPARAM KeyFlags(TShiftState shift) {
    WPARAM flags = 0;
    if (shift & ssShift) flags |= MK_SHIFT;
    if (shift & ssCtrl) flags |= MK_CONTROL;
    if (shift & ssLeft) flags |= MK_LBUTTON;
    if (shift & ssRight) flags |= MK_RBUTTON;
    if (shift & ssMiddle) flags |= MK_MBUTTON;
    return flags;
}

}  // namespace

TApplication::TApplication() : TComponent(nullptr) {
    // Anything queued wakes the window system, so a loop blocked in WaitEvent takes the message
    // without sitting out its timeout.
    ui::SetQueueWake([] { ui::WindowSystem().Wake(); });
}

TApplication::~TApplication() { DestroyComponents(); }

void TApplication::Initialize() {
    // Does nothing when a window system is set already, so a second call opens nothing.
    if (ui::HasWindowSystem()) return;
    const char* display = std::getenv("DISPLAY");
    // An empty DISPLAY counts the same as an unset one.
    if (!display || !*display) throw Exception(L"no display to show windows on (DISPLAY is not set)");
    std::string error;
    std::unique_ptr<TWindowSystem> sdl = OpenSdlWindowSystem(error);
    if (!sdl)
        throw Exception(L"cannot open the display " + os::WideFromUtf8(display) + L": " + os::WideFromUtf8(error));
    ui::SetWindowSystem(std::move(sdl));
}

void TApplication::AdoptForm(TForm* form) {
    form->AfterConstruction();
    // A later form becomes the main form only while none is set, as after RemoveForm cleared it.
    if (!mainForm_) mainForm_ = form;
}

u64 TApplication::Now() const { return clock_ ? clock_() : SteadyMs(); }

void TApplication::SetClockForTesting(std::function<u64()> clock) { clock_ = std::move(clock); }

// ---- the loop ----

void TApplication::Run() {
    if (mainForm_) {
        try {
            mainForm_->Show();
        } catch (...) {
            // An exception from showing the main form is reported and the loop still starts.
            HandleException();
        }
    }
    while (!terminated_) {
        try {
            HandleMessage();
        } catch (...) {
            HandleException();
        }
    }
    // The forms are destroyed once the loop ends; mainForm_ is cleared since the form it named is
    // gone.
    DestroyComponents();
    mainForm_ = nullptr;
}

void TApplication::ProcessMessages() {
    // Loops while a message was taken or a timer posted, so timers posted in one pass are
    // dispatched in the next; painting happens once at the end.
    while (PeekAndDispatch()) {
    }
    PaintForms();
}

void TApplication::HandleMessage() {
    if (PeekAndDispatch()) return;
    PaintForms();
    // A handler or a paint may have called Terminate; waiting now would block a loop that should
    // end.
    if (terminated_) return;
    // Waits no longer than the nearest timer not yet pending; MsUntilNextTimer gives -1 when no
    // timer waits.
    PumpHost(MsUntilNextTimer());
}

void TApplication::Terminate() {
    terminated_ = true;
    // Wakes a loop blocked in WaitEvent so it sees terminated_.
    ui::WindowSystem().Wake();
}

bool TApplication::PeekAndDispatch() {
    // Polls without waiting, so host input that has already arrived is queued before a message is
    // taken.
    PumpHost(0);
    TMsg msg;
    if (ui::TakeMessage(msg)) {
        Dispatch(msg);
        return true;
    }
    // Posting timers counts as progress, so the caller loops again and dispatches them.
    return QueueDueTimers();
}

void TApplication::Dispatch(TMsg& msg) {
    if (IsBlockedByModal(msg)) return;
    bool handled = false;
    // A copy is iterated because a handler may add or remove listeners; the find skips any removed
    // since the copy was made.
    std::vector<TApplicationEvents*> listeners = events_;
    for (TApplicationEvents* e : listeners) {
        if (std::find(events_.begin(), events_.end(), e) == events_.end()) continue;
        if (e->OnMessage) e->OnMessage(msg, handled);
        if (handled) return;
    }
    // Messages whose handle has no target are dropped, CM_INVOKE included.
    TMessageTarget* target = FindTarget(msg.hwnd);
    if (!target) return;
    if (msg.message == CM_INVOKE) {
        // CM_INVOKE runs the call it carries instead of reaching WndProc.
        if (msg.Call) msg.Call();
        return;
    }
    target->WndProc(msg);
}

bool TApplication::IsBlockedByModal(const TMsg& msg) const {
    TForm* modal = ModalForm();
    if (!modal || !IsInput(msg.message) || msg.hwnd == modal->Handle()) return false;
    // Blocked only when the message is input, not for the modal form, and addressed to another
    // registered form; handles that are not forms pass.
    return std::any_of(forms_.begin(), forms_.end(), [&](TForm* f) { return f->Handle() == msg.hwnd; });
}

void TApplication::PumpHost(int timeoutMs) {
    THostEvent event;
    TWindowSystem& system = ui::WindowSystem();
    // Waits up to timeoutMs for the first event, then drains the rest with a zero timeout so every
    // pending event is translated in one go.
    if (!system.WaitEvent(event, timeoutMs)) return;
    do {
        Translate(event);
    } while (system.WaitEvent(event, 0));
}

void TApplication::Translate(const THostEvent& event) {
    if (event.Kind == THostEventKind::Quit) {
        // A quit request closes the main form, or ends the loop at once when there is none.
        if (mainForm_) mainForm_->Close();
        else Terminate();
        return;
    }
    auto it = std::find_if(forms_.begin(), forms_.end(), [&](TForm* f) { return f->Host() == event.Window; });
    // Events for a window that no registered form hosts are dropped.
    if (!event.Window || it == forms_.end()) return;
    TForm* form = *it;
    TMsg msg;
    msg.hwnd = form->Handle();
    msg.lParam = MakeMouseLParam(event.X, event.Y);
    msg.wParam = KeyFlags(event.Shift);
    switch (event.Kind) {
        case THostEventKind::MouseDown:
            msg.message = event.Button == mbLeft ? WM_LBUTTONDOWN : event.Button == mbRight ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
            break;
        case THostEventKind::MouseUp:
            msg.message = event.Button == mbLeft ? WM_LBUTTONUP : event.Button == mbRight ? WM_RBUTTONUP : WM_MBUTTONUP;
            break;
        case THostEventKind::MouseMove:
            msg.message = WM_MOUSEMOVE;
            break;
        case THostEventKind::MouseWheel:
            msg.message = WM_MOUSEWHEEL;
            // The wheel delta, 120 per notch, goes into the high word as a signed 16-bit value:
            // Wheel -1 gives -120, stored as 0xFF88.
            msg.wParam |= static_cast<WPARAM>(static_cast<u16>(static_cast<i16>(event.Wheel * 120))) << 16;
            break;
        case THostEventKind::MouseLeave:
            msg.message = WM_MOUSELEAVE;
            break;
        case THostEventKind::KeyDown:
        case THostEventKind::KeyUp:
            msg.message = event.Kind == THostEventKind::KeyDown ? WM_KEYDOWN : WM_KEYUP;
            msg.wParam = event.Key;
            // Key messages carry the key in wParam and the shift state in lParam instead of
            // coordinates.
            msg.lParam = static_cast<LPARAM>(event.Shift);
            break;
        case THostEventKind::CloseRequest:
            // Close, repaint and move requests act on the form at once instead of being queued.
            form->Close();
            return;
        case THostEventKind::Repaint:
            form->PresentFrame();
            return;
        case THostEventKind::Moved:
            form->HostMoved(event.X, event.Y);
            return;
        default:
            return;
    }
    ui::QueueMessage(std::move(msg));
}

void TApplication::PaintForms() {
    // Iterates a copy because painting may add or remove forms; hidden or hostless forms are
    // skipped.
    std::vector<TForm*> forms = forms_;
    for (TForm* f : forms)
        if (f->NeedsPaint() && f->Host() && f->Host()->Visible()) f->PaintNow();
}

// ---- exceptions ----

void TApplication::ShowException(const std::exception& e) {
    const auto* own = dynamic_cast<const Exception*>(&e);
    // A library Exception gives its wide message; any other std::exception's what() is converted
    // from UTF-8.
    UnicodeString text = own ? own->Message : os::WideFromUtf8(e.what());
    MessageBox(0, text, Title, MB_OK | MB_ICONERROR);
}

void TApplication::HandleException() {
    try {
        // Rethrows the exception being handled to sort it; with none active this would call
        // std::terminate.
        throw;
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        // Exceptions not derived from std::exception are shown with an empty message.
        ShowException(Exception(L""));
    }
}

// ---- registries ----

void TApplication::AddForm(TForm* form) { forms_.push_back(form); }

void TApplication::RemoveForm(TForm* form) {
    // Dropping the form from the modal stack and the main-form slot as well leaves no pointer to
    // it behind.
    forms_.erase(std::remove(forms_.begin(), forms_.end(), form), forms_.end());
    modal_.erase(std::remove(modal_.begin(), modal_.end(), form), modal_.end());
    if (mainForm_ == form) mainForm_ = nullptr;
}

void TApplication::PushModal(TForm* form) { modal_.push_back(form); }

void TApplication::PopModal(TForm* form) {
    modal_.erase(std::remove(modal_.begin(), modal_.end(), form), modal_.end());
}

void TApplication::AddApplicationEvents(TApplicationEvents* events) { events_.push_back(events); }

void TApplication::RemoveApplicationEvents(TApplicationEvents* events) {
    events_.erase(std::remove(events_.begin(), events_.end(), events), events_.end());
}

// ---- timers ----

void TApplication::StartTimer(TTimer* timer) {
    // Restarting replaces the timer's slot, so each timer has at most one, and the fresh tick
    // makes a WM_TIMER from the old start fail TimerTick.
    StopTimer(timer);
    timers_.push_back({timer, Now() + timer->Interval(), nextTick_++, false});
}

void TApplication::StopTimer(TTimer* timer) {
    timers_.erase(std::remove_if(timers_.begin(), timers_.end(), [&](const TimerSlot& s) { return s.Timer == timer; }),
                  timers_.end());
}

bool TApplication::TimerTick(TTimer* timer, WPARAM tick) {
    for (TimerSlot& s : timers_) {
        if (s.Timer != timer || s.Tick != tick) continue;
        s.Pending = false;
        // The next due time counts from now, not from the old due time: interval 100 handled at
        // 250 is next due at 350.
        s.Due = Now() + timer->Interval();
        s.Tick = nextTick_++;
        return true;
    }
    return false;
}

bool TApplication::QueueDueTimers() {
    bool any = false;
    u64 now = Now();
    for (TimerSlot& s : timers_) {
        // A pending slot already has a WM_TIMER queued and gets no second one until TimerTick
        // clears the flag.
        if (s.Pending || s.Due > now) continue;
        s.Pending = true;
        PostMessage(s.Timer->Handle(), WM_TIMER, s.Tick, 0);
        any = true;
    }
    return any;
}

int TApplication::MsUntilNextTimer() const {
    u64 now = Now();
    i64 best = -1;
    for (const TimerSlot& s : timers_) {
        if (s.Pending) continue;
        // An overdue timer gives 0, so the wait does not block.
        i64 wait = s.Due > now ? static_cast<i64>(s.Due - now) : 0;
        if (best < 0 || wait < best) best = wait;
    }
    // Clamped to the int range; best stays -1 when no slot is waiting.
    return best > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(best);
}

void TApplication::ResetForTesting() {
    delete Application;
    // Deleting the old application destroys every component it owns before the queue is emptied.
    ui::ClearMessagesForTesting();
    ui::SetMessageBoxLook({});
    ui::ResetMessageBoxesForTesting();
    Application = new TApplication();
}
