/*
 * Exercises the lock, unlock and upload cycle of a texture's in-memory levels. A writable lock
 * marks its level dirty, TakeDirty hands out and clears those marks, and Drop ends the store's
 * usefulness even while a lock is held.
 */
#include "port/gfx/texturestore.h"

#include <gtest/gtest.h>

namespace port::gfx {
namespace {

TEST(TextureStoreTest, LocksMarkLevelsDirtyUnlessReadOnly) {
    TextureStore s(8, 4, 2, 1, format::kA8R8G8B8, 0, pool::kManaged);
    EXPECT_EQ(s.Width(1), 4);
    EXPECT_EQ(s.Height(1), 2);
    // Eight texels of four bytes each give a row of 32 bytes.
    EXPECT_EQ(s.Pitch(0), 32);
    s.TakeDirty(); // the first upload
    EXPECT_FALSE(s.AnyDirty());

    LockedRect lr;
    ASSERT_EQ(s.Lock(0, 1, lock::kReadOnly, lr), result::kOk);
    EXPECT_EQ(s.Lock(0, 1, 0, lr), result::kInvalidCall) << "one lock at a time";
    ASSERT_EQ(s.Unlock(0, 1), result::kOk);
    EXPECT_FALSE(s.AnyDirty());
    EXPECT_EQ(s.Unlock(0, 1), result::kInvalidCall) << "not locked";

    ASSERT_EQ(s.Lock(0, 1, 0, lr), result::kOk);
    // The mark of the locked level is held back, not lost: the same call reports it after the
    // unlock.
    EXPECT_TRUE(s.TakeDirty() == std::vector<bool>({false, false})) << "locked levels wait";
    ASSERT_EQ(s.Unlock(0, 1), result::kOk);
    EXPECT_TRUE(s.TakeDirty() == std::vector<bool>({false, true}));
    EXPECT_EQ(s.Lock(1, 0, 0, lr), result::kInvalidCall) << "one face only";
    EXPECT_EQ(s.Lock(0, 2, 0, lr), result::kInvalidCall) << "two levels only";
}

TEST(TextureStoreTest, DropKeepsALockedLevelUntilItsUnlock) {
    TextureStore s(4, 4, 1, 1, format::kA8R8G8B8, 0, pool::kDefault);
    LockedRect lr;
    ASSERT_EQ(s.Lock(0, 0, 0, lr), result::kOk);
    s.Drop();
    // The holder may still write what it was handed.
    static_cast<std::uint32_t*>(lr.bits)[15] = 0xFFFFFFFF;
    // The unlock ends the lock but reports the loss; from then on there are no bits left.
    EXPECT_EQ(s.Unlock(0, 0), result::kDeviceLost);
    EXPECT_EQ(s.Bits(0, 0), nullptr);
    EXPECT_EQ(s.Lock(0, 0, 0, lr), result::kDeviceLost);
    EXPECT_FALSE(s.AnyDirty());
}

} // namespace
} // namespace port::gfx
