/*
 * Checks how a display device is picked: the back-buffer size for a given desktop, the multisample
 * count that creation settles on, the abilities a device must have, and the format that a
 * surface's bit counts stand for. Sizing, step-down and format naming are called as plain
 * functions with fixed inputs. The acceptance tests pass in either a recording device built from a
 * profile, or a copy of its caps with some fields changed plus a format check given as a function.
 * They read the reason for a refusal from the captured log. Acceptance also depends on settings
 * and on the pixel shader version last logged, which outlive a single device, so the fixture
 * resets both before each test.
 */
#include "engine/platform/devicecallbacks.h"
#include "engine/platform/log.h"
#include "engine/platform/settings.h"
#include "port/gfx/recording/recordingdevice.h"
#include "port/gfx/states.h"
#include "port/os/appframework.h"
#include "tests/support/platformtestutil.h"

#include <gtest/gtest.h>
#include <vector>

using namespace ZB50;
namespace gfx = port::gfx;
namespace rec = port::gfx::recording;

namespace {

using test::LogCapture;

TEST(LetterboxTest, BackBufferFollowsTheDesktopAspect) {
    struct Case {
        int desktopWidth, desktopHeight, width, height, backWidth, backHeight;
    };
    // One axis keeps the asked size and the other grows until the buffer has the desktop's shape.
    // For 1920x1080, 768 * 1920 / 1080 = 1365.3 gives a width of 1365; for 1280x1024, 1024 * 1024
    // / 1280 = 819.2 gives a height of 819.
    const Case cases[] = {
        {1920, 1080, 1024, 768, 1365, 768}, // wider desktop: wider back buffer
        {1280, 1024, 1024, 768, 1024, 819}, // taller desktop: taller back buffer
        {1400, 1050, 1024, 768, 1024, 768}, // same aspect
        {1024, 768, 1024, 768, 1024, 768},
        {1366, 1024, 1024, 768, 1024, 768}, // 1.334 against 1.333: inside the tolerance
        {0, 0, 1024, 768, 1024, 768},       // no desktop known
    };
    for (const Case& c : cases) {
        // Zero is no expected size in the table, so an output that is left unwritten fails its
        // row.
        int w = 0, h = 0;
        ComputeLetterboxBackBuffer(c.desktopWidth, c.desktopHeight, c.width, c.height, w, h);
        EXPECT_EQ(w, c.backWidth) << c.desktopWidth << "x" << c.desktopHeight;
        EXPECT_EQ(h, c.backHeight) << c.desktopWidth << "x" << c.desktopHeight;
    }
}

TEST(MultisampleFallbackTest, CountsStepDownByTwoUntilTheDeviceGivesWhatWasAsked) {
    struct Case {
        int asked;
        std::vector<int> supported; // sample counts the display can give besides none
        // These are the types handed to the callback, not the counts walked through, which is why
        // the list for 8 begins with 0.
        std::vector<int> typesTried;
        int result;
        bool created;
    };
    // The walk stops once the count obtained equals the count wanted at that step. Asked 4 with
    // only 2 supported: type 4 obtains 0, so 2 is tried and obtains 2. Asked 8: type 0 obtains 0,
    // which is not 8, so the walk goes on through 6 and 4 to 2. Asked 0 is met at once, even
    // though 2 is supported.
    const Case cases[] = {
        {4, {2}, {4, 2}, 2, true},
        {4, {}, {4, 2, 0}, 0, true},
        {6, {}, {6, 4, 2, 0}, 0, true},
        {6, {2, 4, 6}, {6}, 6, true},
        {8, {2}, {0, 6, 4, 2}, 2, true}, // 8 is no supported count: first tried
                                         // without
        {0, {2}, {0}, 0, true},
    };
    for (const Case& c : cases) {
        std::vector<int> tried;
        bool created = false;
        const int result = CreateDeviceWithFallback(
            c.asked,
            [&](int type, int& obtained) {
                tried.push_back(type);
                // Success alone does not end the walk. Creation returns true with 0 samples here,
                // and the caller must compare this output to notice that it got less than it
                // wanted.
                obtained = 0;
                for (int s : c.supported)
                    if (s == type) obtained = type;
                return true; // a display without the count falls back to none
            },
            created);
        EXPECT_EQ(tried, c.typesTried) << "asked " << c.asked;
        EXPECT_EQ(result, c.result) << "asked " << c.asked;
        EXPECT_EQ(created, c.created);
    }
}

TEST(MultisampleFallbackTest, FailedCreationsAlsoStepDown) {
    std::vector<int> tried;
    // Starts as true so that the test proves the function clears it when every try fails.
    bool created = true;
    CreateDeviceWithFallback(
        4,
        [&](int type, int&) {
            tried.push_back(type);
            return false;
        },
        created);
    // With each creation refused, the walk still includes a last try without multisampling before
    // giving up.
    EXPECT_EQ(tried, (std::vector<int>{4, 2, 0}));
    EXPECT_FALSE(created);
}

TEST(MultisampleFallbackTest, TypesAreTheSupportedCountsOnly) {
    // Indexed by sample count. Odd counts and 8 map to 0, the type for no multisampling; that
    // mapping makes a request for 8 begin with type 0.
    const int expected[] = {0, 0, 2, 0, 4, 0, 6, 0, 0};
    for (int count = 0; count <= 8; ++count)
        EXPECT_EQ(MultisampleTypeFor(count), expected[count]) << count;
}

// Gives each acceptance test empty settings and a forgotten shader version, so the tests pass in
// any order.
class DeviceAcceptanceTest : public testing::Test {
protected:
    DeviceAcceptanceTest() {
        // The version is logged only when it differs from the last one logged. Without this reset,
        // an earlier test that accepted the same kind of device would keep the expected line out
        // of the log.
        ResetLoggedPixelShaderVersion();
        ClearSettings();
    }
    ~DeviceAcceptanceTest() override { ClearSettings(); }
    LogCapture log;
};

TEST_F(DeviceAcceptanceTest, RecordingProfilesAndMessages) {
    struct Case {
        const char* what;
        rec::Profile profile;
        std::uint32_t backBuffer;
        bool accepted;
        const char* message; // logged refusal, or null for none
    };
    const Case cases[] = {
        {"default", rec::Profile::Default(), gfx::format::kX8R8G8B8, true, nullptr},
        {"power-of-two textures", rec::Profile::Pow2Only(), gfx::format::kX8R8G8B8, true, nullptr},
        // No render-target format with alpha: the texture formats are not all there.
        {"no render-target alpha", rec::Profile::NoRenderTargetAlpha(), gfx::format::kX8R8G8B8, false,
         nullptr},
        // 16-bit formats serve as texture formats; the back-buffer format is what fails.
        {"16-bit textures only", rec::Profile::SixteenBit(), gfx::format::kX8R8G8B8, false,
         "Device failed: No support for texture wrapping and mipmapping."},
        {"16-bit back buffer", rec::Profile::Default(), gfx::format::kR5G6B5, false,
         "Device failed: No support for alpha blending."},
        {"back buffer with alpha", rec::Profile::Default(), gfx::format::kA8R8G8B8, false, nullptr},
    };
    for (const Case& c : cases) {
        // A capture for each row keeps the text searched below to what this row's check logged.
        LogCapture caseLog;
        rec::RecordingDevice device(c.profile);
        EXPECT_EQ(CheckDeviceAcceptable(device, c.backBuffer, true), c.accepted) << c.what;
        const std::string text = caseLog.Text();
        if (c.message != nullptr) {
            EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ":\n" << text;
        } else {
            // A null message does not mean acceptance: the rows without render-target alpha and
            // with an alpha back buffer are refused, but without a "Device failed" line.
            EXPECT_EQ(text.find("Device failed"), std::string::npos) << c.what << ":\n" << text;
        }
    }
}

TEST_F(DeviceAcceptanceTest, CapabilityRefusalsInTheirOrder) {
    rec::RecordingDevice device;
    const gfx::Caps base = device.GetCaps();
    // Passes the device's own answers through, so in rows that use it only the edited caps can
    // cause a refusal.
    auto formats = [&device](std::uint32_t usage, std::uint32_t type, std::uint32_t format) {
        return device.CheckDeviceFormat(usage, type, format);
    };
    // Refuses a usage for the back-buffer format only, so the texture formats stay selectable.
    auto refusing = [&](std::uint32_t refusedUsage) {
        // The refused usage is captured by value because the parameter is gone once the outer
        // lambda returns; the device outlives both lambdas and is held by reference.
        return [&device, refusedUsage](std::uint32_t usage, std::uint32_t type, std::uint32_t format) {
            // The usage is compared as a whole, so a query that combines this flag with others
            // still reaches the device.
            return !(usage == refusedUsage && format == gfx::format::kX8R8G8B8) &&
                   device.CheckDeviceFormat(usage, type, format);
        };
    };
    struct Case {
        const char* what;
        gfx::Caps caps;
        TFormatCheck check;
        const char* message;
    };
    // The alpha-test copy also loses dynamic textures, yet only the alpha-test message may appear.
    // This shows that alpha test is checked earlier and that checking ends at the first refusal.
    gfx::Caps noAlphaTest = base, noDynamic = base;
    noAlphaTest.alphaCompareGreaterEqual = false;
    noAlphaTest.dynamicTextures = false; // the first refusal wins
    noDynamic.dynamicTextures = false;
    const Case cases[] = {
        {"alpha test", noAlphaTest, formats, "Device failed: No support for alpha test D3DCMP_GREATEREQUAL"},
        {"wrap and mip", base, refusing(gfx::usage::kQueryWrapAndMip),
         "Device failed: No support for texture wrapping and mipmapping."},
        {"render targets", base, refusing(gfx::usage::kRenderTarget),
         "Device failed: No support for render target textures."},
        {"dynamic textures", noDynamic, formats, "Device failed: No support for dynamic textures."},
    };
    for (const Case& c : cases) {
        LogCapture caseLog;
        EXPECT_FALSE(CheckDeviceAcceptable(c.caps, c.check, gfx::format::kX8R8G8B8, true)) << c.what;
        const std::string text = caseLog.Text();
        EXPECT_NE(text.find(c.message), std::string::npos) << c.what << ":\n" << text;
        // Equal first and last positions mean a single occurrence; the check above already rules
        // out that both are npos.
        EXPECT_EQ(text.find("Device failed"), text.rfind("Device failed")) << "one refusal only: " << text;
    }

    // The setting "disablealphatest" skips the alpha-test requirement.
    SetSetting("disablealphatest", "1");
    // Starts again from the full caps, since noAlphaTest also lacks dynamic textures and would
    // still be refused with the setting on.
    gfx::Caps onlyNoAlphaTest = base;
    onlyNoAlphaTest.alphaCompareGreaterEqual = false;
    EXPECT_TRUE(CheckDeviceAcceptable(onlyNoAlphaTest, formats, gfx::format::kX8R8G8B8, true));
}

TEST_F(DeviceAcceptanceTest, ShaderVersionsWhenShadersAreNeeded) {
    SetSetting("needshaders", "1");
    rec::RecordingDevice device;
    auto formats = [&device](std::uint32_t usage, std::uint32_t type, std::uint32_t format) {
        return device.CheckDeviceFormat(usage, type, format);
    };
    struct Case {
        std::uint32_t pixel, vertex;
        bool accepted;
        const char* message;
    };
    // The low word holds the major version byte, then the minor: 0xFFFF0104 is pixel shader 1.4
    // and 0xFFFE0101 is vertex shader 1.1, the lowest pair accepted here. Each refused row lowers
    // one of the two and keeps the other high enough, so the message must name the right one.
    const Case cases[] = {
        {0xFFFF0200u, 0xFFFE0200u, true, nullptr},
        {0xFFFF0104u, 0xFFFE0101u, true, nullptr},
        {0xFFFF0101u, 0xFFFE0200u, false, "Device failed: No support for pixel shader 1.4."},
        {0xFFFF0200u, 0xFFFE0100u, false, "Device failed: No support for vertex shader 1.1."},
    };
    for (const Case& c : cases) {
        LogCapture caseLog;
        gfx::Caps caps = device.GetCaps();
        caps.pixelShaderVersion = c.pixel;
        caps.vertexShaderVersion = c.vertex;
        EXPECT_EQ(CheckDeviceAcceptable(caps, formats, gfx::format::kX8R8G8B8, true), c.accepted)
            << std::hex << c.pixel;
        if (c.message != nullptr) {
            EXPECT_NE(caseLog.Text().find(c.message), std::string::npos) << caseLog.Text();
        }
    }
    // Without the setting a device without shaders is fine.
    SetSetting("needshaders", "0");
    // The lambda is called on the spot to build a changed profile inside the constructor call.
    // Without the toon program the device reports pixel shader version 0, as the logging test
    // below shows.
    rec::RecordingDevice plain([] {
        rec::Profile p;
        p.toonProgram = false;
        return p;
    }());
    EXPECT_TRUE(CheckDeviceAcceptable(plain, gfx::format::kX8R8G8B8, true));
}

TEST_F(DeviceAcceptanceTest, PixelShaderVersionIsLoggedWhenItChanges) {
    rec::RecordingDevice device;
    ASSERT_TRUE(CheckDeviceAcceptable(device, gfx::format::kX8R8G8B8, true));
    // The same device again: this repeat must add no version line.
    ASSERT_TRUE(CheckDeviceAcceptable(device, gfx::format::kX8R8G8B8, true));
    rec::Profile noToon;
    noToon.toonProgram = false;
    rec::RecordingDevice other(noToon);
    ASSERT_TRUE(CheckDeviceAcceptable(other, gfx::format::kX8R8G8B8, true));
    const std::string text = log.Text();
    const std::size_t first = text.find("Pixel Shader Version: ffff0104");
    ASSERT_NE(first, std::string::npos) << text;
    // Searching from just past the first match finds a second line if the repeated check logged
    // one.
    EXPECT_EQ(text.find("Pixel Shader Version: ffff0104", first + 1), std::string::npos) << text;
    // This cannot match the earlier line by accident, because there the text after the colon
    // begins with "f".
    EXPECT_NE(text.find("Pixel Shader Version: 0"), std::string::npos) << text;
}

TEST(BackBufferFormatTest, SurfaceBitsNameTheFormat) {
    port::os::BackBufferDesc desc;
    desc.redBits = desc.greenBits = desc.blueBits = 8;
    EXPECT_EQ(BackBufferFormatOf(desc), gfx::format::kX8R8G8B8);
    desc.alphaBits = 8;
    EXPECT_EQ(BackBufferFormatOf(desc), gfx::format::kA8R8G8B8);
    // The descriptor is reused, so the alpha bits from the previous step must go back to 0 to
    // leave a plain 5-6-5 surface of 16 bits.
    desc.redBits = desc.blueBits = 5;
    desc.greenBits = 6;
    desc.alphaBits = 0;
    EXPECT_EQ(BackBufferFormatOf(desc), gfx::format::kR5G6B5);
}

} // namespace
