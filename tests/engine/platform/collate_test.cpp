#include "engine/platform/collate.h"

#include "engine/platform/tstring.h"

#include <gtest/gtest.h>

#include <map>

using namespace ZB50;

namespace {
const std::string kDir = ZB_COLLATE_DIR;

// Installs a handler for one test and restores the process-wide one after.
struct ScopedHandler {
    explicit ScopedHandler(TDllCollateHandler* h) : previous(TDllCollateHandler::Install(h)) {}
    ~ScopedHandler() { delete TDllCollateHandler::Install(previous); }
    TDllCollateHandler* previous;
};
} // namespace

TEST(Collation, NoLibraryBesideTheTestProgram) {
    EXPECT_EQ(TDllCollateHandler::Load(), nullptr);
    EXPECT_EQ(TDllCollateHandler::Get(), nullptr);
}

TEST(Collation, LookupPlaces) {
    // Only under "assets/": found there.
    TDllCollateHandler* found = TDllCollateHandler::LoadFrom(kDir + "/with/");
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->Compare("ABC", "abc"), 0);
    delete found;
    // A library without the export is not used.
    EXPECT_EQ(TDllCollateHandler::LoadFrom(kDir + "/without/"), nullptr);
    // Relative folders are never opened.
    EXPECT_EQ(TDllCollateHandler::LoadFrom("with/"), nullptr);
}

TEST(Collation, LibraryDecidesEveryComparison) {
    ScopedHandler scope(TDllCollateHandler::LoadFrom(kDir + "/with/"));
    ASSERT_NE(TDllCollateHandler::Get(), nullptr);

    // Equal byte lengths that the library calls equal: == holds, one map key.
    EXPECT_TRUE(TString("Straße") == TString("STRAßE"));
    std::map<TString, int> m;
    m["Apple"] = 1;
    m["APPLE"] = 2;
    EXPECT_EQ(m.size(), 1u);

    // Different byte lengths: == is false, and != is its negation.
    TString a("ab"), b("a-b");
    EXPECT_EQ(a.Compare(b), 0);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a != b);

    // The ignore-case option is not passed on: the library decides.
    EXPECT_EQ(TString("B").Compare("a"), 1);
}
