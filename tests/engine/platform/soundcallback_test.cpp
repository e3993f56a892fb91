/*
 * Checks that a sound callback passes its notices to Handle with the right flag, and that its
 * destruction tells the registered detacher, if there is one.
 */
#include "engine/platform/soundcallback.h"

#include <gtest/gtest.h>
#include <vector>

using namespace ZB50;

namespace {

class Recording : public TSoundCallBack {
public:
    void Handle(const std::shared_ptr<TSoundInstance>&, bool timed) override { flags.push_back(timed); }
    std::vector<bool> flags;
};

std::vector<const TSoundCallBack*> gDetached;
void Detach(TSoundCallBack* callback) {
    gDetached.push_back(callback);
}

} // namespace

TEST(SoundCallBack, NoticesCallTheHandlerAndDestructionDetaches) {
    gDetached.clear();
    {
        Recording callback;
        callback.OnFinished(nullptr);
        callback.OnPosition(nullptr);
        EXPECT_EQ(callback.flags, (std::vector<bool>{false, true}));
    }
    EXPECT_TRUE(gDetached.empty()) << "no sound manager, nothing to detach from";

    SetSoundCallbackDetacher(&Detach);
    // Kept past the callback's life only to be compared.
    const TSoundCallBack* address;
    {
        Recording callback;
        address = &callback;
    }
    // Taken out before the check, since the detacher would otherwise be called for callbacks
    // destroyed in later tests.
    SetSoundCallbackDetacher(nullptr);
    EXPECT_EQ(gDetached, (std::vector<const TSoundCallBack*>{address}));
}
