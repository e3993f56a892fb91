#pragma once

// An FX sprite: an engine sprite that carries a Lua particle system. Its
// script sees where the sprite is on screen through "dLocus" and "dUp",
// which every draw updates, and spawns child FX sprites with "CreateFx". The
// particles are drawn at the sprite's origin, which is independent of its
// transform. The global FX task (tfxspriteanimtask.h) advances every started
// sprite once it has been drawn. Main thread only.

#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/sprite.h"
#include "helix/temitterlocus.h"

#include <cstdint>
#include <memory>

struct lua_State;
class TFxSpriteAnimTask;

class TFxSprite : public ZB50::TSprite {
public:
    explicit TFxSprite(int32_t layer);
    ~TFxSprite() override;

    static ZB50::TClassId GetClassId();
    const char* GetClassName() const override { return "TFxSprite"; }
    bool IsKindOf(ZB50::TClassId id) const override { return id == GetClassId() || TSprite::IsKindOf(id); }
    bool InheritsFrom(ZB50::TClassId id) const override { return IsKindOf(id); }

    // Children below layer 0, the own texture, the particles at the origin,
    // then the other children; records where the script's emitter is.
    void Draw(const ZB50::TDrawSpec& parentSpec, int32_t depth) override;

    // Empty when the sprite is not held by a shared pointer.
    std::shared_ptr<TFxSprite> SharedFromThis();
    // The sprite as an FX sprite; empty when it is none.
    static std::shared_ptr<TFxSprite> AsFxSprite(const ZB50::TSpritePtr& sprite);

    // Makes "CreateFx" and "gParent" in the system's Lua state act on this
    // sprite. The sprite must be held by a shared pointer.
    void BindScriptGlobals();
    // Loads a script into the system, on this sprite's bindings.
    bool LoadScript(const ZB50::TString& file);
    // One step of the system.
    void Step(int32_t milliseconds);
    // Rebuilds the Lua environment and empties the system.
    void ResetSystem();

    ZB50::TLuaParticleSystem& GetSystem() { return mSystem; }
    TEmitterLocus& GetLocus() { return mLocus; }
    TEmitterUp& GetUp() { return mUp; }
    const ZB50::TVec3& GetOrigin() const { return mOrigin; }
    void SetOrigin(const ZB50::TVec3& value) { mOrigin = value; }
    const ZB50::TString& GetScriptName() const { return mScriptName; }
    void SetScriptName(const ZB50::TString& name) { mScriptName = name; }
    const ZB50::TString& GetFolder() const { return mFolder; }
    void SetFolder(const ZB50::TString& value) { mFolder = value; }
    bool IsDrawn() const { return mDrawn; }
    void SetDrawn(bool on) { mDrawn = on; }

    // The Lua "CreateFx" of this sprite's script: a child FX sprite from the
    // table's "spec" (resolved in the sprite's folder), placed at its "x" and
    // "y" on layer "layer".
    void CreateFx(lua_State* L, int tableIndex);

private:
    // With "lpsonescript" the state is shared: its globals are this sprite's
    // only while this sprite's script runs.
    void RestoreScriptGlobals();
    void ForgetScriptGlobals();

    ZB50::TVec3 mOrigin;
    TEmitterLocus mLocus;
    TEmitterUp mUp;
    ZB50::TLuaParticleSystem mSystem;
    ZB50::TString mScriptName;
    ZB50::TString mFolder;
    bool mDrawn = false;
    // The state whose registry keeps this sprite's "CreateFx" closure.
    lua_State* mBoundState = nullptr;
};

// A new FX sprite of the layer whose script emits at locusStart until its
// first draw; the file (when not empty) is started on the task (none: the
// global one).
std::shared_ptr<TFxSprite> hxFxLoad(int32_t layer, const ZB50::TString& file, TFxSpriteAnimTask* task,
                                    const ZB50::TVec2& locusStart);
// Loads the file into the sprite's system (reset: a new Lua environment
// first) and enters the sprite into the task (none: the global one). False
// when the script does not load; the sprite then is not advanced.
bool hxFxStart(TFxSpriteAnimTask* task, const std::shared_ptr<TFxSprite>& sprite, const ZB50::TString& file,
               bool reset);
