#include "engine/graphics/animation.h"

#include <cstring>

namespace ZB50 {

TClassId TAnimation::GetClassId() {
    return MakeClassId(&TAnimation::GetClassId);
}

bool TAnimation::IsA(TClassId id) const {
    if (id == GetClassId() || id == TAsset::TypeId()) return true;
    std::shared_ptr<TAnimation> target = GetTarget();
    return target ? target->IsA(id) : false;
}

TClassId T2dAnimation::GetClassId() {
    return MakeClassId(&T2dAnimation::GetClassId);
}

bool T2dAnimation::IsA(TClassId id) const {
    return id == GetClassId() || TAnimation::IsA(id);
}

TString ExtractAngleTag(const TString& name) {
    const char* text = name.c_str();
    const char* open = std::strrchr(text, '<');
    if (open == nullptr) return TString();
    const char* close = std::strrchr(text, '>');
    // A ">" before the last "<" (or none at all) closes nothing: the item
    // runs to the end of the name rather than giving a negative length.
    const char* end = close != nullptr && close > open ? close : text + std::strlen(text);
    return TString(open + 1, static_cast<int32_t>(end - open - 1));
}

TString AssetNameBeforeItem(const TString& name) {
    const char* text = name.c_str();
    const char* open = std::strrchr(text, '<');
    if (open == nullptr) return name;
    return TString(text, static_cast<int32_t>(open - text));
}

} // namespace ZB50
