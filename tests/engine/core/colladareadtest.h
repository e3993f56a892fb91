#pragma once
// The fixture of the COLLADA reader's tests: reads a document as the
// container "models/robot.dae" would, with an asset cache and the log
// captured, and keeps what it built.

#include "engine/core/colladadocument.h"
#include "engine/core/model.h"
#include "engine/platform/assetmanager.h"
#include "tests/engine/core/colladafixture.h"
#include "tests/support/logcapture.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace ZB50::testing::collada {

// A model's parts in order.
inline std::vector<TModel::TModelMeshData> Parts(TModel& model) {
    std::vector<TModel::TModelMeshData> parts;
    const TModel::TMeshDataList& list = model.GetMeshDataList();
    for (auto it = list.Begin(), end = list.End(); !it.Equals(end); it.Next())
        parts.push_back(it.Get());
    return parts;
}

inline std::vector<float> Rgba(const TColor& c) {
    return {c.r, c.g, c.b, c.a};
}

// A square (geometry "g", symbol "m") skinned by controller "ctl" to the
// joints (Name_array text, count), one identity bind matrix each; every
// corner follows joint 0 with weight 1.
inline std::string SquareController(const std::string& joints, int count) {
    std::vector<TMat4> binds(static_cast<std::size_t>(count));
    const std::string sources = NameSource("ctl-joints", joints, count) + MatrixSource("ctl-binds", binds) +
                                Source("ctl-weights", "1", 1, "W");
    return "<library_controllers>" + Controller("ctl", "g", sources, 4, "1 1 1 1", "0 0 0 0 0 0 0 0") +
           "</library_controllers>";
}

inline std::string SquareGeometry() {
    return Library(Geometry("g", Source("pos", kSquare, 4, "XYZ"),
                            Primitive("triangles", 2, Input("VERTEX", "g-vtx", 0), kTwoTriangles, "m")));
}

// An instance of the controller "ctl" naming the skeleton roots.
inline std::string ControllerInstance(const std::vector<std::string>& skeletons) {
    std::string xml = "<instance_controller url=\"#ctl\">";
    for (const std::string& s : skeletons)
        xml += "<skeleton>#" + s + "</skeleton>";
    return xml + "</instance_controller>";
}

class ColladaReadTest : public ::testing::Test {
protected:
    // True when the document was read; items and ok are kept for the checks.
    bool Read(const std::string& text) {
        items = TColladaItems();
        ok = false;
        return ReadColladaDocumentText(text, "models/robot.dae", "models/robot", items, ok);
    }
    // The model the document makes, which must load completely.
    std::shared_ptr<TSkinnedModel> OneModel(const std::string& text) {
        EXPECT_TRUE(Read(text));
        EXPECT_TRUE(ok);
        EXPECT_EQ(items.models.size(), 1u);
        return items.models.empty() ? nullptr : std::dynamic_pointer_cast<TSkinnedModel>(items.models[0]);
    }

    test::LogCapture log;
    TAssetManager manager;
    TColladaItems items;
    bool ok = false;
};

} // namespace ZB50::testing::collada
