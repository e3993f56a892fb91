/*
 * Builds the notification object; the window pointer is stored as given, without taking ownership.
 */
#include "engine/ui/message.h"

namespace ZB50 {

TMessage::TMessage(int32_t type, const TString& name, TWindow* window)
    : mType(type), mName(name), mWindow(window) {}

TMessage::~TMessage() = default;

TMessage* TMessage::Create() {
    return new TMessage();
}

} // namespace ZB50
