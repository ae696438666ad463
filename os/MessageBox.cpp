/*
 * Hands each message box to the installed sink, or to standard error when none is set. The sink is
 * copied under the mutex and called after the lock is released, so a sink that calls
 * SetMessageBoxSink itself does not deadlock.
 */
#include "os/MessageBox.h"

#include <cstdio>
#include <mutex>

namespace os {
namespace {

std::mutex sinkLock;
MessageBoxSink sink;

}  // namespace

int MessageBox(const std::string& text, const std::string& caption, u32 type) {
    MessageBoxSink current;
    {
        std::lock_guard<std::mutex> guard(sinkLock);
        current = sink;
    }
    if (current) return current(text, caption, type);
    return PrintMessageBox(text, caption);
}

// Flushes at once, so the line shows before a program that stops right after.
int PrintMessageBox(const std::string& text, const std::string& caption) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    std::fflush(stderr);
    return IDOK;
}

void SetMessageBoxSink(MessageBoxSink newSink) {
    std::lock_guard<std::mutex> guard(sinkLock);
    sink = std::move(newSink);
}

}  // namespace os
