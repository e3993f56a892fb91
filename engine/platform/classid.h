#pragma once

// A class id is the address of a function unique to the class (its creator,
// or else its own class-id function), so ids need no registry and never
// collide.

namespace ZB50 {

using TClassId = const void*;

template <typename F> TClassId ClassIdOf(F* function) {
    return reinterpret_cast<TClassId>(function);
}

} // namespace ZB50
