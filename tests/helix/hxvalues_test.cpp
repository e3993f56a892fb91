/*
 * Checks the framework's points, vectors, colours, rectangles and strings, mostly by copying them
 * and then changing the copy. Where fields are reached through references, a copy's references
 * must lead to its own storage. Strings are compared by body pointer, which shows that a
 * conversion shares the text and does not duplicate it.
 */
#include "helix/hxstr.h"
#include "helix/hxvalues.h"

#include <gtest/gtest.h>

namespace {

TEST(HxValuesTest, CopiesWriteOnlyThroughTheirOwnReferences) {
    hxPoint p(3, 4);
    hxPoint q(p);
    q.x = 10;
    q.coords = 11; // the whole coordinates start at x
    EXPECT_EQ(p.x, 3);
    // Reads the engine base's own field: 11 shows that coords reached it, and p.x still being 3
    // shows that q's references were not taken from p.
    EXPECT_EQ(q.TPoint::x, 11);
    hxPoint r;
    // Assignment must copy the values and leave r's references bound to r, or the next write would
    // land in p.
    r = p;
    r.y = 20;
    EXPECT_EQ(p.y, 4);
    EXPECT_EQ(r.TPoint::y, 20);
    EXPECT_EQ(r.x, 3);

    hxV3d v(1.0f, 2.0f, 3.0f);
    hxV3d w(v);
    w.z = 9.0f;
    w.coords = 7.0f;
    EXPECT_EQ(v.z, 3.0f);
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_EQ(w.TVec3::x, 7.0f);
    EXPECT_EQ(w.TVec3::z, 9.0f);

    hxCColour c(0.1f, 0.2f, 0.3f, 0.4f);
    hxCColour d;
    d = c;
    d.a = 1.0f;
    EXPECT_EQ(c.a, 0.4f);
    EXPECT_EQ(d.TColor::a, 1.0f);
    EXPECT_EQ(d.r, 0.1f);

    hxRect a(1, 2, 3, 4);
    hxRect b(a);
    b.right = 30;
    EXPECT_EQ(a.right, 3);
}

TEST(HxValuesTest, UnsetValuesAreZero) {
    hxPoint p;
    hxV3d v;
    hxCColour c;
    hxRect r;
    EXPECT_EQ(p.x + p.y, 0);
    EXPECT_EQ(v.x + v.y + v.z, 0.0f);
    EXPECT_EQ(c.r + c.g + c.b + c.a, 0.0f);
    EXPECT_EQ(r.left + r.top + r.right + r.bottom, 0);
}

TEST(HxValuesTest, ValuesPassAsTheEngineType) {
    hxPoint p(5, 6);
    const ZB50::TPoint& engine = p;
    EXPECT_EQ(engine.x, 5);
    hxPoint back(engine);
    EXPECT_EQ(back.y, 6);
}

TEST(HxStrTest, ConversionsShareOneBody) {
    ZB50::TString engine("shared text");
    hxStr framework(engine);
    EXPECT_EQ(framework.Body(), engine.Body());
    ZB50::TString again = framework;
    EXPECT_EQ(again.Body(), engine.Body());
    hxStr copy = framework;
    EXPECT_EQ(copy.Body(), engine.Body());
    EXPECT_STREQ(copy.c_str(), "shared text");
}

TEST(HxStrTest, StringOfChars) {
    EXPECT_STREQ(StringOfChars(3, '*').c_str(), "***");
    EXPECT_STREQ(StringOfChars(0, '*').c_str(), "");
    EXPECT_STREQ(StringOfChars(-2, '*').c_str(), "");
    EXPECT_EQ(StringOfChars(5, ' ').ByteLength(), 5);
}

} // namespace
