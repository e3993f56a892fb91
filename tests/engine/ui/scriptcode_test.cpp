/*
 * Compiles Lua files through TScriptCode::Load and checks the chunk, the error text and the cache
 * entry that result. Chunks are found again through the asset manager the fixture creates, under
 * the name without its options, for as long as somebody holds them. The same manager can load
 * scripts itself once RegisterScriptCodeAssets has been called on it. The last test runs the
 * bytecode in a plain Lua state, outside TScript.
 */
#include "engine/ui/scriptcode.h"
#include "tests/engine/ui/scripttestkit.h"

namespace {

using namespace ZB50;

class ScriptCodeTest : public scripttest::ScriptTest {};

TEST_F(ScriptCodeTest, OptionsAreCutAndTheChunkIsCachedUnderTheShortName) {
    AddScript("scripts/a.lua", "return 1");
    TString error;
    std::shared_ptr<TScriptCode> code = TScriptCode::Load("scripts/a.lua?group=2,inmemory", "", &error);
    ASSERT_NE(code, nullptr) << error.c_str();
    EXPECT_TRUE(code->IsLoaded());
    EXPECT_TRUE(code->IsKindOf(TAsset::TypeId()));
    EXPECT_GT(code->GetSize(), 0);
    // Everything from the "?" on is cut before the lookup, so all spellings of the options share
    // the chunk stored as "scripts/a.lua".
    EXPECT_EQ(AssetCast(assets->Find("scripts/a.lua"), TScriptCode::TypeId()), code);
    EXPECT_EQ(assets->Find("scripts/a.lua?group=2,inmemory"), nullptr);
    EXPECT_EQ(TScriptCode::Load("scripts/a.lua", ""), code);
    EXPECT_EQ(TScriptCode::Load("scripts/a.lua?x", ""), code);
    // Compiled once: a changed file is not read again while the chunk lives.
    AddScript("scripts/a.lua", "return (");
    EXPECT_EQ(TScriptCode::Load("scripts/a.lua", ""), code);
    // The cache holds it weakly: once nobody does, the file is compiled anew.
    code.reset();
    // The broken text written above is what makes this visible: a null result proves that the file
    // was read again.
    EXPECT_EQ(TScriptCode::Load("scripts/a.lua", "", &error), nullptr);
    EXPECT_NE(std::string(error.c_str()).find("scripts/a.lua:1:"), std::string::npos);
}

TEST_F(ScriptCodeTest, FailuresGiveTheMessageAndNoChunk) {
    AddScript("scripts/broken.lua", "local = 1");
    struct {
        const char* name;
        const char* message;
    } const cases[] = {
        {"scripts/broken.lua", "scripts/broken.lua:1:"},
        {"scripts/missing.lua", "cannot open scripts/missing.lua"},
        {"../outside.lua", "not a script of the asset tree"},
    };
    // The error string is new for each case, so a message left from the case before cannot satisfy
    // the check.
    for (const auto& c : cases) {
        TString error;
        EXPECT_EQ(TScriptCode::Load(c.name, "", &error), nullptr) << c.name;
        EXPECT_NE(std::string(error.c_str()).find(c.message), std::string::npos) << error.c_str();
    }
    EXPECT_EQ(TScriptCode::Load("", ""), nullptr);
}

// Asset lists and LoadAsset name scripts as they name pictures and sounds.
TEST_F(ScriptCodeTest, TheAssetManagerMakesChunksOfLuaFiles) {
    RegisterScriptCodeAssets(*assets);
    AddScript("scripts/menu.lua", "return 2");
    AddScript("scripts/bad.lua", "return (");
    // The name has options and no extension; it still has to lead to scripts/menu.lua.
    TAssetPtr asset = assets->LoadAsset("scripts/menu?x", true, false);
    ASSERT_TRUE(asset);
    auto code = std::static_pointer_cast<TScriptCode>(AssetCast(asset, TScriptCode::TypeId()));
    ASSERT_TRUE(code);
    EXPECT_EQ(code->GetLoadState(), kAssetLoaded);
    for (const char* name : {"scripts/menu?x", "scripts/menu.lua", "scripts/menu"})
        EXPECT_EQ(assets->Find(name), asset) << name;
    // Load and LoadAsset share one cache, so the script is not compiled twice.
    EXPECT_EQ(TScriptCode::Load("scripts/menu.lua", ""), code);

    EXPECT_FALSE(assets->LoadAsset("scripts/bad.lua", true, false));
    // LoadAsset has no error argument, so the compile message goes to the log, once.
    const auto lines = LogLinesStarting("TScriptCode: ");
    ASSERT_EQ(lines.size(), 1u) << LogText();
    EXPECT_NE(lines[0].find("scripts/bad.lua:1:"), std::string::npos) << lines[0];
}

TEST_F(ScriptCodeTest, ChunksAreStrippedOfDebugInformation) {
    AddScript("scripts/lines.lua", "\n\nlocal secretname = 1\nerror('third line')\n");
    std::shared_ptr<TScriptCode> code = TScriptCode::Load("scripts/lines.lua", "");
    ASSERT_NE(code, nullptr);
    // Bytecode can contain zero bytes, so the string is built with an explicit length.
    std::string bytes(code->GetBytecode(), static_cast<size_t>(code->GetSize()));
    EXPECT_EQ(bytes.find("secretname"), std::string::npos);
    lua_State* L = luaL_newstate();
    ASSERT_EQ(luaL_loadbuffer(L, bytes.data(), bytes.size(), "lines"), 0);
    ASSERT_NE(lua_pcall(L, 0, 0, 0), 0);
    EXPECT_EQ(std::string(lua_tostring(L, -1)).find(":4:"), std::string::npos) << lua_tostring(L, -1);
    lua_close(L);
}

} // namespace
