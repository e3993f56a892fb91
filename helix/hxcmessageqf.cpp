/*
 * Reads type and name from the target message, and answers kGeneric and an empty name when there
 * is none, as after detach.
 */
#include "helix/hxcmessageqf.h"

#include "helix/hxcwindowqf.h"

using namespace ZB50;

hxCMessageQF::hxCMessageQF(TMessage* message) {
    viewSet(message);
}

hxCMessageQF::hxCMessageQF(const hxStr& name, hxCWindowQF* window)
    : hxIComponentWrapper<TMessage>(kGeneric, name, hxEngineWindowOf(window)) {}

int32_t hxCMessageQF::typeGet() const {
    const TMessage* message = targetGet();
    return message != nullptr ? message->GetType() : kGeneric;
}

hxStr hxCMessageQF::nameGet() const {
    const TMessage* message = targetGet();
    return message != nullptr ? hxStr(message->GetName()) : hxStr();
}
