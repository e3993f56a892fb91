/*
 * Answers class queries by comparing ids; inheritsFrom goes through the virtual isKindOf, so a
 * derived class overriding isKindOf changes both answers.
 */
#include "helix/hxiwindowbase.h"

hxIWindowBase* hxIWindowBase::Create() {
    return nullptr;
}

ZB50::TClassId hxIWindowBase::classIdGet() {
    return ZB50::MakeClassId(&hxIWindowBase::Create);
}

hxStr hxIWindowBase::classNameGet() const {
    return "hxIWindowBase";
}

bool hxIWindowBase::isKindOf(ZB50::TClassId id) const {
    return id == classIdGet();
}

bool hxIWindowBase::inheritsFrom(ZB50::TClassId id) const {
    return isKindOf(id);
}
