#include "engine/ui/message.h"

namespace ZB50 {

TMessage::TMessage(int32_t type, const TString& name, TWindow* window)
    : mType(type), mName(name), mWindow(window) {}

TMessage::~TMessage() = default;

TMessage* TMessage::Create() {
    return new TMessage();
}

TClassId TMessage::GetClassId() {
    return MakeClassId(&TMessage::Create);
}

const char* TMessage::GetClassName() const {
    return "TMessage";
}

bool TMessage::IsKindOf(TClassId id) const {
    return id == GetClassId();
}

bool TMessage::InheritsFrom(TClassId id) const {
    return IsKindOf(id);
}

} // namespace ZB50
