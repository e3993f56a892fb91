#include "tools/mkcontent/guiart.h"

#include <gtest/gtest.h>
#include <utility>

namespace {

using L = mkcontent::GuiLayout;

bool Dark(const mkcontent::Canvas& c, int x, int y) {
    const mkcontent::Rgb p = c.colourAt(x, y);
    return c.alphaAt(x, y) > 0.9f && p.r < 0.25f && p.g < 0.25f && p.b < 0.25f;
}

// The console leaves the middle open for the slate or the drawer and is
// solid under the plaques and the hint button.
TEST(GuiArt, TheConsoleIsOpenOverTheStripAndSolidUnderTheButtons) {
    const mkcontent::Canvas c = mkcontent::DrawConsole(3);
    ASSERT_EQ(c.width(), 1024);
    ASSERT_EQ(c.height(), L::kConsoleHeight);
    for (int x = L::kStripLeft + 30; x < L::kStripLeft + L::kStripWidth - 20; x += 37)
        for (int y = 0; y < c.height(); y += 11)
            ASSERT_EQ(c.alphaAt(x, y), 0.0f) << x << "," << y;
    const struct {
        int x, y;
    } solid[] = {{L::kHintX, L::kHintY},
                 {L::kButtonX + L::kButtonWidth / 2, L::kMenuButtonY + L::kButtonHeight / 2},
                 {L::kButtonX + L::kButtonWidth / 2, L::kJournalButtonY + L::kButtonHeight / 2}};
    for (const auto& p : solid)
        EXPECT_GT(c.alphaAt(p.x, p.y - L::kConsoleTop), 0.99f) << p.x << "," << p.y;
}

// The drawer's wells sit where the bar centres the icons when raised, and
// the list's slate is dark wherever a word cell is.
TEST(GuiArt, TheDrawersWellsAndTheSlateSitWhereTheGameDrawsOnThem) {
    const int top = 768 - L::kStripHeight;
    const mkcontent::Canvas drawer = mkcontent::DrawInventoryDrawer(3);
    ASSERT_EQ(drawer.width(), L::kStripWidth);
    ASSERT_EQ(drawer.height(), L::kStripHeight);
    for (int i = 0; i < L::kSlotCount; ++i) {
        const int x = L::kSlotX + i * L::kSlotStep - L::kStripLeft, y = L::kSlotY - top;
        EXPECT_TRUE(Dark(drawer, x, y)) << "well " << i;
        for (const auto& [dx, dy] :
             {std::pair{-15, 0}, std::pair{15, 0}, std::pair{0, -15}, std::pair{0, 15}})
            EXPECT_TRUE(Dark(drawer, x + dx, y + dy)) << "well " << i << " at " << dx << "," << dy;
        EXPECT_FALSE(Dark(drawer, x + L::kSlotStep / 2, y)) << "between wells " << i;
    }
    const mkcontent::Canvas slate = mkcontent::DrawListSlate(3);
    for (int x = L::kWordsLeft; x < L::kWordsRight; x += 17)
        for (int y = L::kWordsTop; y < 766; y += 9)
            ASSERT_TRUE(Dark(slate, x - L::kStripLeft, y - top)) << x << "," << y;
}

} // namespace
