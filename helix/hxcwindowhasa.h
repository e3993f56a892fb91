#pragma once

// The window operations shared by the framework objects that hold an engine
// window without being one (text, image, modal window): each acts on the
// held window through a view of it, so the answers match hxCWindowQF's. The
// held window is watched: once destroyed, the object acts over nothing.

#include "helix/hxcomponentwrapper.h"
#include "helix/hxcwindowqf.h"

template <class T, class Face> class hxCWindowHasA : public hxIBaseComponentWrapper<T>, public Face {
public:
    explicit hxCWindowHasA(T* window) : hxIBaseComponentWrapper<T>(window), mView(window) {}

    void nameSet(const hxStr& name) override { mView.nameSet(name); }
    hxStr nameGet() const override { return mView.nameGet(); }
    hxStr IDGet() const override { return mView.IDGet(); }
    void sizeSet(int32_t width, int32_t height) override { mView.sizeSet(width, height); }
    void messageSend(hxCMessageQF* message) override { mView.messageSend(message); }
    int32_t heightGet() const override { return mView.heightGet(); }
    int32_t widthGet() const override { return mView.widthGet(); }
    void posSet(int32_t x, int32_t y) override { mView.posSet(x, y); }
    hxPoint posGet() const override { return mView.posGet(); }
    void childOrphan(std::shared_ptr<hxIWindowBase> child) override { mView.childOrphan(std::move(child)); }
    void childAdopt(std::shared_ptr<hxIWindowBase> child) override { mView.childAdopt(std::move(child)); }
    std::shared_ptr<hxCWindowQF> childGet(const hxStr& name) override { return mView.childGet(name); }
    std::shared_ptr<hxCWindowQF> parentGet() override { return mView.parentGet(); }
    void* implGet() const override { return this->wrappedGet(); }
    ZB50::TWindow* engineWindowGet() const override { return this->wrappedGet(); }

protected:
    mutable hxCWindowQF mView;
};
