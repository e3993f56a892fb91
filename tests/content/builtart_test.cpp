// The built pictures where a fault in the art shows without playing: the
// unlock animations over the board, the jigsaw's pieces on their tray and in
// their frame, the scenes' charms against their pictures on the HUD. Read
// straight from the built asset folder.

#include "tools/mkcontent/minigameart.h"

#include <Magick++.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    int Alpha(int x, int y) const { return rgba[(size_t(y) * width + x) * 4 + 3]; }
    const uint8_t* At(int x, int y) const { return &rgba[(size_t(y) * width + x) * 4]; }
};

Picture Load(const std::string& file) {
    Magick::Image image((fs::path(ZB_BUILT_ASSETS) / file).string());
    Picture p{int(image.columns()), int(image.rows()), {}};
    p.rgba.resize(size_t(p.width) * p.height * 4);
    image.write(0, 0, p.width, p.height, "RGBA", Magick::CharPixel, p.rgba.data());
    return p;
}

std::string ReadText(const std::string& file) {
    std::ifstream in(fs::path(ZB_BUILT_ASSETS) / file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Layer centres of a built scene, by file name.
std::map<std::string, std::pair<int, int>> Coords(const std::string& scene) {
    std::map<std::string, std::pair<int, int>> at;
    std::istringstream in(ReadText("find/" + scene + "/split/coords.txt"));
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, std::regex(R"(^([^,]+), (-?\d+), (-?\d+))")))
            at[m[1]] = {std::stoi(m[2]), std::stoi(m[3])};
    }
    return at;
}

int ScriptNumber(const std::string& script, const std::string& pattern) {
    std::smatch m;
    const std::string text = ReadText(script);
    if (!std::regex_search(text, m, std::regex(pattern))) return -1;
    return std::stoi(m[1]);
}

// Every frame of a lock's unlock animation covers the shut lock the board
// shows under it (no ghost of its shackle beside the raised one), and no
// frame is cut at its edges: the open shackle and its glow show whole.
TEST(BuiltArtTest, UnlockFramesCoverTheShutLockAndShowTheOpenOneWhole) {
    for (int n = 1; n <= mkcontent::kMemoryKeys; ++n) {
        const Picture shut = Load("find/memory/split/REQ-lock" + std::to_string(n) + ".png");
        const Picture strip = Load("find/memory/unlock" + std::to_string(n) + ".png");
        const int frames = strip.width / shut.width;
        ASSERT_EQ(strip.height, shut.height) << n;
        ASSERT_GT(frames, 1) << n;
        for (int f = 0; f < frames; ++f) {
            int uncovered = 0, edge = 0;
            for (int y = 0; y < shut.height; ++y)
                for (int x = 0; x < shut.width; ++x) {
                    const int a = strip.Alpha(f * shut.width + x, y);
                    uncovered += shut.Alpha(x, y) > 8 && a < shut.Alpha(x, y) - 8;
                    edge += (x == 0 || y == 0 || x == shut.width - 1 || y == shut.height - 1) && a > 0;
                }
            EXPECT_EQ(uncovered, 0) << "lock " << n << ", frame " << f;
            EXPECT_EQ(edge, 0) << "lock " << n << ", frame " << f;
        }
    }
}

// Wherever the scatter puts a loose piece, its paint lies on the tray's
// glass; the instructions end above the tray; and the solved pieces leave
// no gap in the picture where their edges meet.
TEST(BuiltArtTest, JigsawPiecesLieOnTheTrayAndFillThePictureWhole) {
    const std::string script = "scripts/levels/jigsaw.lua";
    const int x0 = ScriptNumber(script, R"(stackOriginX = (\d+))"), y0 = ScriptNumber(script, R"(stackOriginY = (\d+))");
    const int xs = ScriptNumber(script, R"(xRange = (\d+))"), ys = ScriptNumber(script, R"(yRange = (\d+))");
    ASSERT_GT(xs, 0);
    ASSERT_GT(ys, 0);
    using namespace mkcontent;
    const int left = kJigsawTrayX + kJigsawTrayRim, top = kJigsawTrayY + kJigsawTrayRim;
    const int right = kJigsawTrayX + kJigsawTrayW - kJigsawTrayRim, bottom = kJigsawTrayY + kJigsawTrayH - kJigsawTrayRim;
    const int textBottom = ScriptNumber(script, R"("instructions", \d+, (\d+),)") +
                           ScriptNumber(script, R"("instructions", \d+, \d+, \d+, (\d+),)");
    EXPECT_LE(textBottom, kJigsawTrayY);

    const int side = kJigsawPicture;
    std::vector<float> cover(size_t(side) * side, 0.0f);
    int pieces = 0;
    for (const auto& [file, centre] : Coords("jigsaw")) {
        if (file.rfind("PCK-piece_", 0) != 0) continue;
        ++pieces;
        const Picture piece = Load("find/jigsaw/split/" + file);
        int pl = piece.width, pt = piece.height, pr = -1, pb = -1;
        for (int y = 0; y < piece.height; ++y)
            for (int x = 0; x < piece.width; ++x) {
                const int a = piece.Alpha(x, y);
                if (a > 0) pl = std::min(pl, x), pt = std::min(pt, y), pr = std::max(pr, x), pb = std::max(pb, y);
                // At home, over the pieces laid before it.
                const int px = centre.first - piece.width / 2 + x - kJigsawLeft,
                          py = centre.second - piece.height / 2 + y - kJigsawTop;
                if (px >= 0 && py >= 0 && px < side && py < side) {
                    float& c = cover[size_t(py) * side + px];
                    c += (1 - c) * a / 255.0f;
                }
            }
        // Relative to the piece's centre, at the stack area's four corners.
        for (int cx : {x0, x0 + xs - 1})
            for (int cy : {y0, y0 + ys - 1}) {
                EXPECT_GE(cx - piece.width / 2 + pl, left) << file;
                EXPECT_LE(cx - piece.width / 2 + pr, right) << file;
                EXPECT_GE(cy - piece.height / 2 + pt, top) << file;
                EXPECT_LE(cy - piece.height / 2 + pb, bottom) << file;
            }
    }
    EXPECT_EQ(pieces, kJigsawGrid * kJigsawGrid);
    int gaps = 0;
    for (float c : cover)
        gaps += c < 0.99f;
    EXPECT_EQ(gaps, 0) << "pixels of the solved picture the pieces do not cover";
}

// The solved jigsaw: each pixel of the frame as the opaque pixels of the
// pieces laid at home show it, RGBA.
Picture SolvedJigsaw() {
    using namespace mkcontent;
    Picture solved{kJigsawPicture, kJigsawPicture,
                   std::vector<uint8_t>(size_t(kJigsawPicture) * kJigsawPicture * 4)};
    for (const auto& [file, centre] : Coords("jigsaw")) {
        if (file.rfind("PCK-piece_", 0) != 0) continue;
        const Picture piece = Load("find/jigsaw/split/" + file);
        for (int y = 0; y < piece.height; ++y)
            for (int x = 0; x < piece.width; ++x) {
                const int px = centre.first - piece.width / 2 + x - kJigsawLeft,
                          py = centre.second - piece.height / 2 + y - kJigsawTop;
                if (piece.Alpha(x, y) < 250 || px < 0 || py < 0 || px >= solved.width || py >= solved.height)
                    continue;
                std::copy_n(piece.At(x, y), 4, &solved.rgba[(size_t(py) * solved.width + px) * 4]);
            }
    }
    return solved;
}

// The jigsaw's closing line tells of the garden path and, beyond it, the
// bell tower with the attic at its very top: the solved picture shows, above
// the lawn, a red-roofed tower with the attic's lit window.
TEST(BuiltArtTest, TheSolvedJigsawShowsTheBellTowerItsClosingLineTellsOf) {
    const std::string strings = ReadText("strings.xml");
    ASSERT_NE(strings.find("beyond it the bell tower. The attic is at its very top."), std::string::npos);
    const Picture solved = SolvedJigsaw();
    // Count and mean place of the lit window's and the red roof's pixels.
    struct Mark {
        int n = 0;
        double x = 0, y = 0;
        void Add(int px, int py) { ++n, x += px, y += py; }
    } window, roof;
    for (int y = 0; y < solved.height * 2 / 5; ++y)
        for (int x = 0; x < solved.width; ++x) {
            const uint8_t* c = solved.At(x, y);
            if (c[0] >= 220 && c[1] >= 170 && c[2] <= 150) window.Add(x, y);
            if (c[0] >= 90 && c[0] > 1.6 * c[1] && c[0] > 1.6 * c[2]) roof.Add(x, y);
        }
    ASSERT_GE(window.n, 20) << "lit window pixels above the lawn";
    ASSERT_GE(roof.n, 200) << "red roof pixels above the lawn";
    // One tower: the window right under the roof.
    EXPECT_NEAR(window.x / window.n, roof.x / roof.n, 12);
    EXPECT_GT(window.y / window.n, roof.y / roof.n);
    EXPECT_LT(window.y / window.n - roof.y / roof.n, 60);
}

// The epilogue tells of lanterns lit in the autumn dusk: its picture, where
// the page leaves it in view, is a dusk sky with lantern light above the
// page and beside or below it (the bright menu garden has neither).
TEST(BuiltArtTest, TheEpiloguesPictureIsDuskWithTheLanternsLit) {
    const std::string script = ReadText("scripts/epilogue.lua");
    std::smatch backdrop, page;
    ASSERT_TRUE(std::regex_search(script, backdrop, std::regex(R"re(name = "backdrop", x = 0, y = 0, image = "([^"]+)")re")));
    ASSERT_TRUE(std::regex_search(script, page, std::regex(R"re(name = "panel", x = (\d+), y = (\d+), image = "([^"]+)")re")));
    const Picture picture = Load(backdrop[1]);
    const Picture panel = Load(page[3]);
    const int left = std::stoi(page[1]), top = std::stoi(page[2]);
    const int right = left + panel.width, bottom = top + panel.height;
    ASSERT_GT(top, 0);
    double sky = 0;
    int lightAbove = 0, lightElsewhere = 0;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const uint8_t* c = picture.At(x, y);
            if (y < top) sky += 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2];
            if (x >= left && x < right && y >= top && y < bottom) continue;
            // A lantern's warm light: bright red and green, little blue.
            if (c[0] >= 230 && c[1] >= 170 && c[2] <= 150) ++(y < top ? lightAbove : lightElsewhere);
        }
    EXPECT_LT(sky / (double(top) * picture.width), 90) << "mean brightness of the sky above the page";
    EXPECT_GE(lightAbove, 500);
    EXPECT_GE(lightElsewhere, 500);
}

// The mean chromaticity (each channel's share of the brightness) of a
// picture's opaque pixels bright enough to show their colour: the hue of the
// thing painted, whatever light the spot it lies on casts.
std::array<double, 3> Chromaticity(const Picture& p) {
    std::array<double, 3> sum{};
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = p.At(x, y);
            const int total = c[0] + c[1] + c[2];
            if (p.Alpha(x, y) < 250 || total < 150) continue;
            for (int i = 0; i < 3; ++i)
                sum[size_t(i)] += double(c[i]) / total;
            ++n;
        }
    for (double& s : sum)
        s = n > 0 ? s / n : 0;
    return sum;
}

// A charm found in a scene flies to its well on the HUD: in every scene each
// charm is painted in the colours of the picture its well then shows.
TEST(BuiltArtTest, EachScenesCharmsLookLikeTheirPicturesOnTheHud) {
    for (int n = 1; n <= 3; ++n) {
        const std::array<double, 3> icon = Chromaticity(Load("gui2/item" + std::to_string(n) + ".png"));
        for (const std::string scene : {"street", "parlour", "garden", "attic"}) {
            const std::string layer = "find/" + scene + "/split/BNS-item" + std::to_string(n) + "-1.png";
            const std::array<double, 3> charm = Chromaticity(Load(layer));
            double d = 0;
            for (size_t i = 0; i < 3; ++i)
                d = std::max(d, std::abs(charm[i] - icon[i]));
            EXPECT_LT(d, 0.03) << layer << " (" << charm[0] << ", " << charm[1] << ", " << charm[2]
                               << ") against its icon (" << icon[0] << ", " << icon[1] << ", " << icon[2]
                               << ")";
        }
    }
}

// The mean saturation ((max - min) / max) of a picture's opaque pixels
// bright enough to show a colour.
double Saturation(const Picture& p) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            const uint8_t* c = p.At(x, y);
            const int high = std::max({c[0], c[1], c[2]}), low = std::min({c[0], c[1], c[2]});
            if (p.Alpha(x, y) < 250 || high < 60) continue;
            sum += double(high - low) / high;
            ++n;
        }
    return n > 0 ? sum / n : 0;
}

// A full slot shows its charm in colour, plainly apart from the faint
// colourless print its empty well shows: none of them a grey or pale one
// that reads as the print still there.
TEST(BuiltArtTest, AFullSlotShowsItsCharmInColour) {
    for (int n = 1; n <= 3; ++n) {
        const std::string file = "gui2/item" + std::to_string(n) + ".png";
        EXPECT_GE(Saturation(Load(file)), 0.3) << file;
    }
}

} // namespace
