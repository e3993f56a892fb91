#include "helix/tfxsprite.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/luabinding.h"
#include "helix/tfxspriteanimtask.h"

#include <cmath>
#include <lua.hpp>
#include <new>

using namespace ZB50;

namespace {

constexpr const char kCreateFxGlobal[] = "CreateFx";
constexpr const char kParentGlobal[] = "gParent";
constexpr const char kLocusGlobal[] = "dLocus";
constexpr const char kUpGlobal[] = "dUp";
constexpr const char kSpriteRefMetatable[] = "TFxSprite.ref";
// A script that creates itself as it loads would recurse without end.
constexpr int kMaxCreateFxDepth = 16;

int gCreateFxDepth = 0;

using SpriteRef = std::weak_ptr<TFxSprite>;

int SpriteRefGc(lua_State* L) {
    if (auto* ref = static_cast<SpriteRef*>(lua_touserdata(L, 1))) ref->~SpriteRef();
    return 0;
}

// "CreateFx": the closure's one upvalue holds its sprite weakly, so a
// script outliving its sprite (a shared state) finds it gone.
int LuaCreateFx(lua_State* L) {
    auto* ref = static_cast<SpriteRef*>(lua_touserdata(L, lua_upvalueindex(1)));
    std::shared_ptr<TFxSprite> sprite = ref != nullptr ? ref->lock() : nullptr;
    if (sprite && lua_istable(L, 1)) sprite->CreateFx(L, 1);
    return 0;
}

void PushCreateFx(lua_State* L, const std::shared_ptr<TFxSprite>& sprite) {
    void* block = lua_newuserdata(L, sizeof(SpriteRef));
    new (block) SpriteRef(sprite);
    if (luaL_newmetatable(L, kSpriteRefMetatable)) {
        lua_pushcfunction(L, &SpriteRefGc);
        lua_setfield(L, -2, "__gc");
        // Scripts cannot reach or replace it.
        lua_pushboolean(L, 0);
        lua_setfield(L, -2, "__metatable");
    }
    lua_setmetatable(L, -2);
    lua_pushcclosure(L, &LuaCreateFx, 1);
}

// A field of the table at index, without metamethods: a script's table
// cannot raise an error through here.
double NumberField(lua_State* L, int index, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, index);
    const double value = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : 0.0;
    lua_pop(L, 1);
    return value;
}

TString StringField(lua_State* L, int index, const char* key) {
    lua_pushstring(L, key);
    lua_rawget(L, index);
    TString value = lua_isstring(L, -1) ? TString(lua_tostring(L, -1)) : TString();
    lua_pop(L, 1);
    return value;
}

} // namespace

TFxSprite::TFxSprite(int32_t layer) : TSprite(layer) {}

TFxSprite::~TFxSprite() {
    ForgetScriptGlobals();
}

TClassId TFxSprite::GetClassId() {
    return MakeClassId(&TFxSprite::GetClassId);
}

std::shared_ptr<TFxSprite> TFxSprite::SharedFromThis() {
    return std::static_pointer_cast<TFxSprite>(weak_from_this().lock());
}

std::shared_ptr<TFxSprite> TFxSprite::AsFxSprite(const TSpritePtr& sprite) {
    if (!sprite || !sprite->IsKindOf(GetClassId())) return nullptr;
    return std::static_pointer_cast<TFxSprite>(sprite);
}

void TFxSprite::Draw(const TDrawSpec& parentSpec, int32_t depth) {
    if (!IsVisible()) return;
    // A child's draw may drop the last other reference to this sprite.
    TSpritePtr self = weak_from_this().lock();
    const TDrawSpec combined = ComposeDrawSpec(GetSpec(), parentSpec);
    const float(&m)[3][3] = combined.matrix.m;
    mLocus.value = TVec2(m[2][0], m[2][1]);
    mUp.value = TVec2(m[1][0], -m[1][1]);
    mDrawn = true;

    const TQfLinkList<TSpritePtr>& children = GetChildren();
    auto it = children.Begin();
    auto end = children.End();
    const bool walk = depth != 0 && it && end;
    if (walk) {
        while (!it.Equals(end) && it.Get()->GetLayer() < 0) {
            TSpritePtr child = it.Get();
            it.Next();
            child->Draw(combined, depth - 1);
        }
    }
    DrawSelf(combined);
    mSystem.Draw(mOrigin);
    if (walk) {
        while (!it.Equals(end)) {
            TSpritePtr child = it.Get();
            it.Next();
            child->Draw(combined, depth - 1);
        }
    }
}

void TFxSprite::BindScriptGlobals() {
    lua_State* L = mSystem.GetLuaState();
    std::shared_ptr<TFxSprite> self = SharedFromThis();
    if (L == nullptr || !self) return;
    // The registry keeps the closure under the sprite's address, so a shared
    // state can be pointed back at this sprite without a new closure.
    lua_pushlightuserdata(L, this);
    PushCreateFx(L, self);
    lua_rawset(L, LUA_REGISTRYINDEX);
    mBoundState = L;
    RestoreScriptGlobals();
}

void TFxSprite::RestoreScriptGlobals() {
    lua_State* L = mSystem.GetLuaState();
    if (L == nullptr || L != mBoundState) return;
    lua_pushlightuserdata(L, this);
    lua_rawget(L, LUA_REGISTRYINDEX);
    lua_setfield(L, LUA_GLOBALSINDEX, kCreateFxGlobal);
    lua_pushlightuserdata(L, this);
    lua_setfield(L, LUA_GLOBALSINDEX, kParentGlobal);
}

void TFxSprite::ForgetScriptGlobals() {
    lua_State* L = mSystem.GetLuaState();
    if (L != nullptr && L == mBoundState) {
        lua_pushlightuserdata(L, this);
        lua_pushnil(L);
        lua_rawset(L, LUA_REGISTRYINDEX);
    }
    mBoundState = nullptr;
}

void TFxSprite::ResetSystem() {
    // The state the closure lives in may go: forget it while it still exists.
    ForgetScriptGlobals();
    mSystem.InitLua();
}

bool TFxSprite::LoadScript(const TString& file) {
    if (mSystem.IsShared()) RestoreScriptGlobals();
    return mSystem.Load(file);
}

void TFxSprite::Step(int32_t milliseconds) {
    if (mSystem.IsShared()) RestoreScriptGlobals();
    mSystem.Update(milliseconds);
}

void TFxSprite::CreateFx(lua_State* L, int tableIndex) {
    const int top = lua_gettop(L);
    const float x = static_cast<float>(NumberField(L, tableIndex, "x"));
    const float y = static_cast<float>(NumberField(L, tableIndex, "y"));
    const int32_t layer = LuaNumberToInt32(NumberField(L, tableIndex, "layer"));
    TString spec = StringField(L, tableIndex, "spec");
    if (!mFolder.IsEmpty()) spec = mFolder + TString("/") + spec;
    if (gCreateFxDepth >= kMaxCreateFxDepth) {
        LogLine(
            FormatTyped("ERROR: CreateFx(%s): effects nested more than %d deep", spec, kMaxCreateFxDepth));
        lua_settop(L, top);
        return;
    }

    // Keeps this sprite while the child's script runs.
    std::shared_ptr<TFxSprite> self = SharedFromThis();
    ++gCreateFxDepth;
    std::shared_ptr<TFxSprite> child = hxFxLoad(layer, spec, nullptr, TVec2(0.0f, 0.0f));
    --gCreateFxDepth;
    if (child) {
        float* row = child->GetSpec().matrix.m[2];
        row[0] = x;
        row[1] = y;
        row[2] = 1.0f;
        AddChild(child);
    }
    // A shared state now holds the child's globals.
    if (mSystem.IsShared()) RestoreScriptGlobals();
    lua_settop(L, top);
}

std::shared_ptr<TFxSprite> hxFxLoad(int32_t layer, const TString& file, TFxSpriteAnimTask* task,
                                    const TVec2& locusStart) {
    std::shared_ptr<TFxSprite> sprite;
    try {
        sprite = std::make_shared<TFxSprite>(layer);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    sprite->GetLocus().value = locusStart;
    sprite->BindScriptGlobals();
    // "spec" names of "CreateFx" are resolved from the script's top folder
    // ("fx" for "fx/welldone/a.lua"); a script in no folder resolves nothing.
    const int32_t slash = file.FindChar('/');
    sprite->SetFolder(slash >= 0 ? file.Mid(0, slash) : TString());
    if (!file.IsEmpty()) hxFxStart(task, sprite, file, false);
    return sprite;
}

bool hxFxStart(TFxSpriteAnimTask* task, const std::shared_ptr<TFxSprite>& sprite, const TString& file,
               bool reset) {
    if (!sprite) return false;
    if (reset) {
        sprite->SetDrawn(false);
        sprite->ResetSystem();
        // The new environment needs the sprite's own globals again.
        sprite->BindScriptGlobals();
    }
    if (file.IsEmpty()) return true;
    TLuaParticleSystem& system = sprite->GetSystem();
    system.AddFunction(kLocusGlobal, &sprite->GetLocus());
    system.AddFunction(kUpGlobal, &sprite->GetUp());
    if (!sprite->LoadScript(file)) {
        LogLine(FormatTyped("ERROR: FX script %s could not be loaded", file));
        return false;
    }
    sprite->SetScriptName(file);
    if (task == nullptr) {
        task = hxFxTaskGet();
        if (task == nullptr) return false;
        task->SetTimer(kFxTaskPeriodMs, kTimerFromNow);
    }
    task->Add(sprite);
    return true;
}
