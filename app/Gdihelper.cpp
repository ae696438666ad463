#include "app/Gdihelper.h"

#include <mutex>

namespace {

std::mutex helperLock;
TGdiHelper* helper = nullptr;

}  // namespace

TGdiHelper::TGdiHelper() {
    // Version 1, no debug callback, background thread and external codecs
    // not suppressed: the input's defaults. The start's status is not
    // looked at; drawing without a session does nothing.
    Gdiplus::GdiplusStartup(&Token, &StartupInput, nullptr);
}

TGdiHelper::~TGdiHelper() { Gdiplus::GdiplusShutdown(Token); }

TGdiHelper* TGdiHelper::Instance() {
    std::lock_guard<std::mutex> guard(helperLock);
    if (!helper) helper = new TGdiHelper();
    return helper;
}

bool TGdiHelper::Release() {
    std::lock_guard<std::mutex> guard(helperLock);
    if (!helper) return false;
    delete helper;
    helper = nullptr;
    return true;
}
