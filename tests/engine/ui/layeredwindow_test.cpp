/*
 * Checks a window whose children belong to layers, of which the selected one is shown. The fixture
 * fills three layers with one probe each, and the tests read the probes' visible flags as a string
 * after selecting.
 */
#include "engine/ui/layeredwindow.h"
#include "tests/support/uitestkit.h"

namespace ZB50::uitest {
namespace {

class LayeredTest : public UiFixture {
protected:
    LayeredTest() {
        layered = new TLayeredWindow(3);
        root->AddChild(layered, true);
        for (int layer = 0; layer < 3; ++layer) {
            layered->SelectLayer(layer);
            // A child joins the layer selected when it is added, so the selection must come first.
            children.push_back(
                AddProbe(layered, ("child" + std::to_string(layer)).c_str(), TRect(0, 0, 5, 5)));
        }
        layered->SelectLayer(0);
    }
    // One digit per child in order of adding: "010" means only the second is visible.
    std::string Visible() const {
        std::string s;
        for (Probe* p : children)
            s += (p->GetFlags() & kWindowVisible) ? '1' : '0';
        return s;
    }
    TLayeredWindow* layered = nullptr;
    std::vector<Probe*> children;
};

TEST_F(LayeredTest, ChildrenJoinTheCurrentLayerAndSelectingShowsOnlyThatLayer) {
    EXPECT_TRUE(layered->IsInLayer(children[0], 0));
    EXPECT_FALSE(layered->IsInLayer(children[0], 1));
    EXPECT_EQ(Visible(), "100");
    layered->SelectLayer(2);
    EXPECT_EQ(Visible(), "001");

    // Selecting the current layer again changes nothing, even shown flags
    // changed by hand.
    children[0]->SetFlags(children[0]->GetFlags() | kWindowVisible);
    layered->SelectLayer(2);
    EXPECT_EQ(Visible(), "101");
}

TEST_F(LayeredTest, AllLayersListsANewChildEverywhereAndShowsLayerZero) {
    layered->SelectLayer(kAllLayers);
    EXPECT_EQ(Visible(), "100");
    Probe* everywhere = AddProbe(layered, "everywhere", TRect(0, 0, 5, 5));
    for (int layer = 0; layer < 3; ++layer)
        EXPECT_TRUE(layered->IsInLayer(everywhere, layer));
    // Removal takes the child out of its layers but does not destroy it, so the test has to do
    // that through the manager.
    EXPECT_TRUE(layered->RemoveChild(everywhere));
    EXPECT_FALSE(layered->IsInLayer(everywhere, 1));
    EXPECT_FALSE(layered->RemoveChild(everywhere));
    manager.SafeDestroyWindow(everywhere);
}

TEST_F(LayeredTest, IndexesOutsideTheLayersAreIgnored) {
    layered->SelectLayer(1);
    // With three layers the valid indexes are 0 to 2, so 3 is the first one past the end.
    for (int32_t bad : {3, 100, -2, -100000}) {
        layered->SelectLayer(bad);
        EXPECT_EQ(layered->GetCurrentLayer(), 1);
        EXPECT_EQ(Visible(), "010");
    }
}

} // namespace
} // namespace ZB50::uitest
