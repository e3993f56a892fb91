#include "tools/zbplay/showcasewindows.h"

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
            mSystem.reset();
        }
        mLast = GetEngineTimer();
    }

    void Draw() override {
        if (!mSystem) return;
        const uint32_t now = GetEngineTimer();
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

} // namespace

void RegisterShowcaseWindows() {
    TWindowManager* windows = TWindowManager::GetInstance();
    if (windows == nullptr) return;
    RegisterWindowClass<AnimatedSpriteWindow>(*windows, "AnimatedSprite");
    RegisterWindowClass<ParticlesWindow>(*windows, "Particles");
    RegisterWindowClass<TVideoWindow>(*windows, "Video");
}

} // namespace zbplay
