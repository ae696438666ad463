/*
 * Keeps the ownership tree of components: each one joins its owner's list when constructed and
 * leaves it when destroyed, and an owner deletes its children last to first before leaving its own
 * owner.
 */
#include "ui/Classes.h"

#include <algorithm>
#include <cwctype>

#include "os/Utf8.h"

// Keeps the message both wide and as UTF-8.
Exception::Exception(const UnicodeString& message) : Message(message), utf8_(os::Utf8FromWide(message)) {}

TComponent::TComponent(TComponent* owner) : owner_(owner) {
    if (owner_) owner_->Insert(this);
}

TComponent::~TComponent() {
    destroying_ = true;
    DestroyComponents();
    if (owner_) owner_->Remove(this);
}

void TComponent::DestroyComponents() {
    destroying_ = true;
    // Each delete shrinks the list through the child's Remove call on its owner, which is what
    // ends this loop.
    while (!components_.empty()) {
        TComponent* last = components_.back();
        delete last;  // its destructor removes it from the list
    }
}

TComponent* TComponent::Components(int index) const {
    if (index < 0 || index >= ComponentCount()) return nullptr;
    return components_[static_cast<size_t>(index)];
}

TComponent* TComponent::FindComponent(const UnicodeString& name) const {
    if (name.empty()) return nullptr;
    // Names match case-insensitively by towupper, character by character; an empty name never
    // matches.
    auto same = [&](const UnicodeString& other) {
        return other.size() == name.size() &&
               std::equal(other.begin(), other.end(), name.begin(),
                          [](wchar_t a, wchar_t b) { return std::towupper(a) == std::towupper(b); });
    };
    for (TComponent* c : components_)
        if (same(c->Name)) return c;
    return nullptr;
}

void TComponent::Loaded() { loading_ = false; }

void TComponent::Insert(TComponent* child) { components_.push_back(child); }

void TComponent::Remove(TComponent* child) {
    auto it = std::find(components_.begin(), components_.end(), child);
    if (it != components_.end()) components_.erase(it);
    // owner_ is cleared so the child does not try to leave this owner a second time.
    child->owner_ = nullptr;
}
