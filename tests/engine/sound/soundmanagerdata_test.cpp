/*
 * Checks that the manager's data object opens the sound device, makes it available through
 * GetDirectSound for as long as it lives, and logs a failure to open one without throwing.
 */
#include "engine/sound/soundmanagerdata.h"
#include "tests/engine/sound/soundtestutil.h"

#include <gtest/gtest.h>

using namespace ZB50;
using namespace ZB50::test;

namespace {

TEST(SoundManagerData, PublishesItsDeviceWhileItLives) {
    port::AudioMixerOptions options;
    options.output = port::AudioOutput::kManual;
    {
        TSoundManagerData data(options);
        // Stops the test here if no device was made, since the output check below dereferences it.
        ASSERT_TRUE(data.GetDevice());
        EXPECT_EQ(GetDirectSound(), data.GetDevice());
        EXPECT_EQ(data.GetDevice()->GetOutput(), port::AudioOutput::kManual);
    }
    EXPECT_FALSE(GetDirectSound());
}

TEST(SoundManagerData, AMissingDeviceIsLoggedAndLeavesNone) {
    // The capture has to exist before the data object, because the error is logged while that is
    // being constructed.
    LogCapture log;
    port::AudioMixerOptions options;
    options.output = port::AudioOutput::kNone;
    TSoundManagerData data(options);
    EXPECT_FALSE(data.GetDevice());
    EXPECT_FALSE(GetDirectSound());
    EXPECT_TRUE(log.Contains("DX Error: DSERR_NODRIVER")) << log.Text();
    EXPECT_TRUE(log.Contains("(0x88780078), File soundmanagerdata, Line ")) << log.Text();
    NotifyAllSoundBuffers(); // nothing registered: nothing happens
}

} // namespace
