/*
 * Runs Lua load lists through the asset loader and checks which names it requests, in what order
 * and with which options, and which files go into an atlas instead. The fixture replaces the real
 * asset kinds and the atlas builder with recorders over a small file tree. LoadList runs a script
 * and gathers the files, then Start packs the atlases and requests the rest, so nothing is
 * recorded before Start.
 */
#include "engine/platform/assetloader.h"
#include "engine/platform/assetmanager.h"
#include "tests/engine/ui/scripttestkit.h"
#include "tests/support/logcapture.h"

#include <map>
#include <string>
#include <vector>

namespace {

using namespace ZB50;

// Adds nothing to the base; a creator only needs some non-null asset to return for a request to
// count as loaded.
class ListedAsset : public TAsset {};

// Asset kinds that record what a list asks for; names listed in `missing`
// make no asset. Atlas groups are recorded by name.
class AssetLoaderTest : public scripttest::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        for (const char* extension : {"png", "xml", "ogg"})
            assets->SetCreator(extension, [this](const TString& name, bool) -> TAssetPtr {
                // Recorded before the check for missing names, so a request that fails still shows
                // up in the list.
                requested.push_back(name.c_str());
                // The whole name is compared, options included: an entry "gfx/other.png" would not
                // stop "gfx/other.png?x".
                for (const std::string& m : missing)
                    if (m == name.c_str()) return nullptr;
                auto asset = std::make_shared<ListedAsset>();
                assets->Add(name, asset, true);
                return asset;
            });
        SetAtlasBuilder([this](const TString& name, const std::vector<TString>& sources) {
            // The lookup makes an entry even for an empty source list, so a group name that is
            // absent from the map proves the builder was not called for it.
            std::vector<std::string>& files = atlases[name.c_str()];
            for (const TString& s : sources)
                files.push_back(s.c_str());
            // A handle that stands for an atlas the test never looks into.
            auto owner = std::make_shared<int>(0);
            // The aliasing constructor shares ownership of the int, so the last release frees the
            // int and runs no atlas destructor. The pointer is not null, but it must not be
            // dereferenced.
            return std::shared_ptr<TTextureAtlas>(owner, reinterpret_cast<TTextureAtlas*>(owner.get()));
        });
        // The tree has a file for each rule: one to exclude, one in a subfolder, a description
        // with two numbered frames beside it, a picture outside the menu folder and a sound.
        for (const char* file :
             {"gfx/menu/back.png", "gfx/menu/skip.png", "gfx/menu/sub/deep.png", "gfx/menu/anim/walk.xml",
              "gfx/menu/anim/walk_01.png", "gfx/menu/anim/walk_02.png", "gfx/other.png", "sfx/click.ogg"})
            Write(std::string("assets/") + file, "x");
        InitFileSystem();
    }
    void TearDown() override {
        // The builder captures this fixture, so it has to be taken out before the fixture goes; a
        // later call would reach a destroyed object.
        SetAtlasBuilder(nullptr);
        ScriptTest::TearDown();
    }

    // Runs a list whose table is named "list" and requests what it holds.
    std::vector<std::string> LoadTable(const std::string& table) {
        // The table is given as Lua source. Its entries can be names, folders or masks, a leading
        // minus for an exclusion, a nested atlas group, or a function that is called.
        AddScript("lists/test.lua", "list = " + table);
        EXPECT_TRUE(loader.LoadList("lists/test.lua", "list"));
        loader.Start();
        // This is everything requested so far in the test, not just what this list added.
        return requested;
    }

    std::vector<std::string> requested;
    std::vector<std::string> missing;
    std::map<std::string, std::vector<std::string>> atlases;
    TAssetLoader loader;
};

TEST_F(AssetLoaderTest, FolderMasksWithAnExclusion) {
    // The mask reaches into subfolders, and the names come out sorted. Of the six files under the
    // menu folder, skip.png is excluded and the two walk frames are covered by walk.xml, which
    // leaves three.
    EXPECT_EQ(
        LoadTable("{ 'gfx/menu/*', '-gfx/menu/skip.png' }"),
        (std::vector<std::string>{"gfx/menu/anim/walk.xml", "gfx/menu/back.png", "gfx/menu/sub/deep.png"}));
    EXPECT_EQ(loader.GetAssetCount(), 3u);
    // Start empties the list of gathered files, so a second Start has nothing left to request.
    EXPECT_TRUE(loader.GetFiles().empty());
}

TEST_F(AssetLoaderTest, FlagsOfTheLongestPrefixComeFirst) {
    // deep.png lies under both prefixes, so it gets "mipmap" from the longer one and then
    // "group=1" after a comma. other.png lies under neither and gets no question mark at all.
    EXPECT_EQ(LoadTable(R"({ function()
        SetFlags('gfx/menu/', 'group=1')
        SetFlags('gfx/menu/sub/', 'mipmap')
        Add('gfx/menu/back.png')
        AddTree('gfx/menu/sub/')
        Add('gfx/other*')
      end })"),
              (std::vector<std::string>{"gfx/menu/back.png?group=1", "gfx/menu/sub/deep.png?mipmap,group=1",
                                        "gfx/other.png"}));
}

// Long options under many prefixes are not pasted into every name past the
// limit: the name keeps the options that fit, and the log says so.
TEST_F(AssetLoaderTest, OptionsOfANameStopAtTheLimit) {
    test::LogCapture log;
    const std::vector<std::string> got = LoadTable(R"({ function()
        local long = string.rep('o', 600)
        for _, prefix in ipairs({ 'g', 'gf', 'gfx', 'gfx/', 'gfx/o', 'gfx/ot' }) do SetFlags(prefix, long) end
        SetFlags('sfx/', 'short')
        Add('gfx/other*')
        Add('sfx/click.ogg')
      end })");
    ASSERT_EQ(got.size(), 2u);
    // All six prefixes match and each brings 600 bytes. The first set fits, a second would make
    // over 1200 against a limit of 1024, so one set stays. The log has one line for the file, not
    // one for each set dropped.
    EXPECT_EQ(got[0], "gfx/other.png?" + std::string(600, 'o'));
    EXPECT_EQ(got[1], "sfx/click.ogg?short");
    EXPECT_EQ(log.Count("TAssetLoader options of gfx/other.png left off past 1024 bytes"), 1) << log.Text();
}

// Options longer than any name may carry are left off whole, however long
// they are and however often a list sets them.
TEST_F(AssetLoaderTest, OptionsPastTheLimitAreLeftOffWhole) {
    test::LogCapture log;
    const std::vector<std::string> got = LoadTable(R"({ function()
        SetFlags('gfx/', 'short')
        local long = string.rep('o', 1048576)
        for i = 1, 100 do SetFlags('gfx/other', long) end
        Add('gfx/other*')
        Add('gfx/menu/back.png')
      end })");
    // The oversized options belong to the longest matching prefix. Once they do not fit, other.png
    // does not fall back to the "short" of the shorter prefix either, while back.png, which only
    // matches that one, gets it.
    EXPECT_EQ(got, (std::vector<std::string>{"gfx/menu/back.png?short", "gfx/other.png"}));
    EXPECT_EQ(log.Count("TAssetLoader options of gfx/other.png left off past 1024 bytes"), 1) << log.Text();
}

TEST_F(AssetLoaderTest, ExclusionsRemoveEntriesThatCarryOptions) {
    // deep.png is listed with the option x, yet the exclusion names it without one and still
    // removes it.
    EXPECT_EQ(LoadTable(R"({ function() SetFlags('gfx/', 'x') end, 'gfx/menu/sub/*', '-gfx/menu/sub/deep.png',
                             'gfx/other.png' })"),
              std::vector<std::string>{"gfx/other.png?x"});
}

TEST_F(AssetLoaderTest, AnAnimationDescriptionCoversItsFrames) {
    // The description holds nothing but an "x" here, so the frames are matched by their names and
    // not by its content.
    EXPECT_EQ(LoadTable("{ 'gfx/menu/anim/*' }"), std::vector<std::string>{"gfx/menu/anim/walk.xml"});
}

TEST_F(AssetLoaderTest, AtlasGroupsArePackedNotRequested) {
    EXPECT_EQ(LoadTable(R"({ AsAtlas { name = 'menu', 'gfx/menu/*', '-gfx/menu/anim/*',
                                      AsAtlas { name = 'inner', 'gfx/other.png' } },
                             'sfx/click.ogg' })"),
              std::vector<std::string>{"sfx/click.ogg"});
    // The inner group opens no atlas of its own: its picture joins the outer one, and the name
    // "inner" is not used.
    ASSERT_EQ(atlases.size(), 1u);
    EXPECT_EQ(atlases["menu"], (std::vector<std::string>{"gfx/menu/back.png", "gfx/menu/skip.png",
                                                         "gfx/menu/sub/deep.png", "gfx/other.png"}));
    EXPECT_EQ(loader.GetAtlasCount(), 1u);
    EXPECT_EQ(loader.GetAtlasDepth(), 0);
}

TEST_F(AssetLoaderTest, AnEmptyAtlasGroupKeepsItsNameToItself) {
    LoadTable("{ AsAtlas { name = 'empty', 'nothing/here/' }, AsAtlas { name = 'real', 'gfx/other.png' } }");
    // No file matches the first group, so the builder is not called for it, and its name must not
    // pass to the next group. Using count keeps this check from creating the entry itself.
    EXPECT_EQ(atlases.count("empty"), 0u);
    EXPECT_EQ(atlases["real"], std::vector<std::string>{"gfx/other.png"});
}

TEST_F(AssetLoaderTest, AnOpenAtlasIsClosedByStart) {
    AddScript("lists/open.lua", "_StartAtlas('open') Add('gfx/other.png')");
    EXPECT_TRUE(loader.LoadList("lists/open.lua", ""));
    // The empty table name means the script is only run. The group it opened stays open after
    // LoadList, and Start has to close it or its picture would not be packed.
    EXPECT_EQ(loader.GetAtlasDepth(), 1);
    loader.Start();
    EXPECT_EQ(loader.GetAtlasDepth(), 0);
    EXPECT_EQ(atlases["open"], std::vector<std::string>{"gfx/other.png"});
}

TEST_F(AssetLoaderTest, FailuresAreReportedAndTheRestLoads) {
    missing = {"gfx/other.png"};
    EXPECT_EQ(LoadTable("{ 'gfx/other.png', 'sfx/' }"),
              (std::vector<std::string>{"gfx/other.png", "sfx/click.ogg"}));
    // Both names were requested, but only the one that gave an asset is counted.
    EXPECT_EQ(loader.GetAssetCount(), 1u);
    EXPECT_EQ(LogLines(), std::vector<std::string>{"TAssetLoader Failed to load gfx/other.png"});

    AddScript("lists/plain.lua", "Add('sfx/click.ogg')");
    EXPECT_FALSE(loader.LoadList("lists/plain.lua", "noSuchTable"));
    EXPECT_FALSE(loader.LoadList("lists/missing.lua", ""));
    // Both failed lists show in the return value alone; the log still holds just the line from the
    // first list.
    EXPECT_EQ(LogLines().size(), 1u);
}

TEST_F(AssetLoaderTest, ASecondLoadAddsNothingTwice) {
    LoadTable("{ 'sfx/' }");
    EXPECT_EQ(requested.size(), 1u);
    loader.Start();
    EXPECT_EQ(requested.size(), 1u);
    AddScript("lists/again.lua", "Add('sfx/') Add('sfx/click.ogg')");
    EXPECT_TRUE(loader.LoadList("lists/again.lua", ""));
    // The folder and the full name lead to the same file, which is listed once.
    EXPECT_EQ(loader.GetFiles().size(), 1u);
    loader.Start();
    // The file was listed again, but its creator is not called a second time, nor is the asset
    // counted twice.
    EXPECT_EQ(requested.size(), 1u);
    EXPECT_EQ(loader.GetAssetCount(), 1u);
}

} // namespace
