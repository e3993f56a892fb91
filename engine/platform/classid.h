#pragma once

// Class identity without RTTI across module boundaries: every engine class
// answers a class id, the address of a function unique to it (its creator
// where it has one, else its own GetClassId), and IsKindOf compares against
// its own id and then its bases' ids.

namespace ZB50 {

using TClassId = void (*)();

// The id for a function's address; creators and class-id functions differ
// in signature, so they are stored under one function-pointer type.
template <class F> TClassId MakeClassId(F* function) {
    return reinterpret_cast<TClassId>(function);
}

// Older spelling of MakeClassId, kept for callers written against it.
template <class F> TClassId ClassIdOf(F* function) {
    return MakeClassId(function);
}

// The engine's dynamic cast: the object when it is of kind T, else null.
template <class T, class U> T* KindCast(U* object) {
    return object != nullptr && object->IsKindOf(T::GetClassId()) ? static_cast<T*>(object) : nullptr;
}

} // namespace ZB50
