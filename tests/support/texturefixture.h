/*
 * Gives a texture test encoded picture files and an asset manager to load them with, on top of
 * whichever renderer fixture is passed as Base. A picture starts as a function from coordinates to
 * colour, is packed into the sample layout its encoder takes, and ends up in the asset tree
 * through one common writer that rescans after each file. The working folder, log folder and file
 * layer are process-wide state, so set-up and tear-down must stay paired.
 */
#pragma once
// Texture tests: a renderer fixture (recording or OpenGL) run inside a
// throw-away working folder with an asset manager, and image files written
// there by the image libraries.

#include "engine/graphics/imagefile.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/texturedata.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/log.h"
#include "tests/support/imagefixtures.h"
#include "tests/support/rendererfixture.h"
#include "tests/support/vfstestutil.h"

#include <functional>
#include <memory>

namespace ZB50::testing {

// The pixel at (x, y) of a generated picture, 0xAARRGGBB.
using PixelFn = std::function<std::uint32_t(int x, int y)>;

// Each channel has its own slope, so swapped axes or channels show up in a comparison: (10, 20)
// gives red 70, green 100 and blue 90, that is 0xFF46645A. Values wrap at 256, so x = 37 gives red
// 259 & 0xFF = 3.
inline std::uint32_t Pattern(int x, int y) {
    return 0xFF000000u | (std::uint32_t(x * 7 & 0xFF) << 16) | (std::uint32_t(y * 5 & 0xFF) << 8) |
           std::uint32_t((x + y) * 3 & 0xFF);
}

template <class Base> class TextureFiles : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        // A skip in the base returns only from its own SetUp, so it is checked here. Leaving early
        // keeps root empty, which tells TearDown there is nothing to undo.
        if (this->IsSkipped()) return;
        previous_ = std::filesystem::current_path();
        root = vfstest::MakeTempFolder("tex");
        std::filesystem::current_path(root);
        std::filesystem::create_directories(root / "assets");
        Rescan();
        SetLogDirectory((root / "log").c_str());
        manager = std::make_unique<TAssetManager>();
    }
    void TearDown() override {
        if (!root.empty()) {
            manager.reset();
            SetLogDirectory(nullptr);
            ResetFileLayer();
            // The process leaves the folder before deleting it, since some systems refuse to
            // remove a current folder. The error code keeps a failed removal from throwing.
            std::filesystem::current_path(previous_);
            std::error_code ec;
            std::filesystem::remove_all(root, ec);
        }
        Base::TearDown();
    }

    // Files live in the asset tree; each write scans it again.
    void WriteFile(const std::string& name, const test::Bytes& bytes) {
        WriteText(name, std::string(bytes.begin(), bytes.end()));
    }
    void WriteText(const std::string& name, const std::string& bytes) {
        vfstest::WriteBytes(root / "assets" / name, bytes);
        Rescan();
    }
    void Rescan() {
        ResetFileLayer();
        InitFileSystem();
    }
    // RGBA when alpha, else RGB.
    void WritePng(const std::string& name, int w, int h, bool alpha, const PixelFn& pixel = Pattern) {
        test::PngFixture f;
        f.width = w;
        f.height = h;
        f.colorType = alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = pixel(x, y);
                f.rows.push_back(std::uint8_t(p >> 16));
                f.rows.push_back(std::uint8_t(p >> 8));
                f.rows.push_back(std::uint8_t(p));
                // Alpha is the top byte of the pixel but the last sample in the file: 0x80112233
                // is stored as 11 22 33 80.
                if (alpha) f.rows.push_back(std::uint8_t(p >> 24));
            }
        WriteFile(name, test::MakePng(f));
    }
    void WriteJpeg(const std::string& name, int w, int h, const PixelFn& pixel = Pattern) {
        test::Bytes samples;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = pixel(x, y);
                samples.push_back(std::uint8_t(p >> 16));
                samples.push_back(std::uint8_t(p >> 8));
                samples.push_back(std::uint8_t(p));
            }
        // JPEG is lossy, so pixels read back may differ slightly from the function's values.
        WriteFile(name, test::MakeJpeg(w, h, 3, samples, 100));
    }
    void WriteJpeg2000(const std::string& name, int w, int h, const PixelFn& pixel = Pattern) {
        std::vector<test::J2kComponent> comps(3);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const std::uint32_t p = pixel(x, y);
                // Samples are 32-bit here, so no byte cast cuts off the higher channels:
                // 0xFF46645A >> 16 is 0xFF46, and the mask leaves 0x46.
                comps[0].data.push_back(std::int32_t((p >> 16) & 0xFF));
                comps[1].data.push_back(std::int32_t((p >> 8) & 0xFF));
                comps[2].data.push_back(std::int32_t(p & 0xFF));
            }
        WriteFile(name, test::MakeJpeg2000(OPJ_CODEC_JP2, OPJ_CLRSPC_SRGB, std::uint32_t(w), std::uint32_t(h),
                                           comps));
    }
    std::string LogText() const { return vfstest::ReadBytes(root / "log" / "logfile.txt"); }

    // Engine pixel (x, y) of a texture, through its read lock.
    static std::uint32_t TexturePixel(TTexture& t, int x, int y) {
        std::uint32_t* p = nullptr;
        int pitch = 0;
        // The failure value has alpha 0xDE, so it can't be mistaken for a pixel of the opaque
        // default pattern.
        if (!t.Lock(p, pitch, kLockRead)) return 0xDEADBEEF;
        // The pitch counts pixels, not bytes, because p points to 32-bit values: with a pitch of
        // 64, pixel (3, 2) is at index 131.
        const std::uint32_t v = p[std::size_t(y) * std::size_t(pitch) + std::size_t(x)];
        t.Unlock();
        return v;
    }

    std::filesystem::path root;
    std::unique_ptr<TAssetManager> manager;

private:
    std::filesystem::path previous_;
};

} // namespace ZB50::testing
