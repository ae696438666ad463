#pragma once
// The class library's base classes: TObject, the exception family and
// TComponent, which owns the components created with it as their owner and
// destroys them (the last created first) when it is destroyed itself.
#include <exception>
#include <functional>
#include <string>
#include <vector>

#include "base/Strings.h"
#include "base/Types.h"

class TObject {
public:
    virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// The class library's exception family: a message as wide text; what()
// gives it as UTF-8.
class Exception : public std::exception {
public:
    explicit Exception(const UnicodeString& message);
    const char* what() const noexcept override { return utf8_.c_str(); }
    const UnicodeString Message;

private:
    std::string utf8_;
};

// A file that cannot be opened.
class EFOpenError : public Exception {
public:
    using Exception::Exception;
};
// A picture that cannot be decoded or has no known format.
class EInvalidGraphic : public Exception {
public:
    using Exception::Exception;
};
// A window layout that cannot be read.
class EReadError : public Exception {
public:
    using Exception::Exception;
};
// An operation the object's state does not allow.
class EInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

class TComponent : public TObject {
public:
    // The owner (may be null) destroys this component with itself.
    explicit TComponent(TComponent* owner);
    ~TComponent() override;
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    int ComponentCount() const { return static_cast<int>(components_.size()); }
    TComponent* Components(int index) const;
    // The owned component of that name (case-insensitive), or null.
    TComponent* FindComponent(const UnicodeString& name) const;

    UnicodeString Name;
    int Tag = 0;

    // True while a window layout is being read into the component; Loaded
    // ends it once every property of the layout is set.
    bool Loading() const { return loading_; }
    void BeginLoading() { loading_ = true; }
    virtual void Loaded();
    // True once destruction has begun.
    bool Destroying() const { return destroying_; }

protected:
    // Destroys the owned components now. ~TComponent does it anyway; a
    // class whose components need it whole calls it in its own destructor.
    void DestroyComponents();

private:
    void Insert(TComponent* child);
    void Remove(TComponent* child);

    TComponent* owner_ = nullptr;
    std::vector<TComponent*> components_;
    bool loading_ = false;
    bool destroying_ = false;
};
