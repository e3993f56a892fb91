// mkcontent: draws the game's content from seeds.
//
//   mkcontent sample <folder> [seed]
//       one hidden-object scene as "find/sample/sample.psd" with its "split/"
//       folder, its composite as "sample.png", the sound effects under
//       "audio/sfx/" and a music loop as "audio/music/sample.ogg"
//   mkcontent scene <folder> <seed> <room|garden>
//       a scene as "<folder>/scene.psd", "<folder>/split/" and "<folder>/composite.png"
//   mkcontent sheet <png> [seed]
//       every object kind on one sheet, to look them over
//   mkcontent minigames <folder> [seed]
//       each mini-game level's scene as "<folder>/<level>.png", to look them over
//   mkcontent game <folder> [seed] [threads]
//       the game's drawn and synthesised assets (interface art, backdrops,
//       sounds, music) into an asset folder
//
// The same seed always writes the same bytes.

#include "tools/mkcontent/gamecontent.h"
#include "tools/mkcontent/minigameart.h"
#include "tools/mkcontent/objectart.h"
#include "tools/mkcontent/sceneart.h"
#include "tools/mkcontent/synth.h"
#include "tools/mkscene/scenewriter.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

namespace {

// Stands in wherever the optional seed is left out, so such a run repeats a run given 1. The scene
// command has no such fallback: its seed must be typed.
constexpr uint64_t kDefaultSeed = 1;
// The build runs the tool beside the compiler jobs: a few threads are enough.
constexpr unsigned kMaxDefaultThreads = 4;

// Reads a whole decimal number: the end pointer must have moved and must stand on the terminator,
// so "12" passes while "12x" and an empty text fail. The output is overwritten even on failure, so
// a caller must drop it then. The thread count is read through here as well.
bool ParseSeed(const char* text, uint64_t& seed) {
    char* end = nullptr;
    seed = std::strtoull(text, &end, 10);
    return end != text && *end == '\0';
}

// The split folder goes beside the PSD, while the PNG may lie elsewhere, as in the sample, where
// it sits at the top of the folder. The chain stops at the first writer that fails, so error keeps
// that writer's reason.
bool WriteScene(const mkscene::Scene& scene, const std::filesystem::path& psd,
                const std::filesystem::path& png, std::string& error) {
    return mkscene::WriteSplit(scene, (psd.parent_path() / "split").string(), error) &&
           mkscene::WritePsd(scene, psd.string(), error) &&
           mkscene::WriteCompositePng(scene, png.string(), error);
}

// Works through the scene, then the effects, then the music, and returns at the first failure;
// files written before it stay on disk.
bool WriteSample(const std::filesystem::path& folder, uint64_t seed, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder / "find" / "sample", ec);
    std::filesystem::create_directories(folder / "audio" / "sfx", ec);
    std::filesystem::create_directories(folder / "audio" / "music", ec);
    if (ec) {
        error = folder.string() + ": " + ec.message();
        return false;
    }
    mkcontent::SceneRequest request;
    request.seed = seed;
    mkscene::Scene scene = mkcontent::MakeHiddenObjectScene(request);
    if (!WriteScene(scene, folder / "find" / "sample" / "sample.psd", folder / "sample.png", error))
        return false;
    mkcontent::Random sounds(seed);
    for (const std::string& name : mkcontent::EffectNames()) {
        // Each effect has a generator forked under its own name, which supplies both the synthesis
        // seed and the stream's serial number. The serial is cut to 32 bits, the width an Ogg page
        // header has for it.
        mkcontent::Random own = sounds.fork(name);
        if (!mkcontent::WriteOggVorbis(mkcontent::SynthEffect(name, own.next()),
                                       static_cast<uint32_t>(own.next()),
                                       (folder / "audio" / "sfx" / (name + ".ogg")).string(), error))
            return false;
    }
    mkcontent::Random music = sounds.fork("music");
    return mkcontent::WriteOggVorbis(mkcontent::SynthMusic(music.next(), mkcontent::Mood::Calm, 8, 92),
                                     static_cast<uint32_t>(music.next()),
                                     (folder / "audio" / "music" / "sample.ogg").string(), error);
}

// The background is the first layer, so the objects pushed after it lie on top.
bool WriteSheet(const std::string& path, uint64_t seed, std::string& error) {
    mkscene::Scene sheet;
    sheet.height = 640;
    sheet.layers.push_back(mkscene::ShapeLayer("Background", 0, 0, sheet.width, sheet.height,
                                               {150, 140, 120, 255}, mkscene::Shape::Rectangle));
    int i = 0;
    for (const mkcontent::ObjectKind& kind : mkcontent::ObjectKinds()) {
        // The tilt cycles through -0.35, 0 and 0.35 as i grows, so neighbours in a row lean
        // differently.
        mkcontent::Canvas c = mkcontent::DrawObject(kind, 110, (i % 3 - 1) * 0.35, seed + i);
        // Eight cells of 128 to a row, rows 150 apart, each object centred on its cell's point: i
        // = 10 is column 2 of row 1, at (320, 214). A height of 640 takes four rows, or 32 kinds;
        // a fifth row would be centred at 664, below the edge, so more kinds need a taller sheet.
        int cx = 64 + (i % 8) * 128, cy = 64 + (i / 8) * 150;
        sheet.layers.push_back({"PCK-" + kind.name, cx - c.width() / 2, cy - c.height() / 2, c.width(),
                                c.height(), c.toRgba8()});
        ++i;
    }
    return mkscene::WriteCompositePng(sheet, path, error);
}

// One seed serves both the backdrop and the level here, whereas the game's jobs derive a separate
// seed for each, so these pictures need not match the game's own.
bool WriteMiniGameSheets(const std::filesystem::path& folder, uint64_t seed, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const std::string& level : mkcontent::MiniGameLevels()) {
        const mkscene::Scene scene =
            mkcontent::MakeMiniGameScene(level, seed, mkcontent::MiniGameBackdrop(level, seed));
        // MakeMiniGameScene returns no layers for "matchthree", whose board and pieces are
        // separate image jobs; that level is passed over and is not a failure.
        if (!scene.layers.empty() && !mkscene::WriteCompositePng(scene, (folder / (level + ".png")).string(), error))
            return false;
    }
    return true;
}

// Returns the exit status for a wrong command line, 2, so that main can return the call itself; a
// job that fails gives 1.
int Usage() {
    std::fprintf(stderr, "usage: mkcontent sample <folder> [seed]\n"
                         "       mkcontent scene <folder> <seed> <room|garden>\n"
                         "       mkcontent sheet <png> [seed]\n"
                         "       mkcontent minigames <folder> [seed]\n"
                         "       mkcontent game <folder> [seed] [threads]\n");
    return 2;
}

} // namespace

// Every branch checks argc along with the command's name, so surplus arguments fall through to the
// usage text. argc counts the program and the command too: 4 means a folder or file plus a seed.
int main(int argc, char** argv) {
    if (argc < 3) return Usage();
    // GraphicsMagick and ImageMagick want this call before any other use of the library, so it
    // precedes every command.
    Magick::InitializeMagick(argv[0]);
    std::string command = argv[1], error;
    uint64_t seed = kDefaultSeed;
    bool ok = false;
    if (command == "sample" && argc <= 4) {
        if (argc == 4 && !ParseSeed(argv[3], seed)) return Usage();
        ok = WriteSample(argv[2], seed, error);
    } else if (command == "scene" && argc == 5) {
        mkcontent::SceneRequest request;
        if (!ParseSeed(argv[3], request.seed)) return Usage();
        if (std::strcmp(argv[4], "room") == 0)
            request.theme = mkcontent::Theme::Room;
        else if (std::strcmp(argv[4], "garden") == 0)
            request.theme = mkcontent::Theme::Garden;
        else
            return Usage();
        std::filesystem::path folder = argv[2];
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        ok = WriteScene(mkcontent::MakeHiddenObjectScene(request), folder / "scene.psd",
                        folder / "composite.png", error);
    } else if (command == "sheet" && argc <= 4) {
        if (argc == 4 && !ParseSeed(argv[3], seed)) return Usage();
        ok = WriteSheet(argv[2], seed, error);
    } else if (command == "minigames" && argc <= 4) {
        if (argc == 4 && !ParseSeed(argv[3], seed)) return Usage();
        ok = WriteMiniGameSheets(argv[2], seed, error);
    } else if (command == "game" && argc <= 5) {
        if (argc >= 4 && !ParseSeed(argv[3], seed)) return Usage();
        // hardware_concurrency may return 0 when the count is unknown; the clamp turns that into
        // 1, leaves 2 as 2 and cuts 16 to 4. The variable is 64 bits wide so that ParseSeed can
        // fill it.
        uint64_t threads = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxDefaultThreads);
        // A typed count may exceed the default's cap but must be 1 to 64, which also keeps the
        // cast to int below exact.
        if (argc == 5 && (!ParseSeed(argv[4], threads) || threads == 0 || threads > 64)) return Usage();
        ok = mkcontent::WriteGameContent(argv[2], seed, static_cast<int>(threads), error);
    } else {
        return Usage();
    }
    if (!ok) {
        std::fprintf(stderr, "mkcontent: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
