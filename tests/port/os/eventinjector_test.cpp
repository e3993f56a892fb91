/*
 * Checks that input posted through the injector comes out of SDL's queue as the expected
 * WindowEvent records. Each test posts with inject, then Drain empties the queue and passes what
 * it finds through TranslateSdlEvent, so injector and translator are tested as a pair. The
 * framework has to be initialised before anything is posted, which SetUp does.
 */
#include "port/os/appframework.h"
#include "port/os/eventinjector.h"
#include "port/os/eventtranslation.h"
#include "port/os/keymap.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace port::os {
namespace {

// Injected events read straight back from the queue, without a loop.
class EventInjectorTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(fw.Init()) << fw.GetLastError();
        // Starting SDL can queue events of its own, which would upset the exact counts asserted
        // below.
        SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    }

    std::vector<WindowEvent> Drain() {
        std::vector<WindowEvent> out;
        SDL_Event e;
        // SDL_PeepEvents does not pump, so this takes only what is already queued and ends as soon
        // as the queue is empty.
        while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1) {
            WindowEvent w;
            if (TranslateSdlEvent(e, w)) out.push_back(w);
        }
        return out;
    }

    AppFramework fw;
    // Bound to fw, so it has to be declared after it: members are built in order and destroyed in
    // reverse.
    EventInjector inject{fw};
};

TEST_F(EventInjectorTest, LongTextIsSplitOnCharacterBoundaries) {
    // 20 two-byte characters: 40 bytes, more than one event holds.
    std::string text;
    for (int i = 0; i < 20; ++i)
        text += "\xC3\xA9";
    ASSERT_TRUE(inject.Text(text));
    const auto events = Drain();
    // Fifteen characters fill the first event with 30 bytes, and the other five leave 10 bytes for
    // the second.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(std::string(events[0].text).size(), 30u); // 31 would cut a character in two
    EXPECT_EQ(std::string(events[0].text) + events[1].text, text);
}

TEST_F(EventInjectorTest, VirtualKeysFindTheirSdlKey) {
    struct Case {
        int vk;
        unsigned modifiers;
    };
    const Case cases[] = {{'Z', 0},       {kVkReturn, kModAlt}, {kVkEscape, 0}, {kVkNumpad0 + 3, kModNumLock},
                          {kVkF1 + 4, 0}, {kVkOem4, kModShift}};
    for (const Case& c : cases) {
        ASSERT_TRUE(inject.VirtualKey(c.vk, true, c.modifiers)) << c.vk;
        const auto events = Drain();
        // One key press must give exactly one record, with no text event beside it.
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].kind, WindowEventKind::KeyDown);
        EXPECT_EQ(events[0].virtualKey, c.vk);
        EXPECT_EQ(events[0].modifiers, c.modifiers);
    }
    EXPECT_FALSE(inject.VirtualKey(0xFF, true)); // no key gives it
}

TEST_F(EventInjectorTest, WindowActionsAndTimerTicks) {
    ASSERT_TRUE(inject.Window(WindowAction::FocusLost));
    ASSERT_TRUE(inject.Window(WindowAction::PointerEntered));
    ASSERT_TRUE(inject.Timer(77));
    const auto events = Drain();
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, WindowEventKind::Activation);
    EXPECT_FALSE(events[0].active);
    EXPECT_EQ(events[1].kind, WindowEventKind::MouseEnter);
    EXPECT_EQ(events[2].kind, WindowEventKind::Timer);
    EXPECT_EQ(events[2].timerId, 77u);
}

} // namespace
} // namespace port::os
