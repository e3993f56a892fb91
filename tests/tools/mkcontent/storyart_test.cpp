#include "tools/mkcontent/storyart.h"

#include <gtest/gtest.h>

namespace {

// The journal's page layouts write a task on each rule of the right page,
// the first 96 pixels below the book's top and then every ruleStep: the art
// must rule the paper there and nowhere in between, and leave the left page,
// where the story's closer lines go, plain.
TEST(StoryArt, TheJournalBookIsRuledWhereThePagesWrite) {
    constexpr int kWidth = 920, kHeight = 640, kStep = 40, kFirstRule = 96;
    const mkcontent::Canvas book = mkcontent::DrawJournalBook(kWidth, kHeight, kStep, 3);
    ASSERT_EQ(book.width(), kWidth);
    ASSERT_EQ(book.height(), kHeight);
    auto blueness = [&](int x, int y) {
        const mkcontent::Rgb c = book.colourAt(x, y);
        return c.b - c.r;
    };
    constexpr int kRight = kWidth * 3 / 4, kLeft = kWidth / 4;
    for (int rule = kFirstRule; rule < kHeight - 2 * kStep; rule += kStep) {
        SCOPED_TRACE(testing::Message() << "rule at " << rule);
        EXPECT_GT(blueness(kRight, rule), blueness(kRight, rule + kStep / 2) + 0.05f);
        EXPECT_LT(blueness(kLeft, rule), blueness(kLeft, rule + kStep / 2) + 0.05f);
        EXPECT_GT(book.alphaAt(kRight, rule + kStep / 2), 0.99f);
    }
    // The spine between the pages lies in shadow.
    const mkcontent::Rgb spine = book.colourAt(kWidth / 2 - 14, kHeight / 2);
    const mkcontent::Rgb page = book.colourAt(kLeft, kHeight / 2);
    EXPECT_LT(spine.r + spine.g + spine.b, page.r + page.g + page.b);
}

} // namespace
