#pragma once
// The application object: the message loop of the UI thread.
//
// The loop takes, in this order, what is queued (posted messages and the
// window system's input, turned into mouse and key messages for the form),
// then the timers that are due (WM_TIMER), then repaints the forms that
// changed, and otherwise waits. Every message taken from the queue passes
// the TApplicationEvents components first; one that marks it handled keeps
// it from its target. An exception that leaves a handler is shown in a
// message box and the loop goes on.
#include <functional>
#include <vector>

#include "ui/Classes.h"
#include "ui/Messages.h"

class TForm;
class TTimer;
class TApplicationEvents;
struct THostEvent;

class TApplication : public TComponent, public TMessageTarget {
public:
    TApplication();
    ~TApplication() override;

    // Opens the display (SDL on X11) unless a window system is set already;
    // throws Exception, saying why, when there is none or it cannot be
    // opened. Without it, windows stay off-screen.
    void Initialize();

    UnicodeString Title;

    // Constructs a form owned by the application into `reference` and runs
    // its OnCreate; the first form created becomes the main form.
    template <class T>
    void CreateForm(T*& reference) {
        T* form = new T(this);
        reference = form;
        AdoptForm(form);
    }
    TForm* MainForm() const { return mainForm_; }

    // Shows the main form and runs the loop until Terminate; then destroys
    // the forms the application owns.
    void Run();
    // Handles everything that is waiting, then returns.
    void ProcessMessages();
    // Handles one message, waiting for one when none is there.
    void HandleMessage();
    void Terminate();
    bool Terminated() const { return terminated_; }

    // The message box of an exception that left a handler.
    void ShowException(const std::exception& e);
    // Shows the exception being handled (call from a catch block).
    void HandleException();

    // The application's own window: messages to it pass the application
    // events and go no further.
    void WndProc(TMsg& msg) override {}

    // Milliseconds of the loop's clock (steady; replaceable by tests).
    u64 Now() const;
    void SetClockForTesting(std::function<u64()> clock);

    // ---- for the class library's own parts ----
    const std::vector<TForm*>& Forms() const { return forms_; }
    void AddForm(TForm* form);
    void RemoveForm(TForm* form);
    TForm* ModalForm() const { return modal_.empty() ? nullptr : modal_.back(); }
    void PushModal(TForm* form);
    void PopModal(TForm* form);
    void AddApplicationEvents(TApplicationEvents* events);
    void RemoveApplicationEvents(TApplicationEvents* events);
    void StartTimer(TTimer* timer);
    void StopTimer(TTimer* timer);
    // A timer's WM_TIMER arrived: true when it is still the current tick
    // (the next one is then scheduled).
    bool TimerTick(TTimer* timer, WPARAM tick);

    // Tests: a fresh application object (every form it owns is destroyed),
    // an empty queue and the plain look of message boxes, which wait for
    // their answer.
    static void ResetForTesting();

private:
    struct TimerSlot {
        TTimer* Timer;
        u64 Due;
        u64 Tick;
        bool Pending;
    };

    void AdoptForm(TForm* form);
    bool PeekAndDispatch();
    void Dispatch(TMsg& msg);
    bool IsBlockedByModal(const TMsg& msg) const;
    void PumpHost(int timeoutMs);
    void Translate(const THostEvent& event);
    bool QueueDueTimers();
    int MsUntilNextTimer() const;
    void PaintForms();

    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    std::vector<TForm*> forms_;
    std::vector<TForm*> modal_;
    std::vector<TApplicationEvents*> events_;
    std::vector<TimerSlot> timers_;
    u64 nextTick_ = 1;
    std::function<u64()> clock_;
};

extern TApplication* Application;
