/*
 * Checks the text rules for asset names that carry options after a question mark, and the search
 * that turns a name without an extension into a real file. The option tests are plain tables: each
 * name goes through the parsing, stripping, adding or removing helpers and is compared as text.
 * The file test first writes its files, then starts the file layer, and only then asks for names.
 */
#include "engine/platform/assetnames.h"
#include "engine/platform/filesystem.h"
#include "tests/support/vfstestutil.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace ZB50;

namespace {

// The result keeps the iteration order of TAssetOptions, so the tables list their expected options
// sorted, not in the order they are written in the name.
std::vector<std::string> AssetOptionsOf(const char* name) {
    TAssetOptions options;
    ParseAssetOptions(name, options);
    std::vector<std::string> out;
    for (const TString& option : options)
        out.push_back(option.c_str());
    return out;
}

using Strings = std::vector<std::string>;

} // namespace

// A later question mark separates options just as a comma does. Empty options count once there is
// a separator: "?a," yields "" and "a", while a lone "?" yields none.
TEST(AssetNames, OptionsAreReadFromTheFirstQuestionMark) {
    struct Case {
        const char* name;
        const char* stripped;
        Strings options;
    } const cases[] = {
        {"pic.png", "pic.png", {}},
        {"pic.png?", "pic.png", {}},
        {"pic.png?mip", "pic.png", {"mip"}},
        {"pic.png?mip,linear", "pic.png", {"linear", "mip"}},
        {"pic.png?mip?linear", "pic.png", {"linear", "mip"}},
        {"pic.png?b,,a", "pic.png", {"", "a", "b"}},
        {"pic.png?a,", "pic.png", {"", "a"}},
        {"song.ogg?group=2,inmemory", "song.ogg", {"group=2", "inmemory"}},
        {"ship<hull?x", "ship<hull", {"x"}},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(StripAssetOptions(c.name).c_str(), c.stripped) << c.name;
        EXPECT_EQ(AssetOptionsOf(c.name), c.options) << c.name;
    }
}

// Both calls rewrite the whole list, so the result is sorted even when the option was already
// there. With "?b?a" and "c,a", adding merges to a,b,c and removing leaves b, as the absent c is
// ignored. Taking out the last option also drops the question mark.
TEST(AssetNames, AddingAndRemovingOptionsKeepsThemSortedAndUnique) {
    struct Case {
        const char* name;
        const char* option;
        const char* added;
        const char* removed;
    } const cases[] = {
        {"pic.png?c,a", "b", "pic.png?a,b,c", "pic.png?a,c"},
        {"pic.png?c,a", "a", "pic.png?a,c", "pic.png?c"},
        {"pic.png", "mip,linear", "pic.png?linear,mip", "pic.png"},
        {"pic.png?mip", "mip", "pic.png?mip", "pic.png"},
        {"pic.png?b?a", "c,a", "pic.png?a,b,c", "pic.png?b"},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(AddAssetOption(c.name, c.option).c_str(), c.added) << c.name << " + " << c.option;
        EXPECT_STREQ(RemoveAssetOption(c.name, c.option).c_str(), c.removed) << c.name << " - " << c.option;
    }
    EXPECT_STREQ(JoinAssetOptions({}).c_str(), "");
    EXPECT_STREQ(JoinAssetOptions({"b", "a"}).c_str(), "?a,b");
}

class FindAssetFileTest : public vfstest::FileLayerTest {};

// A file with exactly the given name wins over one with an extension, so "exact" is not
// "exact.png". Otherwise the order of extensions decides: .xml comes before .png and .dae before
// .pvr. Results are relative to "assets/" and in lower case, as "sub/deep.ogg" shows for Deep.OGG.
TEST_F(FindAssetFileTest, TheNameItselfThenTheStandardExtensionsInOrder) {
    for (const char* name : {"assets/pic.png", "assets/both.png", "assets/both.xml", "assets/exact",
                             "assets/exact.png", "assets/sub/Deep.OGG", "assets/late.pvr", "assets/late.dae"})
        Write(name, "data");
    InitFileSystem();
    struct Case {
        const char* name;
        const char* found;
    } const cases[] = {
        {"pic", "pic.png"},           {"pic.png", "pic.png"}, {"both", "both.xml"}, {"exact", "exact"},
        {"sub/deep", "sub/deep.ogg"}, {"late", "late.dae"},   {"none", ""},         {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(FindAssetFile(c.name).c_str(), c.found) << c.name;
}
