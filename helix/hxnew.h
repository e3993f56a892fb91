#pragma once

// Products are handed out in new shared pointers; a failed allocation gives
// an empty pointer instead of throwing into game code.

#include <memory>
#include <new>
#include <utility>

template <class T, class... Args> std::shared_ptr<T> hxNewShared(Args&&... args) {
    T* object = new (std::nothrow) T(std::forward<Args>(args)...);
    if (object == nullptr) return nullptr;
    try {
        return std::shared_ptr<T>(object);
    } catch (const std::bad_alloc&) {
        delete object;
        return nullptr;
    }
}
