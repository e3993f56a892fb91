/*
 * Pins the numeric values of the audio result codes and checks the lookups that turn a code into
 * text. The first test compares constants with literal 32-bit values and names, and the second
 * walks a longer list to prove that no two of its codes share a name or a description. The tests
 * share no state, and both lookups are expected to return null for a number they do not know.
 */
#include "port/audio/audioresult.h"

#include <gtest/gtest.h>
#include <set>
#include <string>

namespace port {
namespace {

TEST(AudioResult, CodesKeepTheirValuesAndNames) {
    struct Case {
        AudioResult code;
        std::uint32_t value;
        const char* name;
    };
    // The values are spelled out as literals, so a changed constant fails here instead of being
    // compared with itself.
    const Case cases[] = {
        {DS_OK, 0x00000000u, "DS_OK"},
        {DSERR_ALLOCATED, 0x8878000Au, "DSERR_ALLOCATED"},
        {DSERR_CONTROLUNAVAIL, 0x8878001Eu, "DSERR_CONTROLUNAVAIL"},
        {DSERR_INVALIDPARAM, 0x80070057u, "DSERR_INVALIDPARAM"},
        {DSERR_INVALIDCALL, 0x88780032u, "DSERR_INVALIDCALL"},
        {DSERR_GENERIC, 0x80004005u, "DSERR_GENERIC"},
        {DSERR_PRIOLEVELNEEDED, 0x88780046u, "DSERR_PRIOLEVELNEEDED"},
        {DSERR_OUTOFMEMORY, 0x8007000Eu, "DSERR_OUTOFMEMORY"},
        {DSERR_BADFORMAT, 0x88780064u, "DSERR_BADFORMAT"},
        {DSERR_UNSUPPORTED, 0x80004001u, "DSERR_UNSUPPORTED"},
        {DSERR_NODRIVER, 0x88780078u, "DSERR_NODRIVER"},
        {DSERR_BUFFERLOST, 0x88780096u, "DSERR_BUFFERLOST"},
        {DSERR_NOINTERFACE, 0x80004002u, "DSERR_NOINTERFACE"},
        {DSERR_OBJECTNOTFOUND, 0x88781161u, "DSERR_OBJECTNOTFOUND"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<std::uint32_t>(c.code), c.value) << c.name;
        ASSERT_NE(AudioResultName(c.code), nullptr) << c.name;
        EXPECT_STREQ(AudioResultName(c.code), c.name);
    }
    // Success covers more than DS_OK, so comparing a result with DS_OK is not the same test as
    // AudioSucceeded.
    EXPECT_TRUE(AudioSucceeded(DS_NO_VIRTUALIZATION));
    EXPECT_TRUE(AudioFailed(DSERR_BUFFERLOST));
}

TEST(AudioResult, EveryKnownCodeHasItsOwnDescription) {
    // This list is kept by hand: a new code is not covered until it is added here.
    const AudioResult codes[] = {
        DS_OK,
        DS_NO_VIRTUALIZATION,
        DSERR_ALLOCATED,
        DSERR_CONTROLUNAVAIL,
        DSERR_INVALIDPARAM,
        DSERR_INVALIDCALL,
        DSERR_GENERIC,
        DSERR_PRIOLEVELNEEDED,
        DSERR_OUTOFMEMORY,
        DSERR_BADFORMAT,
        DSERR_UNSUPPORTED,
        DSERR_NODRIVER,
        DSERR_ALREADYINITIALIZED,
        DSERR_NOAGGREGATION,
        DSERR_BUFFERLOST,
        DSERR_OTHERAPPHASPRIO,
        DSERR_UNINITIALIZED,
        DSERR_NOINTERFACE,
        DSERR_ACCESSDENIED,
        DSERR_BUFFERTOOSMALL,
        DSERR_DS8_REQUIRED,
        DSERR_SENDLOOP,
        DSERR_BADSENDBUFFERGUID,
        DSERR_FXUNAVAILABLE,
        DSERR_OBJECTNOTFOUND,
    };
    // A set drops duplicates, so two codes sharing a text leave it smaller than the array.
    std::set<std::string> names, descriptions;
    for (AudioResult code : codes) {
        // These must be ASSERTs, because building a std::string from a null pointer below is
        // undefined behaviour.
        ASSERT_NE(AudioResultName(code), nullptr) << std::hex << code;
        ASSERT_NE(AudioResultDescription(code), nullptr) << std::hex << code;
        names.insert(AudioResultName(code));
        descriptions.insert(AudioResultDescription(code));
    }
    EXPECT_EQ(names.size(), std::size(codes));
    EXPECT_EQ(descriptions.size(), std::size(codes));
    // Codes of other subsystems are left to their own tables.
    EXPECT_EQ(AudioResultName(static_cast<AudioResult>(0x8876017Cu)), nullptr);
    EXPECT_EQ(AudioResultDescription(12345), nullptr);
}

} // namespace
} // namespace port
