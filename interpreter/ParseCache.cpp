/*
 * Keeps one parsed Program per script text in a process-wide map guarded by a single mutex, so a
 * repeated script skips ParseScript. Texts longer than MaxCachedScriptLength are parsed every time
 * and never stored.
 */
#include "interpreter/ParseCache.h"

#include <mutex>
#include <unordered_map>

namespace script {
namespace {

std::mutex cacheLock;

std::unordered_map<UnicodeString, std::shared_ptr<const Program>>& Cache() {
    static std::unordered_map<UnicodeString, std::shared_ptr<const Program>> cache;
    return cache;
}

}  // namespace

std::shared_ptr<const Program> CachedParse(const UnicodeString& text) {
    if (text.size() > MaxCachedScriptLength) return std::make_shared<const Program>(ParseScript(text));
    {
        std::lock_guard<std::mutex> lock(cacheLock);
        auto found = Cache().find(text);
        if (found != Cache().end()) return found->second;
    }
    // Parsed outside the lock: another thread may parse the same text
    // meanwhile; the first one stored is kept.
    auto program = std::make_shared<const Program>(ParseScript(text));
    std::lock_guard<std::mutex> lock(cacheLock);
    // A full map is emptied before the insert, so it never holds more than MaxCachedScripts
    // entries. Programs already handed out stay alive through their shared_ptr.
    if (Cache().size() >= MaxCachedScripts) Cache().clear();
    // If another thread stored this text first, emplace keeps that entry and this caller gets it
    // back instead of its own parse.
    return Cache().emplace(text, std::move(program)).first->second;
}

size_t ParseCacheSize() {
    std::lock_guard<std::mutex> lock(cacheLock);
    return Cache().size();
}

void ClearParseCache() {
    std::lock_guard<std::mutex> lock(cacheLock);
    Cache().clear();
}

}  // namespace script
