/*
 * Plays small generated movies in the framework's movie window and follows what happens around
 * them: the sound track, the focus and the fate of the enclosing dialog. Layout scripts create
 * most of the windows, and the tests then step time frame by frame until the movie ends or its
 * window is freed. The track is started through the audio manager as streamed music and is
 * independent of the picture, so it plays when the movie cannot open and goes on after the movie
 * ends. Since the end of a movie can free both movie and dialog, the tests hold alive tokens and
 * check them before touching either pointer.
 */
#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererhooks.h"
#include "engine/graphics/rendererimpl.h"
#include "engine/sound/oggdatasource.h"
#include "engine/sound/soundinstance.h"
#include "engine/sound/soundmanager.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxctheoramoviewindowqf.h"
#include "helix/hxgetters.h"
#include "port/gfx/recording/recordingdevice.h"
#include "tests/engine/graphics/moviefixtures.h"
#include "tests/engine/sound/soundtestutil.h"
#include "tests/engine/ui/windowscripttestkit.h"
#include "tests/support/logcapture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

using namespace ZB50;
using namespace ZB50::test;

namespace {

// Used for both the tone and the encoder, so that the track is encoded at the rate its samples
// were made for.
constexpr int32_t kMovieRate = 22050;

// A window script registering "TheoraMovieWindow", a renderer on the
// recording device for the movie's texture, and a sound manager without a
// device for the track, which the framework's audio manager plays.
class MovieWindowTest : public scripttest::WindowScriptTest {
protected:
    // The window class has to be registered before a layout names it, and the renderer and sound
    // manager have to exist before a movie starts. The movie files are written before
    // InitFileSystem is called.
    void SetUp() override {
        WindowScriptTest::SetUp();
        script->RegisterWindowClass("TheoraMovieWindow", &hxCTheoraMovieWindowQF::Create);

        // The hooks are global, so they are reset here and again in TearDown to keep one test's
        // hooks out of the next.
        RendererHooks() = TRendererHooks{};
        device = std::make_shared<port::gfx::recording::RecordingDevice>(port::gfx::recording::Profile{},
                                                                         1024, 768);
        TRendererImpl& impl = TRenderer::GetInstance()->GetImpl();
        impl.SetDevice(device);
        // The renderer is taken through created, reset and restored in this order, as for a device
        // that has just come up.
        impl.HandleDeviceEvent(kDeviceCreated);
        impl.HandleDeviceEvent(kDeviceReset);
        impl.HandleDeviceEvent(kDeviceRestored);

        RegisterOggDataSource();
        TSoundManagerOptions options;
        // Without an output or a thread of its own, the sound manager needs no audio hardware and
        // does nothing between the test's own steps.
        options.output = TSoundOutput::kNone;
        options.startThread = false;
        sounds = std::make_unique<TSoundManager>(options);
        // Each track lies beside its movie, once at the top and once under "movies", so a test can
        // tell whether the folder part of the name was kept.
        tracks.Add("introAudio.ogg", EncodeOggVorbis(1, kMovieRate, Tone(440, kMovieRate, kMovieRate, 8000)));
        tracks.Add("movies/introAudio.ogg",
                   EncodeOggVorbis(1, kMovieRate, Tone(440, kMovieRate, kMovieRate, 8000)));

        MovieSpec spec;
        spec.frames = {Flat(kWhite), Flat(kBlack), Flat(kRed)};
        const Bytes movie = MakeMovie(spec);
        Write("assets/intro.ogv", std::string(movie.begin(), movie.end()));
        Write("assets/movies/intro.ogv", std::string(movie.begin(), movie.end()));
        InitFileSystem();
    }
    // Goes from user to used: the audio manager, which hands out sound instances, goes before the
    // sound manager, and the windows go before the renderer that made their textures.
    void TearDown() override {
        hxAudioManagerRelease();
        WindowScriptTest::TearDown();
        sounds.reset();
        TRenderer::DestroyInstance();
        RendererHooks() = TRendererHooks{};
    }

    // A dialog on the modal stack, as "DoModal" makes one, holding the layout.
    TModalWindow* Dialog(const std::string& layout) {
        auto* dialog = new TModalWindow();
        dialog->SetName("moviedialog");
        // The dialog is on the stack before the layout runs, so the movie is created inside a
        // window that is already modal and can take the focus at once.
        manager->PushModal(dialog);
        AddScript("scripts/movie.lua", layout);
        EXPECT_TRUE(manager->RunScriptFile(dialog, "scripts/movie.lua"));
        return dialog;
    }
    hxCTheoraMovieWindowQF* Movie(TWindow* parent) {
        return KindCast<hxCTheoraMovieWindowQF>(parent->FindChild("movie", kAnyDepth));
    }
    // Frames of 40 ms until the movie has ended or its window is gone (at
    // most two seconds).
    void PlayOut(hxCTheoraMovieWindowQF* movie) {
        // The token is taken while the movie exists. In the loop it is tested before
        // finishedGet(), because a frame may have freed the window and the call would then reach
        // freed memory.
        std::weak_ptr<const void> alive = movie->GetAliveToken();
        for (int i = 0; i < 50 && !alive.expired() && !movie->finishedGet(); ++i)
            Frame(40);
    }
    // Compares addresses only and does not look into the given window, so it can be asked about
    // one that has already been freed.
    bool OnModalStack(const TWindow* window) const {
        for (TWindow* w = manager->GetTopModal(); w != nullptr; w = w->GetParent())
            if (w == window) return true;
        return false;
    }
    // The track the audio manager keeps as a streamed music sound.
    static bool StreamedMusic(const char* file) {
        // Looks at the newest record, so it must be called right after the start in question. It
        // needs three things together: the record's instance is in the music group, the file is
        // playing by name, and the asset is registered under the name with the group added, such
        // as "introAudio.ogg?group=" and the group's number.
        hxCAudioManagerQF* audio = hxAudioManagerGet();
        std::shared_ptr<TSoundInstance> newest =
            audio->recordCountGet() > 0 ? audio->recordInstanceGet(audio->recordCountGet() - 1) : nullptr;
        return newest && newest->GetGroup() == kAudioGroupMusic && audio->soundPlayingGet(file) &&
               GetAssetManager()->Find(TString::Format("%s?group=%d", file, kAudioGroupMusic));
    }

    std::shared_ptr<port::gfx::recording::RecordingDevice> device;
    TTestTime time;
    TMemoryFiles tracks;
    std::unique_ptr<TSoundManager> sounds;
};

TEST_F(MovieWindowTest, TheTrackIsTheMovieNameCutAtItsExtension) {
    // The cut is at the first dot after the last slash. "movies/intro.en.ogv" loses ".en.ogv" and
    // becomes "movies/introAudio.ogg", while the dot in the folder "movies.v2" stays. With no file
    // name at all, only "Audio.ogg" is added.
    const struct {
        const char* movie;
        const char* track;
    } cases[] = {
        {"intro.ogv", "introAudio.ogg"},
        {"./movies/intro.ogv", "./movies/introAudio.ogg"},
        {"movies.v2/intro", "movies.v2/introAudio.ogg"},
        {"movies/intro.en.ogv", "movies/introAudio.ogg"},
        {"a.b/c.d.ogv", "a.b/cAudio.ogg"},
        {"movies/", "movies/Audio.ogg"},
        {"", "Audio.ogg"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(hxCTheoraMovieWindowQF::TrackNameGet(c.movie), TString(c.track)) << c.movie;
}

TEST_F(MovieWindowTest, AMoviePlaysItsTrackTakesTheFocusAndClosesItsDialogAtTheEnd) {
    TModalWindow* dialog = Dialog(
        R"(MakeDialog { TheoraMovieWindow { name = "movie", moviename = "intro.ogv", x = 0, y = 0, w = 64, h = 64 } })");
    hxCTheoraMovieWindowQF* movie = Movie(dialog);
    ASSERT_NE(movie, nullptr);
    EXPECT_FALSE(movie->finishedGet());
    EXPECT_EQ(manager->GetFocus(), movie);
    EXPECT_TRUE(StreamedMusic("introAudio.ogg"));
    EXPECT_EQ(hxAudioManagerGet()->recordCountGet(), 1u);

    // Taken from the dialog, not the movie, to show that the whole dialog goes. After PlayOut both
    // pointers may dangle, and the dialog's is used below only for comparing.
    std::weak_ptr<const void> alive = dialog->GetAliveToken();
    // Capturing starts just before playback, so only messages from the ending are counted.
    LogCapture log;
    PlayOut(movie);
    ASSERT_TRUE(alive.expired()) << "the dialog is freed with the movie";
    EXPECT_EQ(log.Count("SafeDestroyWindow twice"), 0) << "popping the dialog already frees it";
    EXPECT_FALSE(OnModalStack(dialog));
    EXPECT_EQ(manager->GetTopModal(), root);
    // The track plays on by itself.
    EXPECT_TRUE(hxAudioManagerGet()->soundPlayingGet("introAudio.ogg"));
}

TEST_F(MovieWindowTest, AMovieThatCannotOpenStillPlaysItsTrackAndLeavesItsDialogToTheGame) {
    // No such movie, but its track is there.
    TModalWindow* dialog = Dialog(
        R"(MakeDialog { TheoraMovieWindow { name = "movie", moviename = "intro.webm", w = 64, h = 64 } })");
    hxCTheoraMovieWindowQF* movie = Movie(dialog);
    ASSERT_NE(movie, nullptr);
    // A movie that did not open counts as finished from the start, so there is no later moment of
    // finishing that could close the dialog.
    EXPECT_TRUE(movie->finishedGet());
    EXPECT_TRUE(StreamedMusic("introAudio.ogg"));
    EXPECT_EQ(manager->GetFocus(), movie);
    // It never ends by itself: the game's Skip, Escape or level closes it.
    std::weak_ptr<const void> alive = dialog->GetAliveToken();
    // The same 50 frames of 40 ms that PlayOut allows at most.
    for (int i = 0; i < 50; ++i)
        Frame(40);
    ASSERT_FALSE(alive.expired());
    EXPECT_EQ(manager->GetTopModal(), dialog);
    EXPECT_EQ(Movie(dialog), movie);
}

TEST_F(MovieWindowTest, AMovieDirectlyOnTheRootScreenLeavesTheScreenInPlace) {
    AddScript(
        "scripts/movie.lua",
        R"(MakeDialog { TheoraMovieWindow { name = "movie", moviename = "movies/intro.ogv", w = 64, h = 64 } })");
    ASSERT_TRUE(manager->RunScriptFile(root, "scripts/movie.lua"));
    hxCTheoraMovieWindowQF* movie = Movie(root);
    ASSERT_NE(movie, nullptr);
    EXPECT_TRUE(StreamedMusic("movies/introAudio.ogg"));
    // Here the loop stops on finishedGet(), because the window outlives its movie: the root is the
    // bottom of the modal stack and must not be popped.
    PlayOut(movie);
    EXPECT_TRUE(movie->finishedGet());
    EXPECT_EQ(manager->GetRootWindow(), root);
    EXPECT_EQ(manager->GetTopModal(), root);
    EXPECT_EQ(Movie(root), movie);
}

TEST_F(MovieWindowTest, MovieStartPlaysTheTrackWhetherTheMovieOpenedButNotTwice) {
    // Created directly, without a layout, so no movie name has been given and nothing plays until
    // movieStart is called.
    auto* movie = static_cast<hxCTheoraMovieWindowQF*>(hxCTheoraMovieWindowQF::Create());
    root->AddChild(movie, true);
    hxITheoraMovieWindow& face = *movie;
    EXPECT_TRUE(face.finishedGet());
    // The movie cannot open, but its track starts and makes the first record. As the window still
    // counts as finished, the next start is accepted.
    face.movieStart("movies/intro.webm", false);
    EXPECT_TRUE(face.finishedGet());
    EXPECT_TRUE(StreamedMusic("movies/introAudio.ogg"));
    EXPECT_EQ(hxAudioManagerGet()->recordCountGet(), 1u);

    // This one opens and adds the second record; the second argument arrives as the engine
    // window's fill setting.
    face.movieStart("intro.ogv", true);
    EXPECT_FALSE(face.finishedGet());
    EXPECT_TRUE(movie->IsFillWindow());
    EXPECT_TRUE(StreamedMusic("introAudio.ogg"));
    EXPECT_EQ(hxAudioManagerGet()->recordCountGet(), 2u);
    // Ignored while it plays: no second copy of the track.
    face.movieStart("intro.ogv", false);
    // A different name is ignored as well while a movie plays: the count stays at 2 and the movie
    // name stays "intro.ogv".
    face.movieStart("movies/intro.ogv", false);
    EXPECT_EQ(hxAudioManagerGet()->recordCountGet(), 2u);
    EXPECT_EQ(movie->GetMovieName(), TString("intro.ogv"));
}

TEST_F(MovieWindowTest, ClassIdentityAndASelfObject) {
    auto* movie = static_cast<hxCTheoraMovieWindowQF*>(hxCTheoraMovieWindowQF::Create());
    root->AddChild(movie, true);
    // One object answers to the framework's ids and to the engine's, and both spellings of the
    // question must agree on each id.
    for (TClassId id : {hxCTheoraMovieWindowQF::GetClassId(), hxITheoraMovieWindow::classIdGet(),
                        hxIWindowBase::classIdGet(), TTheoraMovieWindow::GetClassId(),
                        TVideoWindow::GetClassId(), TWindow::GetClassId()}) {
        EXPECT_TRUE(movie->IsKindOf(id));
        EXPECT_TRUE(movie->isKindOf(id));
    }
    EXPECT_FALSE(movie->IsKindOf(TModalWindow::GetClassId()));
    EXPECT_STREQ(movie->GetClassName(), "hxCTheoraMovieWindowQF");
    EXPECT_EQ(movie->classNameGet(), hxStr("hxCTheoraMovieWindowQF"));
    // This object is itself the engine window and not a view over another one, so implGet() is
    // null and engineWindowGet() is the way to reach it.
    EXPECT_EQ(movie->implGet(), nullptr);
    EXPECT_EQ(movie->engineWindowGet(), movie);
    movie->nameSet("film");
    EXPECT_EQ(root->FindChild("film", kAnyDepth), movie);

    // Outside any modal window there is no dialog to focus.
    TTheoraMovieWindow loose;
    loose.Init(nullptr);
    EXPECT_TRUE(loose.IsFinished());
    EXPECT_STREQ(loose.GetClassName(), "TTheoraMovieWindow");
}

} // namespace
