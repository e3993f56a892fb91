/*
 * Starts a whole platform without a window and checks what it sets up: settings, asset loading,
 * the timer, display size, time text, hardware reports and the script's movie functions. Start
 * builds TPlatformData from a command line and hands it to TPlatform, and the tests then work
 * through those two or through the global settings. Settings, file paths and the local-time source
 * are shared by the process, so Start clears the settings and TearDown releases the platform.
 * Tests that create folders remove them again.
 */
#include "engine/graphics/image.h"
#include "engine/graphics/texture.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/clock.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/platform.h"
#include "engine/platform/settings.h"
#include "engine/platform/stringtable.h"
#include "engine/sound/sound.h"
#include "engine/ui/imagewindows.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowscript.h"
#include "tests/support/platformtestutil.h"
#include "tests/engine/sound/soundtestutil.h"
#include "tests/engine/ui/scripttestkit.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>

using namespace ZB50;

namespace {

TEST(OpenUrlTest, OnlyWebAndMailLinksOpen) {
    struct Case {
        const char* url;
        bool openable;
    };
    const Case cases[] = {
        {"http://example.com/", true},        {"HTTPS://example.com/a?b=c", true},
        {"mailto:someone@example.com", true}, {"http://", false}, // nothing after the scheme
        {"file:///etc/passwd", false},        {"javascript:alert(1)", false},
        {"-http://example.com", false}, // would be read as an option by the opener
        {"ftp://example.com", false},         {"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsOpenableUrl(c.url), c.openable) << c.url;
}

class PlatformTest : public testing::Test {
protected:
    // The two settings get useless values after the clearing, so a test can tell that start-up
    // overwrites them and does not merely fill gaps.
    void Start(const char* commandLine) {
        ClearSettings();
        SetSetting("memorymax", "1");
        SetSetting("virtualvram", "2");
        data = new TPlatformData(nullptr, commandLine, 0, true);
        platform = new TPlatform(data);
    }
    // The fixture deletes neither pointer itself; teardown goes through ReleasePlatform. One test
    // has already called it by then, so a second call must do no harm.
    void TearDown() override { ReleasePlatform(); }

    TPlatformData* data = nullptr;
    TPlatform* platform = nullptr;
};

TEST_F(PlatformTest, StartUpSettingsAndServices) {
    // Covers three forms: a value ends at the space, so "more" is dropped from the address; -url
    // is stored as downloadurl; and a switch without a value, here with two dashes, is stored as
    // "1".
    Start("-url=http://example.com/get more --stringtest");
    EXPECT_EQ(TPlatform::GetInstance(), platform);
    // 512 * 1024 * 1024 bytes. The virtualvram value below is 52 * 1024 * 1024.
    EXPECT_STREQ(GetSetting("memorymax").c_str(), "536870912"); // always written
    EXPECT_STREQ(GetSetting("virtualvram").c_str(), "54525952");
    EXPECT_STREQ(GetSetting("downloadurl").c_str(), "http://example.com/get");
    EXPECT_STREQ(GetSetting("stringtest").c_str(), "1");
    EXPECT_STREQ(GetSetting("buildtag").c_str(), kDefaultInternalName);
    EXPECT_STREQ(GetSetting("gamename").c_str(), kDefaultGameName);
    EXPECT_FALSE(GetSetting("computerid").IsEmpty());
    // The window manager runs the platform's window script.
    ASSERT_NE(platform->GetWindowManager(), nullptr);
    EXPECT_EQ(platform->GetWindowManager()->GetScript(), platform->GetWindowScript());
    EXPECT_TRUE(FileExists(kSystemCursorName));
}

TEST_F(PlatformTest, StartUpLetsTheAssetManagerMakeTexturesAndSounds) {
    Start("");
    // 2205 samples at 22050 per second last 0.1 seconds, the length expected further down.
    const test::Bytes ogg = test::EncodeOggVorbis(1, 22050, test::Tone(440, 22050, 2205, 8000));
    RegisterMemoryFile("sfx/click.ogg", ogg.data(), static_cast<uint32_t>(ogg.size()));
    TAssetManager* assets = data->GetAssetManager();
    ASSERT_NE(assets, nullptr);

    // The same LoadAsset call serves pictures and sounds. The class checks show that the right
    // kind of object was made for either name.
    const TAssetPtr picture = assets->LoadAsset(kSystemCursorName, true, false);
    ASSERT_TRUE(picture);
    EXPECT_TRUE(AssetCast(picture, TTexture::GetClassId()));
    EXPECT_EQ(picture->GetLoadState(), kAssetLoaded);
    const TAssetPtr sound = assets->LoadAsset("sfx/click.ogg", true, false);
    ASSERT_TRUE(sound);
    // Must be an ASSERT: the static cast below is valid only if the object really is a TSound.
    ASSERT_TRUE(AssetCast(sound, TSound::GetClassId()));
    EXPECT_EQ(sound->GetLoadState(), kAssetLoaded);
    EXPECT_NEAR(std::static_pointer_cast<TSound>(sound)->GetLength(), 0.1f, 0.01f);

    // Buttons and sliders get their hooks and image windows.
    EXPECT_NE(platform->GetWindowManager()->GetButtons(), nullptr);
    EXPECT_NE(TImageWindows::Get(), nullptr);
    // Replaces the entry while the bytes in ogg still exist. TearDown runs after this function has
    // ended and they are gone.
    RegisterMemoryFile("sfx/click.ogg", nullptr, 0);
}

TEST_F(PlatformTest, TimerCountsFromTheStart) {
    Start("");
    const uint32_t first = platform->GetTimer();
    // A small first reading shows that the timer counts from the platform's start and not from
    // some earlier system time.
    EXPECT_LT(first, 60000u);
    EXPECT_GE(platform->GetTimer(), first);
}

TEST_F(PlatformTest, FullScreenReadsFalseInsideAPortalQueue) {
    Start("-pq=1");
    EXPECT_FALSE(platform->IsFullScreen());
    // Starts as true so that the call has to write the false. The other outputs are null, which
    // the function accepts.
    bool fullScreen = true;
    platform->GetDisplayInfo(nullptr, nullptr, &fullScreen, nullptr, nullptr);
    EXPECT_FALSE(fullScreen);
}

// Image windows' "autoscale" fills the display, not whatever the root window is.
TEST_F(PlatformTest, ImagesScaleToTheDisplaysSize) {
    Start("");
    // No window exists, so the requested size stands in as the display size: 1024 / 512 and 768 /
    // 384 both give a scale of 2.
    data->SetRequestedSize(1024, 768);
    int width = 0, height = 0;
    ASSERT_TRUE(GetImageDisplaySize(width, height));
    EXPECT_EQ(width, 1024);
    EXPECT_EQ(height, 768);
    EXPECT_FLOAT_EQ(ImageAutoScale(512, 384, width, height), 2.0f);
    ReleasePlatform();
    EXPECT_FALSE(GetImageDisplaySize(width, height)) << "unknown once the platform is gone";
}

TEST_F(PlatformTest, LocalTimeText) {
    Start("");
    EXPECT_EQ(platform->FormatLocalTime("%Y").ByteLength(), 4);
    // A result of no characters is a valid answer and must not be taken for a buffer that is too
    // small.
    EXPECT_TRUE(platform->FormatLocalTime("").IsEmpty());
    // Longer than the first buffer: it grows until the text fits.
    std::string longFormat;
    for (int i = 0; i < 80; ++i)
        longFormat += "%Y";
    // 80 years of four digits each.
    EXPECT_EQ(platform->FormatLocalTime(longFormat.c_str()).ByteLength(), 320);

    // The calendar comes from the engine's replaceable local-time source.
    SetLocalTimeSource([] {
        std::tm date{};
        date.tm_mday = 29;
        // Months count from 0, so 1 is February, and years count from 1900. 2028 is a leap year,
        // so the 29th exists.
        date.tm_mon = 1;
        date.tm_year = 2028 - 1900;
        return date;
    });
    EXPECT_STREQ(platform->FormatLocalTime("%d.%m.%Y").c_str(), "29.02.2028");
    // An empty source brings back the normal clock. The source is global, so leaving the fixed
    // date in place would affect later tests.
    SetLocalTimeSource({});
    EXPECT_GE(GetLocalTime().tm_year, 2026 - 1900);
}

TEST_F(PlatformTest, HardwareReportWithoutADevice) {
    Start("");
    const std::string specs = CollectDxSpecs().c_str();
    EXPECT_NE(specs.find("<specs"), std::string::npos) << specs;
    // The apostrophe appears as &apos; because the text is an XML attribute value.
    EXPECT_NE(specs.find("NoDX9=\"DirectX 9 lib not found or couldn&apos;t load\""), std::string::npos)
        << specs;
}

TEST_F(PlatformTest, SettingReactions) {
    Start("");
    // Setting the value is enough: the platform reacts to the change, and its data holds the new
    // scale at once.
    SetSetting("viewportscale", "0.5");
    float scale = 0.0f;
    data->GetViewportScale(scale);
    EXPECT_FLOAT_EQ(scale, 0.5f);

    // The collector writes its report into the user folder, whatever folder the
    // value names; the report then carries its elements.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zb_platform_specs";
    const std::filesystem::path elsewhere = std::filesystem::temp_directory_path() / "zb_platform_elsewhere";
    // Clears what an earlier, interrupted run may have left, so that the existence checks below
    // speak only for this run.
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(elsewhere);
    std::filesystem::create_directories(folder);
    std::filesystem::create_directories(elsewhere);
    // Points the platform's paths at the test folder, which makes it the user folder for the
    // report.
    SetPlatformPaths(folder.c_str(), folder.c_str(), folder.c_str());
    SetSetting("collectspecs", elsewhere.c_str());
    ASSERT_TRUE(std::filesystem::exists(folder / "dxdiag.xml"));
    EXPECT_FALSE(std::filesystem::exists(elsewhere / "dxdiag.xml"));
    // Writing this setting acts as a request: the answer is then read back from the setting
    // "specs".
    SetSetting("getspecs", "1");
    const std::string specs = GetSetting("specs").c_str();
    EXPECT_NE(specs.find("OperatingSystem=\""), std::string::npos) << specs;
    EXPECT_NE(specs.find("MachineName=\""), std::string::npos) << specs;
    std::filesystem::remove_all(folder);
    std::filesystem::remove_all(elsewhere);
}

// A report that would cost the XML parser too much is left out with a line;
// the specs keep what the platform knows itself.
TEST_F(PlatformTest, AReportPastTheXmlLimitsIsLeftOut) {
    test::LogCapture log;
    Start("");
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zb_platform_deep_report";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    SetPlatformPaths(folder.c_str(), folder.c_str(), folder.c_str());
    // The closing tag of the root is left off so that both variants below can share this
    // beginning.
    const std::string report =
        "<DxDiag><SystemInformation><MachineName>box</MachineName></SystemInformation>";
    std::string deep;
    // Together with the root, 300 nested elements go well past the limit of 256.
    for (int i = 0; i < 300; ++i)
        deep += "<x>";
    // The first text is a complete small report, and the second is the same one followed by the
    // deep nesting.
    for (const std::string& text : {report + "</DxDiag>", report + deep}) {
        test::WriteWholeFile(folder / "dxdiag.xml", text);
        const std::string specs = CollectDxSpecs().c_str();
        EXPECT_NE(specs.find("NoDX9=\""), std::string::npos) << specs;
        // The length tells the variants apart: the good report has 86 characters and the deep one
        // 977. Only the good one may contribute the machine name.
        EXPECT_EQ(specs.find("MachineName=\"box\"") != std::string::npos, text.size() < 200) << specs;
    }
    // Exactly one refusal over both rounds: the good report must not log one.
    EXPECT_EQ(log.Count("ERROR: XML file user:dxdiag.xml refused: elements nested deeper than 256 levels"), 1)
        << log.Text();
    std::filesystem::remove_all(folder);
}

// The platform's window script hosts Flash movies; with no control here
// every movie function answers its fallback and the cursor stays as it was.
TEST_F(PlatformTest, ScriptMoviesFallBackWithoutAFlashControl) {
    test::LogCapture log;
    Start("");
    TWindowScript* script = platform->GetWindowScript();
    ASSERT_NE(script, nullptr);
    // Runs with the cursor shown and hidden, since a movie that fails to start must restore or
    // keep either state.
    for (bool shown : {false, true}) {
        data->SetCursorShown(shown);
        EXPECT_EQ(scripttest::Eval(*script, "return _StartMovie('intro.swf', true, true)"), "false");
        EXPECT_EQ(scripttest::Eval(*script, "return _StartMovie('intro.swf', false, false)"), "false");
        EXPECT_EQ(data->IsCursorShown(), shown);
    }
    // Joins two answers into one text, so a single comparison checks that both are false.
    EXPECT_EQ(scripttest::Eval(*script, "return tostring(_IsMoviePlaying()) .. tostring(IsMovieReady())"),
              "falsefalse");
    // The second argument is the fallback returned when there is no movie to ask. Setting a
    // variable has no such fallback and reports false.
    EXPECT_EQ(scripttest::Eval(*script, "return _GetMovieVariable('score', '7')"), "7");
    EXPECT_EQ(scripttest::Eval(*script, "return _SetMovieVariable('score', '8')"), "false");
    // The refusal is the Flash host's.
    EXPECT_TRUE(log.Contains("TFlashHost: cannot play intro.swf")) << log.Text();
}

} // namespace
