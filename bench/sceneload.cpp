// Scene load cost: a 1024x768 scene of 60 layers written by the scene writer
// as prepared layer images ("split/" with "coords.txt"), as a layered PSD, and
// as a PSD whose layers each cover the whole canvas (transparent but for their
// object, as an image editor saves them), then read into a scene window's
// objects again and again on the OpenGL device (file reads, decoding, one
// texture and sprite per layer).
// Prints one "name=value" figure per line, in milliseconds per load: the
// mean over the rounds and the first round alone.
// Argument 1: rounds (default 5).
#include "bench/benchargs.h"
#include "bench/benchrenderer.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/programmodule.h"
#include "game/scene/pickableobjectgame.h"
#include "game/scene/sceneobjectmanager.h"
#include "port/gfx/gl/glcontext.h"
#include "port/gfx/gl/gldevice.h"
#include "tools/mkscene/scenewriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace ZB50;

namespace {

constexpr int kLayers = 60;

mkscene::Scene MakeScene() {
    mkscene::Scene scene;
    scene.layers.push_back(mkscene::ShapeLayer("Background", 0, 0, mkscene::kSceneWidth,
                                               mkscene::kSceneHeight, {60, 80, 100, 255},
                                               mkscene::Shape::Rectangle));
    std::mt19937 random(11);
    for (int i = 1; i < kLayers; ++i) {
        const int w = 40 + int(random() % 120), h = 40 + int(random() % 120);
        const int x = int(random() % unsigned(mkscene::kSceneWidth - w));
        const int y = int(random() % unsigned(mkscene::kSceneHeight - h));
        const mkscene::Colour colour{uint8_t(random()), uint8_t(random()), uint8_t(random()), 255};
        scene.layers.push_back(
            mkscene::ShapeLayer("PCK-item" + std::to_string(i), x, y, w, h, colour, mkscene::Shape(i % 3)));
    }
    return scene;
}

// The same layers, each widened to the whole canvas.
mkscene::Scene FullCanvas(const mkscene::Scene& scene) {
    mkscene::Scene full = scene;
    for (mkscene::Layer& layer : full.layers) {
        std::vector<uint8_t> rgba(size_t(full.width) * size_t(full.height) * 4, 0);
        for (int y = 0; y < layer.height; ++y)
            for (int x = 0; x < layer.width; ++x) {
                const int cx = layer.x + x, cy = layer.y + y;
                if (cx < 0 || cy < 0 || cx >= full.width || cy >= full.height) continue;
                std::copy_n(&layer.rgba[(size_t(y) * size_t(layer.width) + size_t(x)) * 4], 4,
                            &rgba[(size_t(cy) * size_t(full.width) + size_t(cx)) * 4]);
            }
        layer.x = layer.y = 0;
        layer.width = full.width;
        layer.height = full.height;
        layer.rgba = std::move(rgba);
    }
    return full;
}

void Measure(const char* figure, int rounds, const char* sceneFile = "find/bench/bench.psd") {
    double total = 0, first = 0;
    for (int i = 0; i < rounds; ++i) {
        // The loader's release list may still hold the last round's
        // textures, which the cache would hand out again: every round decodes.
        if (TAssetManager* manager = GetAssetManager()) manager->ClearLoaded();
        CPickableObjectGame scene;
        scene.sceneFile = sceneFile;
        const auto t0 = std::chrono::steady_clock::now();
        scene.ReadSceneLayers();
        const auto t1 = std::chrono::steady_clock::now();
        if (scene.objects->objects.size() != size_t(kLayers)) {
            std::printf("%s=failed\n", figure);
            return;
        }
        const double ms = std::chrono::duration<double, std::milli>(t1 - t0).count();
        if (i == 0) first = ms;
        total += ms;
    }
    std::printf("%s=%.2f\n", figure, total / rounds);
    // The first load of the process pays for cold caches and allocator growth.
    std::printf("%s_first=%.2f\n", figure, first);
}

} // namespace

int main(int argc, char** argv) {
    ZB50::SetProgramModuleFolder(ZB_PROGRAM_MODULE_DIR); // the PSD reader lies beside the game
    const int rounds = BenchArg(argc, argv, 1, 5);
    std::string error;
    auto context = port::gfx::gl::OffscreenContext::Create(64, 64, error);
    std::shared_ptr<port::gfx::Device> device = context ? port::gfx::gl::CreateDevice(error) : nullptr;
    if (!device) {
        std::printf("device=failed\n");
        return 1;
    }
    StartBenchRenderer(device, 64, 64);

    const auto previous = std::filesystem::current_path();
    const auto folder =
        std::filesystem::temp_directory_path() / ("zb-sceneload-" + std::to_string(std::random_device{}()));
    const auto level = folder / "assets" / "find" / "bench";
    std::filesystem::create_directories(level);
    std::filesystem::current_path(folder);
    int status = 0;
    const mkscene::Scene scene = MakeScene();
    // Written before the reader module sets ImageMagick's limits for reading.
    if (mkscene::WriteSplit(scene, (level / "split").string(), error) &&
        mkscene::WritePsd(scene, (level / "bench.psd").string(), error) &&
        mkscene::WritePsd(FullCanvas(scene), (level / "full.psd").string(), error)) {
        {
            InitFileSystem();
            TAssetManager assets;
            Measure("split_png_1024x768_60_layers_ms", rounds);
        }
        std::filesystem::remove_all(level / "split");
        ResetFileLayer();
        {
            InitFileSystem();
            TAssetManager assets;
            Measure("psd_1024x768_60_layers_ms", rounds);
        }
        ResetFileLayer();
        {
            InitFileSystem();
            TAssetManager assets;
            Measure("psd_1024x768_60_full_canvas_layers_ms", rounds, "find/bench/full.psd");
        }
    } else {
        std::printf("write=failed (%s)\n", error.c_str());
        status = 1;
    }
    std::filesystem::current_path(previous);
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    TRenderer::DestroyInstance();
    device.reset();
    return status;
}
