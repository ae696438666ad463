/*
 * Maps numeric HWND handles to TMessageTarget objects and keeps one process-wide message queue.
 * Each target takes a fresh handle from a locked table when constructed and removes it when
 * destroyed. PostMessage and PostCall queue a TMsg only while the handle is registered.
 * SendMessage calls the target's WndProc at once and returns its Result. TakeMessage removes
 * queued messages oldest first, and an optional wake callback runs after each post.
 */
#include "ui/Messages.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace {

struct HandleTable {
    std::mutex lock;
    std::unordered_map<HWND, TMessageTarget*> targets;
    // Handles count up from 0x10000 and are never handed out twice within a run.
    HWND next = 0x10000;
};

HandleTable& Handles() {
    // A function-local static, built on first use with thread-safe initialisation.
    static HandleTable table;
    return table;
}

struct Queue {
    std::mutex lock;
    std::deque<TMsg> messages;
    std::function<void()> wake;
};

Queue& TheQueue() {
    static Queue queue;
    return queue;
}

}  // namespace

TMessageTarget::TMessageTarget() {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    handle_ = t.next++;
    t.targets[handle_] = this;
}

TMessageTarget::~TMessageTarget() {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    t.targets.erase(handle_);
}

TMessageTarget* FindTarget(HWND hwnd) {
    HandleTable& t = Handles();
    std::lock_guard<std::mutex> guard(t.lock);
    auto it = t.targets.find(hwnd);
    return it == t.targets.end() ? nullptr : it->second;
}

bool IsWindow(HWND hwnd) { return FindTarget(hwnd) != nullptr; }

bool PostMessage(HWND hwnd, u32 message, WPARAM wParam, LPARAM lParam) {
    if (!IsWindow(hwnd)) return false;
    TMsg msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    ui::QueueMessage(std::move(msg));
    return true;
}

// The call travels in msg.Call under CM_INVOKE. Whether the target exists is checked only at
// posting time.
bool PostCall(HWND hwnd, std::function<void()> call) {
    if (!IsWindow(hwnd)) return false;
    TMsg msg;
    msg.hwnd = hwnd;
    msg.message = CM_INVOKE;
    msg.Call = std::move(call);
    ui::QueueMessage(std::move(msg));
    return true;
}

// Runs WndProc on the calling thread before returning. An unknown handle gives 0 and nothing is
// called.
LRESULT SendMessage(HWND hwnd, u32 message, WPARAM wParam, LPARAM lParam) {
    TMessageTarget* target = FindTarget(hwnd);
    if (!target) return 0;
    TMsg msg;
    msg.hwnd = hwnd;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    target->WndProc(msg);
    return msg.Result;
}

namespace ui {

void QueueMessage(TMsg msg) {
    Queue& q = TheQueue();
    std::function<void()> wake;
    {
        std::lock_guard<std::mutex> guard(q.lock);
        q.messages.push_back(std::move(msg));
        wake = q.wake;
    }
    // The callback is copied under the lock and called after the lock is released, so it may
    // itself post or take messages without deadlock.
    if (wake) wake();
}

// Returns false and leaves msg untouched when the queue is empty.
bool TakeMessage(TMsg& msg) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    if (q.messages.empty()) return false;
    msg = std::move(q.messages.front());
    q.messages.pop_front();
    return true;
}

bool HasMessages() {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    return !q.messages.empty();
}

void SetQueueWake(std::function<void()> wake) {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    q.wake = std::move(wake);
}

// Drops the queued messages but keeps the wake callback.
void ClearMessagesForTesting() {
    Queue& q = TheQueue();
    std::lock_guard<std::mutex> guard(q.lock);
    q.messages.clear();
}

}  // namespace ui
