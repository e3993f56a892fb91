#pragma once

// The three ways an implementation ties its interface to an engine object:
//
// - hxIComponentWrapper<T> (IS-A): the implementation is itself a T, and
//   also carries a wrapped T pointer. Empty, the object is a self object and
//   acts on its own T part; set, it is a view that acts on the wrapped T,
//   its own part constructed but detached.
// - hxIBaseComponentWrapper<T> (HAS-A): the implementation holds a T pointer
//   and is no engine object itself.
// - hxIBaseComponentRefWrapper<X> (BY VALUE): the implementation holds an X.
//
// A wrapped window is watched through its liveness token: once the window's
// destruction starts, the wrapper answers as a wrapper over nothing instead
// of reaching freed memory.

#include <memory>
#include <type_traits>
#include <utility>

template <class T> class hxIBaseComponentWrapper {
public:
    explicit hxIBaseComponentWrapper(T* wrapped = nullptr) { wrappedSet(wrapped); }
    hxIBaseComponentWrapper(const hxIBaseComponentWrapper&) = delete;
    hxIBaseComponentWrapper& operator=(const hxIBaseComponentWrapper&) = delete;
    virtual ~hxIBaseComponentWrapper() = default;

    // The wrapped object; null when there is none or it has been destroyed.
    T* wrappedGet() const {
        if constexpr (kWatched) {
            if (mWrapped != nullptr && mAlive.expired()) return nullptr;
        }
        return mWrapped;
    }

    void wrappedSet(T* wrapped) {
        mWrapped = wrapped;
        if constexpr (kWatched) {
            mAlive.reset();
            if (wrapped != nullptr) mAlive = wrapped->GetAliveToken();
        }
    }

private:
    static_assert(sizeof(T) > 0, "the wrapped class must be complete");
    // Engine windows hand out a token that expires when they are destroyed.
    static constexpr bool kWatched = requires(T * t) { t->GetAliveToken(); };

    T* mWrapped = nullptr;
    std::weak_ptr<const void> mAlive;
};

template <class T> class hxIComponentWrapper : public T, public hxIBaseComponentWrapper<T> {
public:
    // True for a view (made over another engine object, which may be none or
    // may since have died), false for a self object.
    bool viewIs() const { return mView; }

    // The engine object the operations act on: the own part of a self object,
    // the wrapped object of a view; null for a view over nothing.
    T* targetGet() { return mView ? this->wrappedGet() : static_cast<T*>(this); }
    const T* targetGet() const { return mView ? this->wrappedGet() : static_cast<const T*>(this); }

protected:
    // Self form: the engine part is built from the arguments.
    template <class... Args> explicit hxIComponentWrapper(Args&&... args) : T(std::forward<Args>(args)...) {}

    // Turns the object into a view of the given engine object (null: of nothing).
    void viewSet(T* wrapped) {
        mView = true;
        this->wrappedSet(wrapped);
    }

private:
    bool mView = false;
};

template <class X> class hxIBaseComponentRefWrapper {
public:
    template <class... Args>
    explicit hxIBaseComponentRefWrapper(Args&&... args) : mHeld(std::forward<Args>(args)...) {}
    hxIBaseComponentRefWrapper(const hxIBaseComponentRefWrapper&) = delete;
    hxIBaseComponentRefWrapper& operator=(const hxIBaseComponentRefWrapper&) = delete;
    virtual ~hxIBaseComponentRefWrapper() = default;

    X& heldGet() { return mHeld; }
    const X& heldGet() const { return mHeld; }

private:
    X mHeld;
};
