/*
 * Checks the matrix wrapper both with a matrix of its own and over one owned by the caller. The
 * table applies each operation to a fresh wrapper and compares all sixteen elements; translation
 * sits in the last row.
 */
#include "helix/hxcmat4qf.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace {

using namespace ZB50;

// The array reference keeps the 4 x 4 size in the type, and the tolerance absorbs float rounding
// in the sines and cosines.
void ExpectMatrix(const TMat4& m, const float (&expected)[4][4]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(m.m[r][c], expected[r][c], 1e-5) << "row " << r << " column " << c;
}

TEST(Mat4WrapperTest, OperationsOnTheOwnMatrix) {
    const float c = std::cos(0.5f), s = std::sin(0.5f);
    struct Case {
        const char* what;
        std::function<void(hxIMat4&)> act;
        float expected[4][4];
    };
    const Case cases[] = {
        {"translation adds to the row",
         [](hxIMat4& m) {
             m.translationSet(hxV3d(1, 2, 3));
             // Repeated to tell adding from overwriting: 1,2,3 twice gives 2,4,6.
             m.translationSet(hxV3d(1, 2, 3));
         },
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {2, 4, 6, 1}}},
        {"a y rotation drops the translation",
         [](hxIMat4& m) {
             m.translationSet(hxV3d(1, 2, 3));
             // The rotation replaces the whole matrix, so the last row returns to 0,0,0,1.
             m.yRotationSet(0.5f);
         },
         {{c, 0, -s, 0}, {0, 1, 0, 0}, {s, 0, c, 0}, {0, 0, 0, 1}}},
        {"look at from behind the origin",
         [](hxIMat4& m) { m.lookAtSet(hxV3d(0, 0, -5), hxV3d(0, 0, 0), hxV3d(0, 1, 0)); },
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 5, 1}}},
        {"identity after anything",
         [](hxIMat4& m) {
             m.lookAtSet(hxV3d(1, 0, 0), hxV3d(0, 1, 0), hxV3d(0, 1, 0));
             m.identitySet();
         },
         {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        hxCMat4QF m;
        k.act(m);
        ExpectMatrix(m.ownMatrixGet(), k.expected);
    }
}

TEST(Mat4WrapperTest, AnOutsideMatrixChangesInPlaceAndTheOwnCopyStays) {
    TMat4 outside;
    outside.Translate(TVec3(7, 8, 9));
    hxCMat4QF m(&outside);
    // Written through the pointer, so the outside matrix must outlive the wrapper: 7 + 1 = 8
    // there.
    m.translationSet(hxV3d(1, 1, 1));
    EXPECT_FLOAT_EQ(outside.m[3][0], 8.0f);
    EXPECT_FLOAT_EQ(m.ownMatrixGet().m[3][0], 7.0f); // the copy made at creation
}

} // namespace
