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

// The identity block of a class, written once in its body in place of
// hand-written GetClassId, GetClassName, IsKindOf and InheritsFrom. Each
// macro leaves the class body in "public:".
//
//   ZB_ROOT_CLASS_IDENTITY(TWindow)                 a family's root; its Create makes the id
//   ZB_CREATABLE_CLASS_IDENTITY(TButton, TLayeredWindow)  the class's Create makes the id
//   ZB_CLASS_IDENTITY(TModalWindow, TWindow)        no creator: its own GetClassId does
//
// A creator's address as the id keeps a script's table of creators and the
// ids in step. Window classes of the framework and the game use
// ZB_WINDOW_CLASS (engine/ui/windowclass.h), which also gives the creator.
#define ZB_ROOT_CLASS_IDENTITY(Class)                                                                        \
public:                                                                                                      \
    static ::ZB50::TClassId GetClassId() {                                                                   \
        return ::ZB50::MakeClassId(&Class::Create);                                                          \
    }                                                                                                        \
    virtual const char* GetClassName() const {                                                               \
        return #Class;                                                                                       \
    }                                                                                                        \
    virtual bool IsKindOf(::ZB50::TClassId id) const {                                                       \
        return id == GetClassId();                                                                           \
    }                                                                                                        \
    virtual bool InheritsFrom(::ZB50::TClassId id) const {                                                   \
        return IsKindOf(id);                                                                                 \
    }

#define ZB_CREATABLE_CLASS_IDENTITY(Class, Base)                                                             \
public:                                                                                                      \
    static ::ZB50::TClassId GetClassId() {                                                                   \
        return ::ZB50::MakeClassId(&Class::Create);                                                          \
    }                                                                                                        \
    ZB_CLASS_KIND_TESTS_(Class, Base)

#define ZB_CLASS_IDENTITY(Class, Base)                                                                       \
public:                                                                                                      \
    static ::ZB50::TClassId GetClassId() {                                                                   \
        return ::ZB50::MakeClassId(&Class::GetClassId);                                                      \
    }                                                                                                        \
    ZB_CLASS_KIND_TESTS_(Class, Base)

#define ZB_CLASS_KIND_TESTS_(Class, Base)                                                                    \
    const char* GetClassName() const override {                                                              \
        return #Class;                                                                                       \
    }                                                                                                        \
    bool IsKindOf(::ZB50::TClassId id) const override {                                                      \
        return id == GetClassId() || Base::IsKindOf(id);                                                     \
    }                                                                                                        \
    bool InheritsFrom(::ZB50::TClassId id) const override {                                                  \
        return IsKindOf(id);                                                                                 \
    }

// The engine's dynamic cast: the object when it is of kind T, else null.
template <class T, class U> T* KindCast(U* object) {
    return object != nullptr && object->IsKindOf(T::GetClassId()) ? static_cast<T*>(object) : nullptr;
}

} // namespace ZB50
