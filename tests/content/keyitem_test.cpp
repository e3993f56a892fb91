// The key item's pop-up as the game ships it, laid out from the asset folder
// the build made: it holds the windows a found key item fills, and its button
// closes it.

#include "engine/graphics/image.h"
#include "engine/ui/button.h"
#include "engine/ui/text.h"
#include "tests/content/builttexts.h"
#include "tests/engine/ui/windowscripttestkit.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;
using namespace ZB50;

class KeyItemPopUpTest : public scripttest::WindowScriptTest {
protected:
    void SetUp() override {
        WindowScriptTest::SetUp();
        contenttest::CopyBuilt(vfstest::FileLayerTest::root / "assets",
                               {"scripts/ui.lua", "scripts/keyitem.lua", "fonts", "images/ui"});
        InitFileSystem();
    }
};

TEST_F(KeyItemPopUpTest, ThePopUpHoldsTheItemsWindowsAndClosesByItsButton) {
    StartMain(R"(ReadFile('scripts/ui.lua')
      return function()
        DoModal('scripts/keyitem.lua')
        closed = true
        while true do WaitForMessage() end
      end)");
    TModalWindow* popup = manager->GetTopModal();
    ASSERT_NE(popup, root);
    // The scene waits while a window of this name is open.
    EXPECT_STREQ(popup->GetName().c_str(), "keyitems");
    EXPECT_NE(dynamic_cast<TText*>(popup->FindChild("description", kAnyDepth)), nullptr);
    EXPECT_NE(dynamic_cast<TImage*>(popup->FindChild("image", kAnyDepth)), nullptr);
    auto* close = dynamic_cast<TButton*>(popup->FindChild("close", kAnyDepth));
    ASSERT_NE(close, nullptr);
    // Pressed as a click or its keys press it (the fake renderer draws no
    // button picture to click on).
    close->SendPress();
    Frame();
    Frame();
    EXPECT_EQ(G("closed"), "true");
    EXPECT_EQ(manager->GetModalDepth(), 1u);
}

} // namespace
