/*
 * Plays small generated movies in a video window and checks what its texture and the screen show
 * at chosen times. A test writes a movie file, calls Play, then moves a fake clock with RunTo,
 * which runs the window timers that advance the movie. Pixels are read from the movie texture, or
 * from the OpenGL frame in the drawing test. The window manager works on fakes, while the video
 * window's own texture and drawing use the real renderer of the fixture.
 */
#include "engine/graphics/videowindow.h"
#include "engine/ui/windowstyle.h"
#include "tests/engine/graphics/moviefixtures.h"
#include "tests/support/texturefixture.h"
#include "tests/support/uitestkit.h"

#include <gtest/gtest.h>

using namespace ZB50;
using namespace ZB50::testing;
using namespace ZB50::test;

namespace {

// Counts end reports and can start the same movie again from inside the callback, which tests that
// the window accepts a Play while it is still handling the end.
class CountingVideo : public TVideoWindow {
public:
    int ends = 0;
    int replays = 0; // plays the movie again this many times
    void OnMovieEnd() override {
        ++ends;
        if (replays > 0) {
            // Counted down before Play, so each replay is used up once and the movie cannot loop
            // for ever.
            --replays;
            Play(GetMovieName(), false);
        }
    }
};

// A 64x48 OpenGL renderer with a window manager whose clock the test moves.
class VideoWindowTest : public TextureFiles<GlRendererTest> {
protected:
    void SetUp() override {
        TextureFiles<GlRendererTest>::SetUp();
        // A skip in the base SetUp returns only from that function, so it must be tested here
        // before anything needs the renderer.
        if (IsSkipped()) return;
        ui = std::make_unique<Ui>();
        video = new CountingVideo();
        video->SetSize(kW, kH);
        ui->root->AddChild(video, true);
    }
    void TearDown() override {
        // The windows go first, so that the video window is gone before the base fixture tears
        // down what it draws with.
        ui.reset();
        TextureFiles<GlRendererTest>::TearDown();
    }
    // Moves the clock to t ms and runs the window timers.
    void RunTo(int32_t t) {
        // The clock must be set before Update, since the timers that Update runs go by it.
        ui->platform.now = t;
        ui->manager.Update(0.0f);
    }
    // The colour (0xRRGGBB) of the movie texture's pixel.
    std::uint32_t TexturePixel(int x, int y) {
        const TTexturePtr& texture = video->GetTexture();
        // Neither this value nor 0xBAD is near a colour these tests expect, so a missing texture
        // or a failed lock fails the comparison instead of passing as black.
        if (!texture) return 0xDEAD;
        std::uint32_t* p = nullptr;
        int pitch = 0;
        if (!texture->Lock(p, pitch, kLockRead)) return 0xBAD;
        // The pitch counts pixels here, as p points to 32-bit values; the mask drops alpha.
        const std::uint32_t c = p[y * pitch + x] & 0xFFFFFF;
        texture->Unlock();
        return c;
    }
    static void ExpectNear(std::uint32_t got, std::uint32_t want, const char* what) {
        // Channels are compared one by one with a tolerance of 3, because a movie's colours pass
        // through YUV and lossy coding.
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(Channel(got, shift), Channel(want, shift), 3) << what << std::hex << " got " << got;
    }
    void Movie(const std::string& name, const MovieSpec& spec) { WriteFile(name, MakeMovie(spec)); }

    // The window system around the video window, with fake time.
    struct Ui {
        Ui() : renderer(&journal), buttons(&journal) {
            manager.SetPlatform(&platform);
            manager.SetRenderer(&renderer);
            manager.SetWindowScript(&script);
            manager.SetButtons(&buttons);
            root = new TScreen();
            manager.SetRootWindow(root);
        }
        // The windows are destroyed in the destructor's body, while the manager and the fakes it
        // points to still exist.
        ~Ui() { manager.DestroyAllWindows(); }
        // Declared before the renderer and the buttons, which take its address when they are
        // constructed.
        uitest::Journal journal;
        uitest::FakePlatform platform;
        uitest::FakeRenderer renderer;
        uitest::FakeScript script;
        uitest::FakeButtons buttons;
        TWindowManager manager;
        TScreen* root = nullptr;
    };
    std::unique_ptr<Ui> ui;
    CountingVideo* video = nullptr;
};

TEST_F(VideoWindowTest, FramesShowAtTheirTimesAndTheEndIsReportedOnce) {
    MovieSpec spec;
    spec.frames = {Flat(kWhite), Flat(kBlack), {kRed, kGreen, kBlue, kWhite}};
    Movie("m.ogv", spec);
    video->Play("m.ogv", false);
    ASSERT_TRUE(video->GetTexture());
    EXPECT_FALSE(video->IsFinished());

    RunTo(1);
    ExpectNear(TexturePixel(4, 4), 0xFFFFFF, "white at 0 ms");
    RunTo(39);
    ExpectNear(TexturePixel(4, 4), 0xFFFFFF, "still white at 39 ms");
    RunTo(40);
    ExpectNear(TexturePixel(4, 4), 0x000000, "black at 40 ms");
    RunTo(80);
    ExpectNear(TexturePixel(4, 4), 0xFF0000, "red quadrant at 80 ms");
    ExpectNear(TexturePixel(28, 28), 0xFFFFFF, "white quadrant at 80 ms");
    // A second Play while the movie runs changes nothing.
    video->Play("other.ogv", true);
    EXPECT_EQ(video->GetMovieName(), TString("m.ogv"));
    EXPECT_FALSE(video->IsFillWindow());

    // Three frames of 40 ms end at 120 ms. The clock runs on to 400 to show that later ticks do
    // not report the end again.
    for (int32_t t = 120; t <= 400; t += 40)
        RunTo(t);
    EXPECT_EQ(video->ends, 1);
    EXPECT_TRUE(video->IsFinished());
    EXPECT_FALSE(video->GetTexture());
}

TEST_F(VideoWindowTest, AMovieStartedAtTheEndPlaysFromItsFirstFrame) {
    MovieSpec spec;
    spec.frames = {Flat(kWhite), Flat(kBlack)};
    Movie("loop.ogv", spec);
    // With one replay, the end of the first showing starts the second, and the end of the second
    // is final.
    video->replays = 1;
    video->Play("loop.ogv", false);
    RunTo(1);
    RunTo(40);
    ExpectNear(TexturePixel(4, 4), 0x000000, "second frame");
    RunTo(80);
    EXPECT_EQ(video->ends, 1);
    // The replay began inside the tick at 80 ms, so a texture must exist again when that tick
    // returns.
    ASSERT_TRUE(video->GetTexture());
    RunTo(81);
    ExpectNear(TexturePixel(4, 4), 0xFFFFFF, "first frame again");
    // Times count from the restart at about 80 ms, not from the first Play, so the second frame is
    // due about 40 ms after it.
    RunTo(121);
    ExpectNear(TexturePixel(4, 4), 0x000000, "second frame again");
    for (int32_t t = 160; t <= 320; t += 40)
        RunTo(t);
    EXPECT_EQ(video->ends, 2);
    EXPECT_FALSE(video->GetTexture());
}

TEST_F(VideoWindowTest, TimerFollowsTheMovieClockAt2997Fps) {
    MovieSpec spec;
    spec.fpsNum = 30000;
    spec.fpsDen = 1001;
    for (int i = 0; i < 31; ++i)
        spec.frames.push_back(Flat(i % 2 ? kBlack : kWhite));
    Movie("ntsc.ogv", spec);
    video->Play("ntsc.ogv", false);
    // Frame 30 is due at 1001 ms; a truncated 33 ms period would show it at 990.
    for (int32_t t = 0; t <= 1000; t += 1)
        RunTo(t);
    // Frame 29 is odd and therefore black. It falls due at 29 x 1001 / 30, about 968 ms, and must
    // stay until frame 30 replaces it.
    ExpectNear(TexturePixel(1, 1), 0x000000, "frame 29 at 1000 ms");
    RunTo(1001);
    ExpectNear(TexturePixel(1, 1), 0xFFFFFF, "frame 30 at 1001 ms");
}

// A game that stalls past what one tick may decode (32 frames of 512x512)
// finds the frames it missed skipped up to the next key frame, the picture
// held meanwhile, and the movie still ending at its own time.
TEST_F(VideoWindowTest, AStalledGameSkipsLateFramesToAKeyFrame) {
    constexpr int kFrames = 50, kCut = 45;
    ASSERT_EQ(kMaxMoviePixelsPerAdvance / (512 * 512), 32u);
    MovieSpec spec;
    spec.size = 512;
    spec.frames.assign(kFrames, Flat(kBlack));
    // Only frame 0 is white, so a white pixel later on proves that the picture was held and no
    // black frame was shown.
    spec.frames[0] = Flat(kWhite);
    std::fill(spec.frames.begin() + kCut, spec.frames.end(), Flat(kRed));
    const Bytes movie = MakeMovie(spec);
    const std::vector<int> keys = KeyFrames(movie);
    // The test rests on where the encoder put its key frames: the last at the cut to red, the one
    // before it no later than frame 1. Nothing between them can restart decoding.
    ASSERT_EQ(keys.back(), kCut);
    ASSERT_LE(keys[keys.size() - 2], 1);
    WriteFile("stall.ogv", movie);
    video->Play("stall.ogv", false);
    RunTo(1);
    ExpectNear(TexturePixel(4, 4), 0xFFFFFF, "frame 0");
    // Frames 1 to 40 due at once: more than a tick decodes, and no key frame
    // among them.
    RunTo(40 * 40);
    ExpectNear(TexturePixel(4, 4), 0xFFFFFF, "frame 0 held at 40");
    // Only four more frames are due, well within the budget, yet they stay skipped: they are coded
    // from frames that were never decoded.
    RunTo(44 * 40);
    ExpectNear(TexturePixel(4, 4), 0xFFFFFF, "frame 0 held at 44");
    // Frame 45, due at 1800 ms, needs no earlier frame, so the picture changes here.
    RunTo(kCut * 40);
    ExpectNear(TexturePixel(4, 4), 0xFF0000, "the key frame");
    // The skipped frames must not shorten the movie: it runs until 50 x 40 = 2000 ms.
    for (int32_t t = (kCut + 1) * 40; t < kFrames * 40; t += 40) {
        RunTo(t);
        ASSERT_FALSE(video->IsFinished()) << t;
    }
    RunTo(kFrames * 40);
    EXPECT_TRUE(video->IsFinished());
    EXPECT_EQ(video->ends, 1);
}

TEST_F(VideoWindowTest, DrawsCentredOrStretched) {
    MovieSpec spec;
    spec.frames = {Flat(kWhite), Flat(kWhite)};
    Movie("w.ogv", spec);

    video->Play("w.ogv", false);
    RunTo(1);
    BeginFrame(0xFF000000);
    video->Draw();
    renderer->EndDraw();
    port::gfx::Image centred = ReadBack();
    // The 32x32 frame lies at (16, 8)..(48, 40) of the 64x48 window.
    EXPECT_EQ(At(centred, 20, 20) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(At(centred, 2, 2) & 0xFFFFFF, 0u);
    EXPECT_EQ(At(centred, 60, 44) & 0xFFFFFF, 0u);

    // The first movie has to end before the next starts, as a Play during a running movie is
    // ignored.
    for (int32_t t = 40; t <= 200; t += 40)
        RunTo(t);
    ASSERT_TRUE(video->IsFinished());
    auto keys = std::make_shared<TStyleMap>();
    // This time the movie is started by the window style: Init takes its name from the style, and
    // the special size value asks for the picture to fill the window.
    keys->Set("moviename", TStyleValue::String("w.ogv")).Set("size", TStyleValue::Number(kVideoFillSize));
    TWindowStyle style(keys);
    video->Init(&style);
    video->SetSize(kW, kH);
    ASSERT_TRUE(video->IsFillWindow());
    RunTo(201);
    BeginFrame(0xFF000000);
    video->Draw();
    renderer->EndDraw();
    port::gfx::Image filled = ReadBack();
    // The same two points were black when the frame was centred; stretched, the white picture
    // covers them.
    EXPECT_EQ(At(filled, 2, 2) & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(At(filled, 60, 44) & 0xFFFFFF, 0xFFFFFFu);
}

TEST_F(VideoWindowTest, VorbisFirstStillPlaysAndBadFilesLeaveTheWindowIdle) {
    MovieSpec spec;
    spec.vorbisFirst = true;
    spec.frames = {Flat(kBlack)};
    Movie("both.ogv", spec);
    video->Play("both.ogv", false);
    ASSERT_TRUE(video->GetTexture());
    RunTo(1);
    ExpectNear(TexturePixel(1, 1), 0x000000, "black frame");
    for (int32_t t = 40; t <= 120; t += 40)
        RunTo(t);
    // The window must be idle before the bad files are tried, or their Play calls would be ignored
    // and prove nothing.
    ASSERT_TRUE(video->IsFinished());

    uitest::LogCapture log;
    WriteText("text.ogv", std::string(4000, 'x'));
    video->Play("text.ogv", false);
    EXPECT_FALSE(video->GetTexture());
    // A movie that fails to open leaves the window finished at once, without a texture.
    EXPECT_TRUE(video->IsFinished());
    video->Play("missing.ogv", false);
    EXPECT_FALSE(video->GetTexture());
    RunTo(400);
    // The one end belongs to both.ogv; a failed Play reports none, not even on a later tick.
    EXPECT_EQ(video->ends, 1);
}

} // namespace
