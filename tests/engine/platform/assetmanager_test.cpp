/*
 * Tests how the asset manager turns a request into a file, a kind and a cached object, and how
 * long that object lives. The fixture's creators log their calls, so the number of calls tells a
 * cache hit from a new asset. The cache itself keeps nothing alive: an asset lasts as long as
 * someone holds it or the release list does. The later tests cover the lost and restored hooks and
 * the shutdown, where the loader's thread comes into play.
 */
#include "engine/platform/assetmanager.h"
#include "engine/platform/filesystem.h"
#include "tests/engine/platform/assettestutil.h"

#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace ZB50;
using namespace assettest;

namespace {

// One run of a creator: the extension it was registered for and the full name it was given.
// Together they show which kind a request was sent to.
struct CreatorCall {
    std::string extension;
    std::string name;
};

// Registers a fake kind for every extension that has one; each makes a
// FakeAsset, registers it and queues it as the real kinds do.
class AssetManagerTest : public AssetTest {
protected:
    void SetUp() override {
        AssetTest::SetUp();
        for (const char* extension :
             {"jpg", "png", "jp2", "pvr", "xml", "anm", "ogg", "spx", "lua", "y3d", "dae"})
            manager->SetCreator(extension, [this, extension](const TString& name, bool) -> TAssetPtr {
                // The captured extension points at a string literal, so it is still valid when the
                // creator runs long after the loop.
                calls.push_back({extension, name.c_str()});
                auto asset = Make(name.c_str());
                // The last argument also registers the shorter names, without options and without
                // extension. With false, only the full name is found.
                manager->Add(name, asset, true);
                asset->RequestLoad(false);
                return asset;
            });
    }

    // Files are written before the file system starts. An empty list still starts it, which the
    // missing-file test uses.
    void Files(std::initializer_list<const char*> names) {
        for (const char* name : names)
            Write(std::string("assets/") + name, "data");
        InitFileSystem();
    }

    std::vector<CreatorCall> calls;
};

} // namespace

TEST_F(AssetManagerTest, NamesFindTheirFileByStandardExtensionAndKind) {
    Files({"pic.png", "both.png", "both.xml", "early.jp2", "early.png", "clip.mesh", "Shout.OGG", "bare",
           "opts.jpg", "song.ogg"});
    // A request without extension is completed from the files present. Where two fit, one kind
    // wins: "both" gives the xml over the png, "early" the jp2 over the png. Options move behind
    // the extension that was found, so "opts?mip,linear" is made as "opts.jpg?mip,linear".
    struct Case {
        const char* request;
        const char* extension; // null: no asset
        const char* madeName;
    } const cases[] = {
        {"pic", "png", "pic.png"},
        {"both", "xml", "both.xml"},
        {"early", "jp2", "early.jp2"},
        {"opts?mip,linear", "jpg", "opts.jpg?mip,linear"},
        {"song.ogg?group=2,inmemory", "ogg", "song.ogg?group=2,inmemory"},
        // Found, but of no kind.
        {"clip", nullptr, nullptr},
        {"bare", nullptr, nullptr},
        // Found through the case-blind names; the extension must be exact.
        {"Shout.OGG", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        // The calls pile up over the whole test, so each case has to start from an empty list.
        calls.clear();
        // The second argument asks for the asset to be loaded before the call returns, the third
        // keeps a missing file out of the log.
        TAssetPtr asset = manager->LoadAsset(c.request, false, false);
        if (c.extension == nullptr) {
            EXPECT_FALSE(asset) << c.request;
            EXPECT_TRUE(calls.empty()) << c.request;
            continue;
        }
        ASSERT_EQ(calls.size(), 1u) << c.request;
        EXPECT_EQ(calls[0].extension, c.extension) << c.request;
        EXPECT_EQ(calls[0].name, c.madeName) << c.request;
        // The asset has to be found under the request as it was typed, although the creator
        // registered it under the completed name.
        EXPECT_EQ(asset, manager->Find(c.request)) << c.request;
    }
    // A found file of no kind is silent.
    EXPECT_EQ(LogText(), "");
}

TEST_F(AssetManagerTest, MissingFileIsLoggedUnlessQuiet) {
    Files({});
    // The quiet request goes first, while the log is still empty; the other way round, its silence
    // could not be seen.
    EXPECT_FALSE(manager->LoadAsset("nothing?mip", false, true));
    EXPECT_EQ(LogText(), "");
    EXPECT_FALSE(manager->LoadAsset("nothing?mip", false, false));
    EXPECT_NE(
        LogText().find("TAssetManager::LoadAsset: Failed to find assetName nothing?mip with any standard "
                       "extension (jpg/jp2/png/anm/xml/ogg/mod/y3d/dae)"),
        std::string::npos);
}

TEST_F(AssetManagerTest, SameObjectWhileHeldAndANewOneAfterRelease) {
    Files({"pic.png"});
    TAssetPtr first = manager->LoadAsset("pic", false, false);
    ASSERT_TRUE(first);
    EXPECT_EQ(manager->LoadAsset("pic", false, false), first);
    EXPECT_EQ(calls.size(), 1u);

    // A weak pointer watches the object without holding it, so it shows when the last owner has
    // let go.
    std::weak_ptr<TAsset> watch = first;
    first.reset();
    // The loader's release list holds it until the next event.
    ASSERT_TRUE(Settle());
    manager->ClearLoaded();
    // Nothing but the cache knows the asset now. That it is gone proves the cache holds no owning
    // reference, and the next request has to call the creator again.
    ASSERT_TRUE(watch.expired());
    EXPECT_FALSE(manager->Find("pic"));
    TAssetPtr again = manager->LoadAsset("pic", false, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(calls.size(), 2u);
}

TEST_F(AssetManagerTest, AliasesWithoutOptionsAndWithoutExtension) {
    Files({"pic.png"});
    TAssetPtr asset = manager->LoadAsset("pic.png?linear", false, false);
    ASSERT_TRUE(asset);
    for (const char* name : {"pic.png?linear", "pic.png", "pic"})
        EXPECT_EQ(manager->Find(name), asset) << name;

    // Options are cut at the first question mark, then one extension is dropped: "a/b.c.png?x?y"
    // also answers to "a/b.c.png" and "a/b.c", but not to "a/b". A name that ends in a bracket
    // keeps its extension, so "sheet.png[3]" is not found as "sheet".
    struct Case {
        const char* added;
        std::vector<const char*> found;
        std::vector<const char*> absent;
    } const cases[] = {
        {"a/b.c.png?x?y", {"a/b.c.png?x?y", "a/b.c.png", "a/b.c"}, {"a/b", "a/b.c.png?x"}},
        {"sheet.png[3]?mip", {"sheet.png[3]?mip", "sheet.png[3]"}, {"sheet", "sheet.png"}},
        {"frames.anm]", {"frames.anm]"}, {"frames"}},
        {"noext?a", {"noext?a", "noext"}, {}},
    };
    for (const Case& c : cases) {
        auto added = Make(c.added);
        manager->Add(c.added, added, true);
        for (const char* name : c.found)
            EXPECT_EQ(manager->Find(name), added) << c.added << " as " << name;
        for (const char* name : c.absent)
            EXPECT_FALSE(manager->Find(name)) << c.added << " as " << name;
    }
    auto plain = Make("plain");
    manager->Add("plain.png?x", plain, false);
    EXPECT_FALSE(manager->Find("plain.png"));
    manager->Remove("plain.png?x");
    EXPECT_FALSE(manager->Find("plain.png?x"));
}

TEST_F(AssetManagerTest, ItemPartGivesTheContainersItemEveryTime) {
    Files({"ship.y3d"});
    std::vector<std::string> lookups;
    auto item = Make("hull");
    manager->SetItemFinder([&](const TAssetPtr& container, const TString& itemPart) -> TAssetPtr {
        // Container name and item part are joined with a space, so one string shows both
        // arguments.
        lookups.push_back(static_cast<FakeAsset*>(container.get())->name + " " + itemPart.c_str());
        return item;
    });
    EXPECT_EQ(manager->LoadAsset("ship<hull?opt", false, false), item);
    EXPECT_EQ(manager->LoadAsset("ship<hull?opt", false, false), item);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].name, "ship.y3d?opt");
    // The request is split at the bracket: the container is loaded with the options behind it, and
    // the finder gets "<hull" without them. The container is made once, but the finder runs for
    // both requests, so the item is looked up afresh each time.
    EXPECT_EQ(lookups, (std::vector<std::string>{"ship.y3d?opt <hull", "ship.y3d?opt <hull"}));
}

TEST_F(AssetManagerTest, LoadNowLoadsNewAndCachedUnloadedAssets) {
    Files({"pic.png"});
    TAssetPtr asset = manager->LoadAsset("pic", true, false);
    ASSERT_TRUE(asset);
    EXPECT_EQ(asset->GetLoadState(), kAssetLoaded);

    // A cached asset that is not loaded (put back by the loader, say).
    asset->SetLoadState(kAssetNotLoaded);
    EXPECT_EQ(manager->LoadAsset("pic", true, false), asset);
    EXPECT_EQ(asset->GetLoadState(), kAssetLoaded);
    // The creator's queued request and the immediate load process the asset once between them; the
    // second run comes from the reset above.
    EXPECT_EQ(static_cast<FakeAsset*>(asset.get())->processCount, 2);
}

TEST_F(AssetManagerTest, DeviceHooksRunOncePerObjectAndDeadEntriesGo) {
    auto shared = Make("shared");
    manager->Add("tex.png?mip", shared, true); // three names
    auto other = Make("other");
    manager->Add("other", other, false);
    {
        // This asset dies at the end of the block and leaves an entry that points to nothing.
        auto dead = Make("dead");
        manager->Add("dead", dead, false);
    }
    // Apart from dropping dead entries, this call runs the lost hook of the live assets. The one
    // with three names must count one loss, not three.
    manager->PurgeExpired();
    EXPECT_EQ(shared->lost, 1);
    EXPECT_EQ(other->lost, 1);

    // Restore hooks run outside the cache lock: one may look assets up from
    // another thread.
    bool lookedUp = false;
    // If the hooks ran under the lock, the lookup in the other thread would wait for it while the
    // join waits for the thread, and the test would hang here.
    shared->onRestore = [&] { std::thread([&] { lookedUp = manager->Find("other") == other; }).join(); };
    manager->RestoreAll();
    EXPECT_EQ(shared->restored, 1);
    EXPECT_EQ(other->restored, 1);
    EXPECT_TRUE(lookedUp);

    // The manager's end reports the live ones lost.
    manager.reset();
    // One loss came from the purge above, the second from the manager's end.
    EXPECT_EQ(shared->lost, 2);
    EXPECT_EQ(other->lost, 2);
}

// The manager's end stops its loader before it reports the live assets lost:
// one the loader is still making (a texture in its upload) keeps its device
// object until it is done.
TEST_F(AssetManagerTest, TheEndLetsTheLoaderFinishBeforeReportingAssetsLost) {
    auto busy = Make("busy");
    manager->Add("busy", busy, true);
    Signal entered;
    // Atomic because the hooks and the test body run on different threads.
    std::atomic<bool> processing{false}, lostSeen{false}, lostWhileProcessing{false};
    // The hook keeps the asset in the middle of its work until the loader pointer is gone. The
    // second way out of the loop is for the wrong order: the test then fails instead of hanging.
    busy->onProcess = [&] {
        processing = true;
        entered.Set();
        // Works until its loader is on the way out, or the loss came first.
        while (GetLoader() != nullptr && !lostSeen)
            std::this_thread::yield();
        processing = false;
        return true;
    };
    busy->onLost = [&] {
        if (processing) lostWhileProcessing = true;
        lostSeen = true;
    };
    busy->RequestLoad(false);
    // The manager may end only after processing has begun; otherwise the asset might not have been
    // started at all and the order would go untested.
    ASSERT_TRUE(entered.Wait());

    manager.reset();
    EXPECT_FALSE(lostWhileProcessing);
    EXPECT_EQ(busy->lost, 1);
}

TEST_F(AssetManagerTest, ReleaseKeepsTheLastReferenceForTheNextEvent) {
    std::weak_ptr<TAsset> watch;
    {
        auto asset = Make("asset");
        watch = asset;
        manager->Release(asset);
    }
    // The local pointer is gone, so only the release list still holds the asset. Clearing the list
    // destroys it.
    EXPECT_FALSE(watch.expired());
    manager->ClearLoaded();
    EXPECT_TRUE(watch.expired());
    // Releasing an empty pointer has to be accepted.
    manager->Release(TAssetPtr());
}
