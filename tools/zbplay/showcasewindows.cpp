/*
 * Supplies window classes that show an animated sprite, a particle effect, a video or a 3D model,
 * and registers them by name with the window manager. The classes defined here read their settings
 * from the window style in Init and paint in Draw. If the main resource can't be loaded, Init logs
 * a warning and leaves the sprite or system pointer null, which Draw takes as a sign to paint
 * nothing.
 */
#include "tools/zbplay/showcasewindows.h"

#include "engine/core/3dsprite.h"
#include "engine/core/containerfile.h"
#include "engine/core/model.h"
#include "engine/core/modelinstance.h"
#include "engine/core/skeletalanimation.h"
#include "engine/graphics/animatedsprite.h"
#include "engine/graphics/animatedtexture.h"
#include "engine/graphics/particles/luaparticlesystem.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/texture.h"
#include "engine/graphics/videowindow.h"
#include "engine/platform/clock.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/ui/window.h"
#include "engine/ui/windowclass.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

#include <memory>

using namespace ZB50;

namespace zbplay {
namespace {

// Shows one animation at the window's centre, at the style's scale. The timeline is optional: with
// none named, the sprite is set up without a PlayAnimation call.
class AnimatedSpriteWindow : public TWindow {
    ZB_WINDOW_CLASS(AnimatedSpriteWindow, TWindow)

    void Init(TWindowStyle* style) override {
        TWindow::Init(style);
        const TString anim = style->GetString(TString("anim"), TString());
        const TString timeline = style->GetString(TString("timeline"), TString());
        const float scale = static_cast<float>(style->GetNumber(TString("scale"), 1.0));
        TTexturePtr texture = TAnimatedTexture::Get(anim, true);
        if (!texture) {
            LogLine(FormatTyped("Warning: AnimatedSprite %s: no animation %s", GetName(), anim));
            return;
        }
        mSprite = TAnimatedSprite::Create(0);
        mSprite->SetTexture(texture);
        // Frames hang from their registration points: the window's centre.
        mSprite->GetSpec() = MakeDrawSpec(GetWidth() / 2.0f, GetHeight() / 2.0f, 1.0f, scale, 0);
        if (!timeline.IsEmpty()) mSprite->PlayAnimation(timeline);
    }

    void Draw() override {
        if (!mSprite) return;
        TRenderer* renderer = TRenderer::GetInstance();
        // The result is kept so that End2d runs only when this call reported a begun block; the
        // same pairing is used in ParticlesWindow.
        const bool began = renderer->Begin2d();
        mSprite->Draw(IdentityDrawSpec(), -1);
        if (began) renderer->End2d();
    }

private:
    std::shared_ptr<TAnimatedSprite> mSprite;
};

// Steps its effect by the engine time passed since the last draw.
class ParticlesWindow : public TWindow {
    ZB_WINDOW_CLASS(ParticlesWindow, TWindow)

    void Init(TWindowStyle* style) override {
        TWindow::Init(style);
        const TString script = style->GetString(TString("script"), TString());
        mSystem = std::make_unique<TLuaParticleSystem>();
        if (!mSystem->Load(script)) {
            LogLine(FormatTyped("Warning: Particles %s: effect %s did not load", GetName(), script));
            // Dropping the system turns later draws into no-ops instead of stepping an effect that
            // did not load.
            mSystem.reset();
        }
        // Read after Load, so the time spent loading is not part of the first step.
        mLast = GetEngineTimer();
    }

    void Draw() override {
        if (!mSystem) return;
        const uint32_t now = GetEngineTimer();
        // Unsigned subtraction stays right when the timer wraps: from 0xFFFFFFF0 to 0x10 is 32. A
        // window that goes undrawn for a while passes the whole gap to the effect in a single
        // step.
        mSystem->Update(static_cast<int32_t>(now - mLast));
        mLast = now;
        TRenderer* renderer = TRenderer::GetInstance();
        const bool began = renderer->Begin2d();
        mSystem->Draw(TVec3(GetWidth() / 2.0f, GetHeight() / 2.0f, 0.0f));
        if (began) renderer->End2d();
    }

private:
    std::unique_ptr<TLuaParticleSystem> mSystem;
    uint32_t mLast = 0;
};

// Draws one model of a model file, playing one animation of the file from
// its first draw on engine time. The view is the identity and the projection
// orthographic: span world units across the window, y up, the origin at the
// window's centre.
class Model3dWindow : public TWindow {
    ZB_WINDOW_CLASS(Model3dWindow, TWindow)

    void Init(TWindowStyle* style) override {
        TWindow::Init(style);
        const TString file = style->GetString(TString("file"), TString());
        const TString model = style->GetString(TString("model"), TString());
        const TString animation = style->GetString(TString("animation"), TString());
        mSpan = static_cast<float>(style->GetNumber(TString("span"), kDefaultSpan));
        // The model is looked up by a combined name, so file "a" with model "b" asks for "a<b>".
        const TModelRef found = TModel::Get(file + "<" + model + ">", true);
        if (!found) {
            LogLine(FormatTyped("Warning: Model3d %s: no model %s in %s", GetName(), model, file));
            return;
        }
        const TModelInstanceRef instance = TModelInstance::Create(found);
        if (!animation.IsEmpty()) {
            // Animations are found through the container, not the model, so the same file is
            // fetched again here. A missing animation only logs a warning: the sprite is still
            // created and the model is drawn without it.
            const TContainerFileRef container = TContainerFile::Get(file, true);
            const std::shared_ptr<TAnimation> played =
                container ? container->FindAnimation(animation) : nullptr;
            if (played) {
                // Created only once an animation has been found, so a null mClock in Draw means
                // there is nothing to run.
                mClock = CreateClock();
                instance->GetAnimationInstances().PushBack(T3dAnimationInstance::Create(played, mClock));
            } else {
                LogLine(
                    FormatTyped("Warning: Model3d %s: no animation %s in %s", GetName(), animation, file));
            }
        }
        mSprite = T3dSprite::Create(instance, 0, 0, 0);
    }

    void Draw() override {
        if (!mSprite) return;
        // Resuming here and not in Init ties the clock to drawing. It also means that a pause set
        // from elsewhere lasts only until the next Draw.
        if (mClock && mClock->IsPaused()) mClock->Resume();
        TRenderer* renderer = TRenderer::GetInstance();
        const float halfWidth = mSpan / 2.0f;
        // Scales the height by the window's aspect so that world units are equally long on both
        // axes: a span of 10 in a 400 x 200 window gives half extents of 5 and 2.5.
        const float halfHeight = halfWidth * static_cast<float>(GetHeight()) / static_cast<float>(GetWidth());
        // The 3D block starts from identity matrices: set the camera inside it.
        const bool left2d = renderer->IsIn2d();
        if (left2d) renderer->End2d();
        if (renderer->Begin3d()) {
            renderer->SetViewMatrix(TMat4());
            // The depth range reaches equally far to both sides of the origin, so parts of a model
            // in front of it and behind it are both kept, up to 100 units away.
            renderer->SetProjectionMatrix(
                TMat4::Ortho(-halfWidth, halfWidth, -halfHeight, halfHeight, -kDepthRange, kDepthRange));
            mSprite->Draw(IdentityDrawSpec(), -1);
            renderer->End3d();
        }
        if (left2d) renderer->Begin2d();
    }

private:
    static constexpr double kDefaultSpan = 10.0;
    static constexpr float kDepthRange = 100.0f;

    std::shared_ptr<T3dSprite> mSprite;
    std::shared_ptr<TClock> mClock;
    float mSpan = 0.0f;
};

} // namespace

// Needs the window manager to exist already; without one it returns silently and none of the names
// are registered. The strings are the class names under which the windows are registered, and
// "Video" maps straight to the engine's own TVideoWindow.
void RegisterShowcaseWindows() {
    TWindowManager* windows = TWindowManager::GetInstance();
    if (windows == nullptr) return;
    RegisterWindowClass<AnimatedSpriteWindow>(*windows, "AnimatedSprite");
    RegisterWindowClass<ParticlesWindow>(*windows, "Particles");
    RegisterWindowClass<TVideoWindow>(*windows, "Video");
    RegisterWindowClass<Model3dWindow>(*windows, "Model3d");
}

} // namespace zbplay
