#include "tools/mkcontent/gamecontent.h"

#include "tools/mkcontent/synth.h"
#include "tools/mkcontent/uiart.h"
#include "tools/mkscene/scenewriter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

namespace mkcontent {

namespace {

using Painter = std::function<Canvas()>;

ContentJob Image(std::string path, Painter paint) {
    return {std::move(path), [paint = std::move(paint)](const std::filesystem::path& file, std::string& error) {
                const Canvas c = paint();
                return mkscene::WritePng(c.toRgba8(), c.width(), c.height(), file.string(), error);
            }};
}

ContentJob Audio(std::string path, std::function<Sound()> make, uint32_t serial) {
    return {std::move(path),
            [make = std::move(make), serial](const std::filesystem::path& file, std::string& error) {
                return WriteOggVorbis(make(), serial, file.string(), error);
            }};
}

// The three looks of a push button, under one stem.
void PushButtonImages(std::vector<ContentJob>& jobs, const std::string& stem, int width, int height,
                      uint64_t seed) {
    jobs.push_back(Image(stem + ".png", [=] { return DrawPlaqueButton(width, height, ControlState::Normal, seed); }));
    jobs.push_back(
        Image(stem + "_pressed.png", [=] { return DrawPlaqueButton(width, height, ControlState::Pressed, seed); }));
    jobs.push_back(
        Image(stem + "_over.png", [=] { return DrawPlaqueButton(width, height, ControlState::Rollover, seed); }));
}

struct MusicTrack {
    const char* path;
    Mood mood;
    int bars;
    float tempo;
};

constexpr MusicTrack kMusic[] = {
    {"audio/music/mainmenumusic.ogg", Mood::Calm, 8, 84},
};

} // namespace

std::vector<ContentJob> GameContentJobs(uint64_t seed) {
    Random root(seed);
    std::vector<ContentJob> jobs;
    auto seedOf = [&root](const std::string& part) { return root.fork(part).next(); };

    jobs.push_back(Image("images/menu/background.png", [s = seedOf("menu")] { return DrawMenuBackdrop(s); }));
    jobs.push_back(Image("images/menu/banner.png", [s = seedOf("banner")] { return DrawBanner(640, 132, s); }));
    PushButtonImages(jobs, "images/ui/button", 270, 60, seedOf("button"));
    PushButtonImages(jobs, "images/ui/smallbutton", 170, 50, seedOf("smallbutton"));
    jobs.push_back(Image("images/ui/panel.png", [s = seedOf("panel")] { return DrawParchmentPanel(600, 460, s); }));
    jobs.push_back(
        Image("images/ui/panel_small.png", [s = seedOf("panelsmall")] { return DrawParchmentPanel(480, 260, s); }));
    jobs.push_back(Image("images/ui/glass.png", [s = seedOf("glass")] { return DrawGlassPanel(880, 600, s); }));
    const uint64_t check = seedOf("check");
    jobs.push_back(Image("images/ui/check_off.png", [=] { return DrawCheckBox(44, false, false, check); }));
    jobs.push_back(Image("images/ui/check_on.png", [=] { return DrawCheckBox(44, true, false, check); }));
    jobs.push_back(Image("images/ui/check_off_over.png", [=] { return DrawCheckBox(44, false, true, check); }));
    jobs.push_back(Image("images/ui/check_on_over.png", [=] { return DrawCheckBox(44, true, true, check); }));
    jobs.push_back(Image("images/ui/slider_rail.png", [s = seedOf("rail")] { return DrawSliderRail(300, 22, s); }));
    const uint64_t thumb = seedOf("thumb");
    jobs.push_back(Image("images/ui/slider_thumb.png", [=] { return DrawSliderThumb(40, false, thumb); }));
    jobs.push_back(Image("images/ui/slider_thumb_over.png", [=] { return DrawSliderThumb(40, true, thumb); }));
    const uint64_t field = seedOf("field");
    jobs.push_back(Image("images/ui/field.png", [=] { return DrawInsetField(380, 48, false, field); }));
    jobs.push_back(Image("images/ui/field_lit.png", [=] { return DrawInsetField(380, 48, true, field); }));

    Random sounds = root.fork("sounds");
    for (const std::string& name : EffectNames()) {
        Random own = sounds.fork(name);
        const uint64_t s = own.next();
        jobs.push_back(Audio("audio/sfx/" + name + ".ogg", [name, s] { return SynthEffect(name, s); },
                             static_cast<uint32_t>(own.next())));
    }
    for (const MusicTrack& track : kMusic) {
        Random own = sounds.fork(track.path);
        const uint64_t s = own.next();
        jobs.push_back(Audio(track.path, [track, s] { return SynthMusic(s, track.mood, track.bars, track.tempo); },
                             static_cast<uint32_t>(own.next())));
    }
    return jobs;
}

bool WriteGameContent(const std::filesystem::path& folder, uint64_t seed, int threads, std::string& error) {
    const std::vector<ContentJob> jobs = GameContentJobs(seed);
    for (const ContentJob& job : jobs) {
        std::error_code ec;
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
        for (size_t i = next++; i < jobs.size(); i = next++) {
            std::string own;
            if (!jobs[i].write(folder / jobs[i].path, own)) {
                std::lock_guard<std::mutex> lock(failureLock);
                if (failure.empty()) failure = jobs[i].path + ": " + own;
            }
        }
    };
    std::vector<std::thread> pool;
    const int count = std::clamp(threads, 1, static_cast<int>(jobs.size()));
    for (int i = 1; i < count; ++i)
        pool.emplace_back(work);
    work();
    for (std::thread& t : pool)
        t.join();
    error = failure;
    return failure.empty();
}

} // namespace mkcontent
