#pragma once

// The window operations the window-type wrappers share: every hxIWindowBase
// operation applied to the engine window acted on. HAS-A wrappers (texts,
// images, modal windows, the root screen) act on the wrapped window; an IS-A
// wrapper (the button) on its own part, or on the viewed window for a view.
// A wrapper over nothing, or one outlived by its window, answers empty, 0 or
// false and does nothing.

#include "engine/ui/window.h"
#include "helix/hxcmessageqf.h"
#include "helix/hxcomponentwrapper.h"
#include "helix/hxcwindowqf.h"
#include "helix/hxnew.h"

#include <memory>
#include <type_traits>
#include <utility>

template <class Face, class Engine, class Holder = hxIBaseComponentWrapper<Engine>>
class hxCWindowBaseQF : public Holder, public Face {
public:
    template <class... Args> explicit hxCWindowBaseQF(Args&&... args) : Holder(std::forward<Args>(args)...) {}

    // The engine window acted on; null over nothing.
    Engine* windowGet() const {
        if constexpr (kIsA)
            return const_cast<hxCWindowBaseQF*>(this)->targetGet();
        else
            return this->wrappedGet();
    }

    void nameSet(const hxStr& name) override {
        if (Engine* w = windowGet()) w->SetName(name);
    }
    hxStr nameGet() const override {
        const Engine* w = windowGet();
        return w != nullptr ? hxStr(w->GetName()) : hxStr();
    }
    hxStr IDGet() const override {
        const Engine* w = windowGet();
        return w != nullptr ? hxStr(w->GetDebugId()) : hxStr();
    }
    void sizeSet(int32_t width, int32_t height) override {
        if (Engine* w = windowGet()) w->SetSize(width, height);
    }
    void messageSend(hxCMessageQF* message) override {
        // The engine deletes the message also when no window takes it.
        ZB50::TWindow::SendMessageUp(windowGet(), message);
    }
    int32_t heightGet() const override {
        const Engine* w = windowGet();
        return w != nullptr ? w->GetHeight() : 0;
    }
    int32_t widthGet() const override {
        const Engine* w = windowGet();
        return w != nullptr ? w->GetWidth() : 0;
    }
    void posSet(int32_t x, int32_t y) override {
        if (Engine* w = windowGet()) w->MoveTo(x, y);
    }
    hxPoint posGet() const override {
        const Engine* w = windowGet();
        return w != nullptr ? hxPoint(w->GetRect().left, w->GetRect().top) : hxPoint();
    }
    void childOrphan(std::shared_ptr<hxIWindowBase> child) override {
        Engine* w = windowGet();
        ZB50::TWindow* engine = hxEngineWindowOf(child.get());
        if (w != nullptr && engine != nullptr) w->RemoveChild(engine);
    }
    void childAdopt(std::shared_ptr<hxIWindowBase> child) override {
        Engine* w = windowGet();
        ZB50::TWindow* engine = hxEngineWindowOf(child.get());
        if (w != nullptr && engine != nullptr) w->AddChild(engine, true);
    }
    std::shared_ptr<hxCWindowQF> childGet(const hxStr& name) override {
        Engine* w = windowGet();
        return hxNewShared<hxCWindowQF>(w != nullptr ? w->FindChild(name, ZB50::kAnyDepth) : nullptr);
    }
    std::shared_ptr<hxCWindowQF> parentGet() override {
        Engine* w = windowGet();
        return hxNewShared<hxCWindowQF>(w != nullptr ? w->GetParent() : nullptr);
    }
    // The wrapped engine object; empty for a self object.
    void* implGet() const override {
        if constexpr (kIsA)
            return this->viewIs() ? this->wrappedGet() : nullptr;
        else
            return this->wrappedGet();
    }
    ZB50::TWindow* engineWindowGet() const override { return windowGet(); }

private:
    static constexpr bool kIsA = std::is_base_of_v<Engine, Holder>;
};
