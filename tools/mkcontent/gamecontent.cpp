/*
 * Turns one seed into the game's pictures, sounds, movie and animation files. GameContentJobs only
 * builds a list of jobs, each a path relative to the content folder and a function that writes the
 * file there; the painting and synthesis happen when a job runs. The seeds for the jobs made here
 * are drawn while the list is built and copied into them, so those jobs share no random state and
 * can run in any order. WriteGameContent first creates the folders, then lets several threads take
 * jobs from a shared counter, and reports one failure.
 */
#include "tools/mkcontent/gamecontent.h"

#include "tools/mkcontent/adventurescenes.h"
#include "tools/mkcontent/cursorart.h"
#include "tools/mkcontent/guiart.h"
#include "tools/mkcontent/minigameart.h"
#include "tools/mkcontent/objectart.h"
#include "tools/mkcontent/storyart.h"
#include "tools/mkcontent/synth.h"
#include "tools/mkcontent/uiart.h"
#include "tools/mkscene/scenewriter.h"
#include "tools/toolcommon/theoraencoder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <thread>
#include <tuple>

namespace mkcontent {

namespace {

// The sound is synthesised inside the job, not when the list is built, so its samples take up
// memory only while that job runs. The serial is handed on to the Ogg writer.
ContentJob Audio(std::string path, std::function<Sound()> make, uint32_t serial) {
    return {std::move(path),
            [make = std::move(make), serial](const std::filesystem::path& file, std::string& error) {
                return WriteOggVorbis(make(), serial, file.string(), error);
            }};
}

// The three looks of a push button, under one stem.
void PushButtonImages(std::vector<ContentJob>& jobs, const std::string& stem, int width, int height,
                      uint64_t seed) {
    // The lambdas copy the size and the seed because they run after this function has returned.
    // One seed serves all three looks, so their inputs differ only by the control state.
    jobs.push_back(
        ImageJob(stem + ".png", [=] { return DrawPlaqueButton(width, height, ControlState::Normal, seed); }));
    jobs.push_back(ImageJob(stem + "_pressed.png",
                            [=] { return DrawPlaqueButton(width, height, ControlState::Pressed, seed); }));
    jobs.push_back(ImageJob(stem + "_over.png",
                            [=] { return DrawPlaqueButton(width, height, ControlState::Rollover, seed); }));
}

// One piece of music. The path does double duty: it is the output file and also the name its seed
// is forked from, so renaming a track changes its tune as well. The tempo is in beats a minute.
struct MusicTrack {
    const char* path;
    Mood mood;
    int bars;
    float tempo;
};

// A bar has four beats: the intro's 2 bars are 8 beats, at 80 a minute 0.75 s each, hence 6 s. The
// menu's 8 bars at 84 last about 22.9 s.
constexpr MusicTrack kMusic[] = {
    {"audio/music/mainmenumusic.ogg", Mood::Calm, 8, 84},
    {"audio/music/chapter1.ogg", Mood::Bright, 8, 100},
    {"audio/music/chapter2.ogg", Mood::Mysterious, 8, 80},
    {"audio/music/chapter3.ogg", Mood::Calm, 8, 92},
    // The intro movie's sound track: the movie's name cut at its first "."
    // followed by "Audio.ogg"; two bars at 80 a minute last the movie's 6 s.
    {"movies/introAudio.ogg", Mood::Mysterious, 2, 80},
};

// Folders whose particle scripts name the glow and star textures: a
// script's textures are looked up beside it.
constexpr const char* kFxFolders[] = {"fx", "fx/hints", "fx/welldone", "fx/miniGame", "fx/menu"};
constexpr int kFxTextureSize = 32;
// The strip is 12 x 48 = 576 pixels wide and one twinkle lasts 12 x 110 = 1320 ms. The image and
// its XML are both made from these constants and so stay in step.
constexpr int kTwinkleSize = 48;
constexpr int kTwinkleFrames = 12;
constexpr int kTwinkleFrameMs = 110;

constexpr int kHintButtonSize = 110;
// Inventory icons fit the bar's 54-pixel slot wells; held ones are larger.
constexpr double kIconSize = 44;
constexpr double kHeldIconSize = 64;
// Speakers of the dialogues, each with a portrait "conversation/character<n>".
constexpr int kCharacters = 4;

// The intro movie: the garden at dusk seen slowly closer while the lanterns
// along it light one by one, faded in from black and out again.
constexpr int kMovieWidth = 512;
// Width and height have to stay even, since the colour planes are written at half the size in both
// directions.
constexpr int kMovieHeight = 384;
constexpr int kMovieFps = 15;
// Has to match the length of the intro's sound track in kMusic; at 15 frames a second it makes 90
// frames.
constexpr int kMovieSeconds = 6;
constexpr int kMovieQuality = 40;
constexpr uint32_t kMovieSerial = 0x1a7e;

// Paints the backdrop once and lets the encoder's callback sample it for each frame, so zoom,
// lanterns and fade are worked out per output pixel and no scaled copy is kept. The result is
// encoded in memory and then written in one go.
bool WriteIntroMovie(const std::filesystem::path& file, uint64_t seed, std::string& error) {
    const Canvas backdrop = DrawMenuBackdrop(seed);
    Random r(seed);
    struct Lantern {
        float x, y;
    };
    // Positions are in backdrop pixels, not movie pixels, so the lanterns stay fixed to the
    // painting while the view closes in. Their order in the list is the order in which they light.
    std::vector<Lantern> lanterns;
    for (int i = 0; i < 9; ++i)
        lanterns.push_back({static_cast<float>(r.uniform(80, 944)), static_cast<float>(r.uniform(300, 600))});
    const int frames = kMovieFps * kMovieSeconds;
    const std::vector<uint8_t> bytes = toolcommon::EncodeTheora(
        kMovieWidth, kMovieHeight, frames, kMovieFps, kMovieQuality, kMovieSerial,
        [&](int f, toolcommon::YuvFrame& planes) {
            const float t = static_cast<float>(f) / frames;
            const float zoom = 1.0f - 0.2f * t; // the part of the backdrop in view
            // Fades in over the first fifth (1.2 s) and out over the last sixth (1 s). Frame 0 is
            // fully black; the last, at t = 89/90, still has about 7 percent of its light.
            const float fade = std::min({1.0f, t * 5, (1 - t) * 6});
            const float w = backdrop.width() * zoom, h = backdrop.height() * zoom;
            // The cropped height is taken 70 percent from the top and 30 from the bottom, so the
            // view closes in on a point below the middle. Near the end, with 80 percent in view,
            // 14 percent is cut above and 6 below.
            const float x0 = (backdrop.width() - w) / 2, y0 = (backdrop.height() - h) * 0.7f;
            auto colour = [&](int px, int py) {
                // Sampling at pixel centres keeps bx and by inside the view, and so inside the
                // backdrop, even for the last column and row.
                const float bx = x0 + (px + 0.5f) * w / kMovieWidth, by = y0 + (py + 0.5f) * h / kMovieHeight;
                Rgb c = backdrop.colourAt(static_cast<int>(bx), static_cast<int>(by));
                for (size_t i = 0; i < lanterns.size(); ++i) {
                    // Lantern i starts at t = (1.5 + i) / 12 and takes a twelfth of the movie, 0.5
                    // s, to reach full light. The first starts at 0.75 s and the ninth is full at
                    // 5.25 s, when the fade-out has already begun.
                    const float lit = std::clamp(t * 12 - 1.5f - static_cast<float>(i), 0.0f, 1.0f);
                    const float dx = bx - lanterns[i].x, dy = by - lanterns[i].y;
                    // The glow drops to about 37 percent some 26 backdrop pixels from the lantern,
                    // the square root of 700.
                    const float glow = lit * std::exp(-(dx * dx + dy * dy) / 700.0f);
                    c = Mix(c, Hex(0xFFD27A), std::min(1.0f, glow));
                }
                // The fade comes after the glow so that the lanterns darken together with the
                // garden.
                return Scale(c, fade);
            };
            for (int py = 0; py < kMovieHeight; ++py)
                for (int px = 0; px < kMovieWidth; ++px) {
                    const Rgb c = colour(px, py);
                    uint8_t y, u, v;
                    toolcommon::RgbToYuv(c.r, c.g, c.b, y, u, v);
                    planes.y[static_cast<size_t>(py) * kMovieWidth + px] = y;
                    // Colour is kept once per 2 x 2 block, taken from the block's top-left pixel.
                    // Pixel 6,4 goes to index 2 x 256 + 3 = 515 of both colour planes.
                    if (px % 2 == 0 && py % 2 == 0) {
                        planes.u[static_cast<size_t>(py / 2) * (kMovieWidth / 2) + px / 2] = u;
                        planes.v[static_cast<size_t>(py / 2) * (kMovieWidth / 2) + px / 2] = v;
                    }
                }
        });
    // Tested before the file is opened, so a refused movie leaves no empty file behind.
    if (bytes.empty()) {
        error = "the Theora encoder refused the movie";
        return false;
    }
    FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        error = "cannot write";
        return false;
    }
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    // The close comes first in the test so that it happens even after a short write. Its result
    // counts too, because buffered bytes may reach the disk only then.
    return std::fclose(out) == 0 && ok;
}

} // namespace

ContentJob ImageJob(std::string path, std::function<Canvas()> paint) {
    return {std::move(path),
            [paint = std::move(paint)](const std::filesystem::path& file, std::string& error) {
                const Canvas c = paint();
                return mkscene::WritePng(c.toRgba8(), c.width(), c.height(), file.string(), error);
            }};
}

// The text is complete when the job is made; only the writing waits. Binary mode keeps the line
// ends as they are on every platform.
ContentJob TextJob(std::string path, std::string text) {
    return {std::move(path), [text = std::move(text)](const std::filesystem::path& file, std::string& error) {
                FILE* f = std::fopen(file.c_str(), "wb");
                if (f == nullptr) {
                    error = "cannot write";
                    return false;
                }
                const bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
                return std::fclose(f) == 0 && ok;
            }};
}

std::vector<ContentJob> GameContentJobs(uint64_t seed) {
    Random root(seed);
    std::vector<ContentJob> jobs;
    // Gives the seed for a named part. It refers to the local root, so a job must not keep it: the
    // captures below call it while the job is being made and store only the number.
    auto seedOf = [&root](const std::string& part) { return root.fork(part).next(); };

    for (const AdventureScene& scene : AdventureScenes()) {
        const uint64_t s = seedOf(kSceneSeedPart + scene.name);
        // The longest jobs come first so that the threads end together.
        // Written as one job: the layers are painted once for both forms.
        jobs.push_back(
            {"find/" + scene.name + "/split/coords.txt",
             [scene, s](const std::filesystem::path& file, std::string& error) {
                 const mkscene::Scene layers = MakeAdventureScene(scene, s);
                 // Two steps up from "find/<name>/split/coords.txt" is "find/<name>", where the
                 // PSD goes beside the split folder. Naming the job after a file inside "split"
                 // makes WriteGameContent create both folders. The PSD is tried only once the
                 // split layers have been written.
                 const std::filesystem::path folder = file.parent_path().parent_path();
                 return mkscene::WriteSplit(layers, (folder / "split").string(), error) &&
                        (!scene.psd ||
                         mkscene::WritePsd(layers, (folder / (scene.name + ".psd")).string(), error));
             }});
    }
    AddMiniGameJobs(jobs, seedOf);
    jobs.push_back(
        {"movies/intro.ogv", [s = seedOf("menu")](const std::filesystem::path& file, std::string& error) {
             return WriteIntroMovie(file, s, error);
         }});
    jobs.push_back(
        ImageJob("images/menu/background.png", [s = seedOf("menu")] { return DrawMenuBackdrop(s); }));
    jobs.push_back(
        ImageJob("images/menu/epilogue.png", [s = seedOf("menu")] { return DrawEpilogueBackdrop(s); }));
    jobs.push_back(
        ImageJob("images/menu/banner.png", [s = seedOf("banner")] { return DrawBanner(640, 132, s); }));
    // The main menu's twinkling stars, an animated texture.
    jobs.push_back(
        ImageJob("images/menu/twinkle.png", [] { return DrawTwinkleStrip(kTwinkleSize, kTwinkleFrames); }));
    jobs.push_back(
        TextJob("images/menu/twinkle.xml", StripXml("twinkle", "twinkle.png", kTwinkleSize, kTwinkleSize,
                                                    kTwinkleFrames, kTwinkleFrameMs, true)));
    PushButtonImages(jobs, "images/ui/button", 270, 60, seedOf("button"));
    PushButtonImages(jobs, "images/ui/smallbutton", 170, 50, seedOf("smallbutton"));
    jobs.push_back(
        ImageJob("images/ui/panel.png", [s = seedOf("panel")] { return DrawParchmentPanel(600, 460, s); }));
    // The scene's menu: its title and three plaques, with a margin below the last.
    jobs.push_back(
        ImageJob("images/ui/panel_pause.png", [s = seedOf("panel")] { return DrawParchmentPanel(600, 380, s); }));
    jobs.push_back(ImageJob("images/ui/panel_small.png",
                            [s = seedOf("panelsmall")] { return DrawParchmentPanel(480, 260, s); }));
    // The prologue's and the epilogue's page: a title, a paragraph, a button.
    jobs.push_back(ImageJob("images/ui/panel_story.png",
                            [s = seedOf("panelstory")] { return DrawParchmentPanel(600, 320, s); }));
    jobs.push_back(
        ImageJob("images/ui/glass.png", [s = seedOf("glass")] { return DrawGlassPanel(880, 600, s); }));
    // The player list's glass, cut across so that the list's panel grows a
    // row at a time (scripts/chooseplayer.lua): the top with the title and
    // the rows beside the buttons, one row, the bottom edge.
    constexpr int kListWidth = 610, kListHeader = 62, kListRow = 48, kListTopRows = 5, kListRows = 10,
                  kListEdge = 22;
    // The top piece is 62 + 5 x 48 = 302 pixels high and the bottom edge starts at 62 + 10 x 48 =
    // 542, so the whole glass is 564. The top and the edge alone make 324, and five rows between
    // them make the full 564 again.
    constexpr int kListTop = kListHeader + kListTopRows * kListRow, kListFull = kListHeader + kListRows * kListRow;
    for (const auto& [file, from, rows] :
         {std::tuple{"top", 0, kListTop}, {"row", kListTop, kListRow}, {"bottom", kListFull, kListEdge}})
        jobs.push_back(ImageJob(std::string("images/ui/list_") + file + ".png",
                                [s = seedOf("listglass"), from = from, rows = rows] {
                                    // Each piece draws the whole glass and shifts it up by its
                                    // start, so only its own band falls on the canvas. Glass drawn
                                    // at the piece's own height would not be a cut of the full
                                    // panel.
                                    Canvas cut(kListWidth, rows);
                                    cut.over(DrawGlassPanel(kListWidth, kListFull + kListEdge, s), 0, -from);
                                    return cut;
                                }));
    // One seed serves the four pictures of the box, so their inputs differ only by the two flags.
    // The slider thumb and the field below share a seed between their states in the same way.
    const uint64_t check = seedOf("check");
    jobs.push_back(
        ImageJob("images/ui/check_off.png", [=] { return DrawCheckBox(44, false, false, check); }));
    jobs.push_back(ImageJob("images/ui/check_on.png", [=] { return DrawCheckBox(44, true, false, check); }));
    jobs.push_back(
        ImageJob("images/ui/check_off_over.png", [=] { return DrawCheckBox(44, false, true, check); }));
    jobs.push_back(
        ImageJob("images/ui/check_on_over.png", [=] { return DrawCheckBox(44, true, true, check); }));
    jobs.push_back(
        ImageJob("images/ui/slider_rail.png", [s = seedOf("rail")] { return DrawSliderRail(300, 22, s); }));
    const uint64_t thumb = seedOf("thumb");
    jobs.push_back(ImageJob("images/ui/slider_thumb.png", [=] { return DrawSliderThumb(40, false, thumb); }));
    jobs.push_back(
        ImageJob("images/ui/slider_thumb_over.png", [=] { return DrawSliderThumb(40, true, thumb); }));
    const uint64_t field = seedOf("field");
    jobs.push_back(ImageJob("images/ui/field.png", [=] { return DrawInsetField(380, 48, false, field); }));
    jobs.push_back(
        ImageJob("images/ui/itemframe.png", [=] { return DrawInsetField(110, 110, false, field); }));
    jobs.push_back(ImageJob("images/ui/field_lit.png", [=] { return DrawInsetField(380, 48, true, field); }));

    // Inventory icons: the bar's slot picture of each carried item and the
    // larger "B" picture shown while it is held.
    for (const AdventureScene& scene : AdventureScenes()) {
        // Scenes that carry no item, or name an unknown kind, get no icons. The jobs keep this
        // pointer and not a copy, so the kind it points to has to stay alive until they have run.
        const ObjectKind* kind = scene.item.empty() ? nullptr : FindObjectKind(scene.item);
        if (kind == nullptr) continue;
        const uint64_t s = seedOf("icon-" + kind->name);
        jobs.push_back(ImageJob("find/icons/" + kind->name + ".png",
                                [kind, s] { return DrawObject(*kind, kIconSize, 0.3, s); }));
        jobs.push_back(ImageJob("find/icons/" + kind->name + "B.png",
                                [kind, s] { return DrawObject(*kind, kHeldIconSize, 0.3, s); }));
    }
    for (const CursorLook& look : CursorLooks()) {
        const uint64_t s = seedOf("cursor-" + look.name);
        jobs.push_back(
            ImageJob("cursor/" + look.name + ".png", [look, s] { return DrawCursorStrip(look, s); }));
        jobs.push_back(TextJob("cursor/" + look.name + ".xml", CursorAnimationXml(look)));
    }
    // The sprites take no seed, so each folder gets identical copies.
    for (const char* folder : kFxFolders) {
        jobs.push_back(
            ImageJob(std::string(folder) + "/spark.png", [] { return DrawGlowSprite(kFxTextureSize); }));
        jobs.push_back(
            ImageJob(std::string(folder) + "/star.png", [] { return DrawStarSprite(kFxTextureSize); }));
    }
    for (ContentJob& job : HiddenGuiJobs(seedOf))
        jobs.push_back(std::move(job));
    const uint64_t hint = seedOf("hint");
    jobs.push_back(ImageJob("gui/hint.png",
                            [=] { return DrawHintButton(kHintButtonSize, ControlState::Normal, hint); }));
    jobs.push_back(ImageJob("gui/hint_pressed.png",
                            [=] { return DrawHintButton(kHintButtonSize, ControlState::Pressed, hint); }));
    jobs.push_back(ImageJob("gui/hint_over.png",
                            [=] { return DrawHintButton(kHintButtonSize, ControlState::Rollover, hint); }));
    jobs.push_back(ImageJob("gui/hiddenGUICD.png", [] { return DrawRechargeVeil(kHintButtonSize); }));
    // Characters count from 1, as in the file names. The portraits name the same seed part and are
    // told apart by the character number passed to the painter.
    for (int character = 1; character <= kCharacters; ++character)
        jobs.push_back(
            ImageJob("conversation/character" + std::to_string(character) + ".png",
                     [character, s = seedOf("portrait")] { return DrawPortrait(190, 220, character, s); }));
    jobs.push_back(ImageJob("images/ui/dialogue_panel.png",
                            [s = seedOf("dialogue")] { return DrawParchmentPanel(800, 240, s); }));
    // The journal's open book; its pages' layouts write a task on every rule.
    jobs.push_back(
        ImageJob("journal/book.png", [s = seedOf("journal")] { return DrawJournalBook(920, 640, 40, s); }));

    Random sounds = root.fork("sounds");
    for (const std::string& name : EffectNames()) {
        Random own = sounds.fork(name);
        // Drawn in a statement of its own because function arguments have no fixed order of
        // evaluation. The first number is always the sound's seed and the second the stream's
        // serial, cut to its low 32 bits.
        const uint64_t s = own.next();
        jobs.push_back(Audio(
            "audio/sfx/" + name + ".ogg", [name, s] { return SynthEffect(name, s); },
            static_cast<uint32_t>(own.next())));
    }
    for (const MusicTrack& track : kMusic) {
        Random own = sounds.fork(track.path);
        const uint64_t s = own.next();
        jobs.push_back(Audio(
            track.path, [track, s] { return SynthMusic(s, track.mood, track.bars, track.tempo); },
            static_cast<uint32_t>(own.next())));
    }
    return jobs;
}

// Returns true only when all jobs succeeded. A folder that cannot be made stops everything before
// any file is written, but a failed job does not stop the others, so the remaining files are still
// produced.
bool WriteGameContent(const std::filesystem::path& folder, uint64_t seed, int threads, std::string& error) {
    const std::vector<ContentJob> jobs = GameContentJobs(seed);
    for (const ContentJob& job : jobs) {
        std::error_code ec;
        // Folders that already exist are no error. Making them all here, before any thread starts,
        // means a job can open its file without creating folders itself.
        std::filesystem::create_directories((folder / job.path).parent_path(), ec);
        if (ec) {
            error = (folder / job.path).parent_path().string() + ": " + ec.message();
            return false;
        }
    }
    std::atomic<size_t> next{0};
    std::mutex failureLock;
    std::string failure;
    auto work = [&] {
        // The atomic increment hands each index to exactly one thread, so long and short jobs even
        // out by themselves. A thread ends when it draws an index past the list.
        for (size_t i = next++; i < jobs.size(); i = next++) {
            std::string own;
            if (!jobs[i].write(folder / jobs[i].path, own)) {
                std::lock_guard<std::mutex> lock(failureLock);
                // Keeps the failure that was recorded first in time, which need not be the first
                // in the list.
                if (failure.empty()) failure = jobs[i].path + ": " + own;
            }
        }
    };
    std::vector<std::thread> pool;
    // Zero or a negative number means one thread, and there are never more threads than jobs. The
    // list always holds at least the music, so the upper bound cannot fall below 1.
    const int count = std::clamp(threads, 1, static_cast<int>(jobs.size()));
    // Counting starts at 1 because the calling thread works as well: a count of 4 starts three
    // threads.
    for (int i = 1; i < count; ++i)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    // Read without the lock, since all workers have been joined by now. On success this also
    // clears whatever text the caller's string held.
    error = failure;
    return failure.empty();
}

} // namespace mkcontent
