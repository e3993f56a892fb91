/*
 * Checks that a scene survives being written, both as a folder of images with a coordinates text
 * and as a layered PSD. Most tests start from Fixture, whose layers hang off the canvas, share
 * names or have soft edges, then read the output back through ImageMagick and compare names,
 * places and pixels. LoaderName and Rgba stand in for the loader's side of the exchange. Names and
 * pixel buffers that cannot be written faithfully must be refused, and writing the same scene
 * twice must give the same bytes.
 */
#include "tools/mkscene/scenewriter.h"

#include <Magick++.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <list>
#include <random>

namespace fs = std::filesystem;

namespace {

// Two random numbers keep runs apart when they share the temp folder. The test that asks for the
// folder removes it at its end.
fs::path MakeTempFolder() {
    std::random_device random;
    fs::path p = fs::temp_directory_path() /
                 ("zb-mkscene-" + std::to_string(random()) + "-" + std::to_string(random()));
    fs::create_directories(p);
    return p;
}

// Binary mode keeps line ends untranslated, which the byte comparisons rely on. A file that cannot
// be opened reads as an empty string.
std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A layer whose every pixel differs, so a shifted or flipped read shows.
mkscene::Layer Gradient(const std::string& name, int x, int y, int w, int h, uint8_t alpha) {
    mkscene::Layer layer{name, x, y, w, h, {}};
    // Red climbs by 20 a column and green by 25 a row, both wrapping at 256: column 13 gives 260 -
    // 256 = 4. Red first repeats after 64 columns, so even the 64-wide background has no two
    // pixels alike.
    for (int py = 0; py < h; ++py)
        for (int px = 0; px < w; ++px)
            layer.rgba.insert(layer.rgba.end(), {static_cast<uint8_t>(px * 20), static_cast<uint8_t>(py * 25),
                                                 static_cast<uint8_t>(100 + px + py), alpha});
    return layer;
}

// A 64x48 scene: an opaque background, a layer hanging off the left edge,
// a shape with soft edges, a '/' in a name, and names whose files clash.
mkscene::Scene Fixture() {
    mkscene::Scene scene;
    scene.width = 64;
    scene.height = 48;
    scene.layers.push_back(Gradient("Background", 0, 0, 64, 48, 255));
    scene.layers.push_back(Gradient("PCK-key", -3, 5, 10, 8, 255));
    scene.layers.push_back(mkscene::ShapeLayer("ACT1-PCK-cup/saucer", 20, 10, 15, 9, {200, 40, 10, 255},
                                               mkscene::Shape::Ellipse));
    scene.layers.push_back(Gradient("PCK-key", 40, 30, 4, 4, 255));
    // Differs from the layer before only in case, so the two files would collide on a file system
    // that ignores case.
    scene.layers.push_back(Gradient("PCK-Key", 50, 40, 20, 10, 255));
    // The name already ends like a clash suffix, and the layer lies wholly outside the scene: its
    // right edge is at -20 + 8 = -12.
    scene.layers.push_back(Gradient("HOT-arm-m2", -20, -10, 8, 6, 255));
    return scene;
}

// What the scene loader makes of a prepared layer's file name.
std::string LoaderName(std::string file) {
    file = file.substr(0, file.rfind('.'));
    size_t m = file.rfind("-m");
    // Only the last "-m" followed by a digit is cut, so "HOT-arm-m2-m1" gives back "HOT-arm-m2".
    // Written without the extra suffix, that layer would load as "HOT-arm".
    if (m != std::string::npos && m + 2 < file.size() &&
        std::isdigit(static_cast<unsigned char>(file[m + 2])))
        file.resize(m);
    std::replace(file.begin(), file.end(), '&', '/');
    return file;
}

// Takes the image by value because setting depth and format changes it, while the caller goes on
// to read the label and page of its own.
std::vector<uint8_t> Rgba(Magick::Image image) {
    // The loader's route: depth 8, raw "RGBA" into a blob.
    image.depth(8);
    image.magick("RGBA");
    Magick::Blob blob;
    image.write(&blob);
    const uint8_t* p = static_cast<const uint8_t*>(blob.data());
    return std::vector<uint8_t>(p, p + blob.length());
}

} // namespace

TEST(SceneWriter, CoordsTextAndFileNames) {
    mkscene::Scene scene = Fixture();
    // The numbers are layer centres, the offset plus half the size rounded down: the first key has
    // -3 + 10 / 2 = 2 and 5 + 8 / 2 = 9, the 15-wide cup 20 + 7 = 27. The suffix counts up across
    // names that differ only in case.
    EXPECT_EQ(mkscene::CoordsText(scene), "Background.png, 32, 24\n"
                                          "PCK-key.png, 2, 9\n"
                                          "ACT1-PCK-cup&saucer.png, 27, 14\n"
                                          "PCK-key-m1.png, 42, 32\n"
                                          "PCK-Key-m2.png, 60, 45\n"
                                          "HOT-arm-m2-m1.png, -16, -7\n");
    // Every file name gives the loader back its layer's name.
    std::vector<std::string> files = mkscene::LayerFileNames(scene);
    ASSERT_EQ(files.size(), scene.layers.size());
    for (size_t i = 0; i < files.size(); ++i)
        EXPECT_EQ(LoaderName(files[i]), scene.layers[i].name) << files[i];
}

// A comma separates the fields of the coordinates text, and '&' stands for '/' in file names, so
// "a&b" would come back as "a/b". The name with a zero byte needs its explicit length, or the
// string would end at the zero.
TEST(SceneWriter, RefusesWhatCannotRoundTrip) {
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"PCK-key", true},
        {"ACT2-MSK-door/left", true},
        {"-SUBH1-desk drawer", true},
        {"", false},
        {"a,b", false},
        {"a&b", false},
        {"../x", false},
        {"a..b", false},
        {"line\nbreak", false},
        {"cr\r", false},
        {"c:d", false},
        {"back\\slash", false},
        {std::string("a\0b", 3), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mkscene::IsValidLayerName(c.name), c.valid) << c.name;

    fs::path root = MakeTempFolder();
    std::string error;
    mkscene::Scene scene = Fixture();
    // Leaves 319 bytes where 10 * 8 * 4 = 320 are due; the error has to name the layer at fault.
    scene.layers[1].rgba.pop_back();
    EXPECT_FALSE(mkscene::WriteSplit(scene, (root / "split").string(), error));
    EXPECT_NE(error.find("PCK-key"), std::string::npos) << error;
    scene = Fixture();
    scene.layers[2].name = "a,b";
    EXPECT_FALSE(mkscene::WritePsd(scene, (root / "s.psd").string(), error));
    // The refusal must come before the output file is created, so no partial file is left.
    EXPECT_FALSE(fs::exists(root / "s.psd"));
    scene = Fixture();
    scene.layers[0].width = 0;
    EXPECT_FALSE(mkscene::WritePsd(scene, (root / "s.psd").string(), error));
    fs::remove_all(root);
}

TEST(SceneWriter, Composite) {
    mkscene::Scene scene;
    scene.width = 4;
    scene.height = 2;
    scene.layers.push_back({"Background", 0, 0, 4, 2, std::vector<uint8_t>(32, 0)});
    for (int i = 0; i < 8; ++i)
        scene.layers[0].rgba[i * 4 + 0] = 200, scene.layers[0].rgba[i * 4 + 3] = 255;
    // Half-covering blue, off the top-left corner; an invisible layer off the right.
    scene.layers.push_back({"PCK-a", -1, -1, 3, 2, {}});
    for (int i = 0; i < 6; ++i)
        scene.layers[1].rgba.insert(scene.layers[1].rgba.end(), {0, 0, 255, 128});
    scene.layers.push_back({"PCK-b", 3, 1, 5, 5, std::vector<uint8_t>(100, 0)});
    std::vector<uint8_t> out = mkscene::CompositePixels(scene);
    ASSERT_EQ(out.size(), 32u);
    auto pixel = [&](int x, int y) {
        const uint8_t* p = &out[(y * 4 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // The blue layer covers x from -1 to 1 and y from -1 to 0, so only two scene pixels change.
    // Red becomes 200 * 127 / 255, rounded to 100, and blue 255 * 128 / 255 = 128.
    EXPECT_EQ(pixel(0, 0), (std::vector<int>{100, 0, 128, 255}));
    EXPECT_EQ(pixel(1, 0), (std::vector<int>{100, 0, 128, 255}));
    EXPECT_EQ(pixel(2, 0), (std::vector<int>{200, 0, 0, 255}));
    EXPECT_EQ(pixel(0, 1), (std::vector<int>{200, 0, 0, 255}));
    // The invisible layer covers this pixel, and its zero alpha must leave the background as it
    // was.
    EXPECT_EQ(pixel(3, 1), (std::vector<int>{200, 0, 0, 255}));

    mkscene::Layer ellipse = mkscene::ShapeLayer("e", 0, 0, 9, 7, {1, 2, 3, 200}, mkscene::Shape::Ellipse);
    // Column 4, row 3 is the centre of the 9 by 7 box and has full alpha. The corner is
    // transparent but still carries the shape's colour.
    EXPECT_EQ(ellipse.rgba[(3 * 9 + 4) * 4 + 3], 200);
    EXPECT_EQ(ellipse.rgba[3], 0);
    EXPECT_EQ(ellipse.rgba[0], 1);
}

TEST(SceneWriter, SplitFolder) {
    fs::path root = MakeTempFolder();
    mkscene::Scene scene = Fixture();
    std::string error;
    ASSERT_TRUE(mkscene::WriteSplit(scene, (root / "split").string(), error)) << error;
    EXPECT_EQ(ReadBytes(root / "split" / "coords.txt"), mkscene::CoordsText(scene));
    std::vector<std::string> files = mkscene::LayerFileNames(scene);
    for (size_t i = 0; i < files.size(); ++i) {
        Magick::Image image((root / "split" / files[i]).string());
        EXPECT_EQ(image.columns(), static_cast<size_t>(scene.layers[i].width)) << files[i];
        EXPECT_EQ(image.rows(), static_cast<size_t>(scene.layers[i].height)) << files[i];
        // Compares whole buffers, so the split files must keep even the colour under zero alpha,
        // which the PSD test ignores.
        EXPECT_EQ(Rgba(image), scene.layers[i].rgba) << files[i];
    }
    // Same scene, same bytes.
    std::string first = ReadBytes(root / "split" / files[2]);
    ASSERT_TRUE(mkscene::WriteSplit(scene, (root / "again").string(), error)) << error;
    EXPECT_EQ(ReadBytes(root / "again" / files[2]), first);
    fs::remove_all(root);
}

TEST(SceneWriter, LayeredPsd) {
    fs::path root = MakeTempFolder();
    mkscene::Scene scene = Fixture();
    // A half-transparent layer as well as the soft-edged shape.
    scene.layers.push_back(Gradient("MSK-veil", 30, 2, 6, 5, 128));
    std::string error;
    ASSERT_TRUE(mkscene::WritePsd(scene, (root / "scene.psd").string(), error)) << error;

    std::string bytes = ReadBytes(root / "scene.psd");
    ASSERT_EQ(bytes.substr(0, 4), "8BPS");
    std::list<Magick::Image> images;
    Magick::readImages(&images, Magick::Blob(bytes.data(), bytes.size()));
    // ImageMagick returns the merged picture first and then the layers in scene order, hence one
    // image more than there are layers.
    ASSERT_EQ(images.size(), scene.layers.size() + 1);

    auto image = images.begin();
    EXPECT_EQ(image->label(), "");
    EXPECT_EQ(image->columns(), 64u);
    EXPECT_EQ(image->rows(), 48u);
    EXPECT_EQ(Rgba(*image), mkscene::CompositePixels(scene));
    for (const mkscene::Layer& layer : scene.layers) {
        ++image;
        SCOPED_TRACE(layer.name);
        EXPECT_EQ(image->label(), layer.name);
        EXPECT_EQ(image->columns(), static_cast<size_t>(layer.width));
        EXPECT_EQ(image->rows(), static_cast<size_t>(layer.height));
        // The page offset is the layer's place in the scene and has to keep its sign, as for the
        // key at -3.
        EXPECT_EQ(image->constImage()->page.x, layer.x);
        EXPECT_EQ(image->constImage()->page.y, layer.y);
        std::vector<uint8_t> pixels = Rgba(*image);
        // Stops here on a size mismatch, since the loop indexes both buffers with the same i.
        ASSERT_EQ(pixels.size(), layer.rgba.size());
        // Colour under zero alpha carries nothing.
        for (size_t i = 0; i < pixels.size(); i += 4) {
            EXPECT_EQ(pixels[i + 3], layer.rgba[i + 3]) << i / 4;
            if (layer.rgba[i + 3] != 0) {
                EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 3),
                          std::vector<uint8_t>(layer.rgba.begin() + i, layer.rgba.begin() + i + 3))
                    << i / 4;
            }
        }
    }
    ASSERT_TRUE(mkscene::WritePsd(scene, (root / "again.psd").string(), error)) << error;
    EXPECT_EQ(ReadBytes(root / "again.psd"), bytes);
    fs::remove_all(root);
}
