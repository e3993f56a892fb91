/*
 * Checks, by counting destructor runs, that an object built by the hxNewShared helpers is
 * destroyed exactly once, whether or not its shared pointer comes into being.
 */
#include "helix/hxnew.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <memory>
#include <new>

namespace {

struct Counted {
    explicit Counted(int* destroyed) : destroyed(destroyed) {}
    ~Counted() { ++*destroyed; }
    int* destroyed;
};

// An allocator whose every allocation fails, as when memory runs out
// between the object and its shared pointer's control block.
template <class T> struct FailingAllocator {
    using value_type = T;
    FailingAllocator() = default;
    // shared_ptr rebinds the allocator to its own control block type, which needs this conversion.
    template <class U> FailingAllocator(const FailingAllocator<U>&) {}
    T* allocate(std::size_t) { throw std::bad_alloc(); }
    void deallocate(T*, std::size_t) {}
    template <class U> bool operator==(const FailingAllocator<U>&) const { return true; }
};

TEST(HxNewTest, ObjectIsDestroyedOnceWhenTheSharedPointerCannotBeMade) {
    int destroyed = 0;
    std::shared_ptr<Counted> made = hxNewSharedWith<Counted>(FailingAllocator<Counted>(), &destroyed);
    EXPECT_EQ(made, nullptr);
    // One means the object was built before the allocation failed and was then destroyed. 0 would
    // mean a leak or no object at all, 2 a double delete.
    EXPECT_EQ(destroyed, 1);
}

TEST(HxNewTest, SharedPointerOwnsTheObject) {
    int destroyed = 0;
    std::shared_ptr<Counted> made = hxNewShared<Counted>(&destroyed);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->destroyed, &destroyed);
    made.reset();
    EXPECT_EQ(destroyed, 1);
}

} // namespace
