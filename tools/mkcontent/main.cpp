#include "tools/mkcontent/objectart.h"
#include "tools/mkcontent/sceneart.h"
#include "tools/mkscene/scenewriter.h"

#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    Magick::InitializeMagick(argv[0]);
    if (argc >= 3 && std::strcmp(argv[1], "sheet") == 0) {
        mkscene::Scene sheet;
        sheet.width = 1024;
        sheet.height = 640;
        sheet.layers.push_back(mkscene::ShapeLayer("Background", 0, 0, 1024, 640, {150, 140, 120, 255},
                                                   mkscene::Shape::Rectangle));
        int i = 0;
        for (const auto& kind : mkcontent::ObjectKinds()) {
            double angle = argc > 3 ? (i % 3 - 1) * 0.35 : 0;
            mkcontent::Canvas c = mkcontent::DrawObject(kind, 110, angle, 1234 + i);
            int cx = 64 + (i % 8) * 128, cy = 64 + (i / 8) * 150;
            sheet.layers.push_back({"PCK-" + kind.name, cx - c.width() / 2, cy - c.height() / 2, c.width(),
                                    c.height(), c.toRgba8()});
            ++i;
        }
        std::string error;
        if (!mkscene::WriteCompositePng(sheet, argv[2], error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    if (argc >= 5 && std::strcmp(argv[1], "scene") == 0) {
        mkcontent::SceneRequest request;
        request.seed = std::stoull(argv[3]);
        request.theme =
            std::strcmp(argv[4], "garden") == 0 ? mkcontent::Theme::Garden : mkcontent::Theme::Room;
        mkscene::Scene scene = mkcontent::MakeHiddenObjectScene(request);
        std::string error, folder = argv[2];
        if (!mkscene::WriteSplit(scene, folder + "/split", error) ||
            !mkscene::WritePsd(scene, folder + "/scene.psd", error) ||
            !mkscene::WriteCompositePng(scene, folder + "/composite.png", error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        return 0;
    }
    return 2;
}
