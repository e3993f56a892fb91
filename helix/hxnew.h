#pragma once

// Products are handed out in new shared pointers; a failed allocation gives
// an empty pointer instead of throwing into game code.

#include <memory>
#include <new>
#include <utility>

// The shared pointer's control block comes from the given allocator (tests
// hand in one that fails).
template <class T, class Alloc, class... Args>
std::shared_ptr<T> hxNewSharedWith(const Alloc& controlBlock, Args&&... args) {
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (object == nullptr) return nullptr;
    try {
        return std::shared_ptr<T>(object, std::default_delete<T>(), controlBlock);
    } catch (const std::bad_alloc&) {
        // The constructor that threw has already deleted the object.
        return nullptr;
    }
}

template <class T, class... Args> std::shared_ptr<T> hxNewShared(Args&&... args) {
    return hxNewSharedWith<T>(std::allocator<T>(), std::forward<Args>(args)...);
}
