#pragma once

// The operations every window-like framework object shares: class identity,
// name, geometry, messages and the window tree. Texts go in by constant
// reference and come back by value; other framework windows are passed as
// shared pointers and reach the engine through engineWindowGet.

#include "engine/platform/classid.h"
#include "helix/hxstr.h"
#include "helix/hxvalues.h"

#include <cstdint>
#include <memory>

namespace ZB50 {
class TWindow;
}

class hxCMessageQF;
class hxCWindowQF;

class hxIWindowBase {
public:
    // Makes nothing; its address is the interface's class id.
    static hxIWindowBase* Create();
    static ZB50::TClassId classIdGet();

    virtual hxStr classNameGet() const;
    // True for this class's id and its bases' ids.
    virtual bool isKindOf(ZB50::TClassId id) const;
    // The same answer, from the most derived class.
    virtual bool inheritsFrom(ZB50::TClassId id) const;
    virtual void nameSet(const hxStr& name) = 0;
    virtual hxStr nameGet() const = 0;
    // The window's debug id text, the one modal windows are popped by.
    virtual hxStr IDGet() const = 0;
    virtual void sizeSet(int32_t width, int32_t height) = 0;
    // Offers the message to the window and then to its parents; the engine
    // deletes it afterwards, so the caller allocates it and lets it go.
    virtual void messageSend(hxCMessageQF* message) = 0;
    virtual int32_t heightGet() const = 0;
    virtual int32_t widthGet() const = 0;
    // Moves the window, keeping its size.
    virtual void posSet(int32_t x, int32_t y) = 0;
    virtual hxPoint posGet() const = 0;
    virtual void childOrphan(std::shared_ptr<hxIWindowBase> child) = 0;
    virtual void childAdopt(std::shared_ptr<hxIWindowBase> child) = 0;
    // A new view of the first descendant of that name at any depth; a view
    // over nothing when there is none.
    virtual std::shared_ptr<hxCWindowQF> childGet(const hxStr& name) = 0;
    // A new view of the parent; over nothing for a window without one.
    virtual std::shared_ptr<hxCWindowQF> parentGet() = 0;
    // The wrapped engine object; empty for a self object.
    virtual void* implGet() const = 0;
    // The engine window this object acts on: the wrapped window of a view,
    // the own engine part of a self object; null over nothing, or once that
    // window is gone. The framework passes windows to the engine with it.
    virtual ZB50::TWindow* engineWindowGet() const = 0;
    virtual ~hxIWindowBase() = default;
};

// The engine window of a framework window, null for none.
inline ZB50::TWindow* hxEngineWindowOf(const hxIWindowBase* window) {
    return window != nullptr ? window->engineWindowGet() : nullptr;
}
