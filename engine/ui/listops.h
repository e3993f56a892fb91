#pragma once

// Searches and removals by value on the engine's list template, which hands
// out iterator objects rather than offering them.

#include "engine/platform/qflist.h"

#include <vector>

namespace ZB50 {

template <class T> bool ListContains(const TQfList<T>& list, const T& value) {
    for (auto it = list.Begin(), end = list.End(); !it.Equals(end); it.Next())
        if (it.Get() == value) return true;
    return false;
}

// Erases the first element equal to value; false when there is none.
template <class T> bool ListErase(TQfList<T>& list, const T& value) {
    for (auto it = list.Begin(), end = list.End(); !it->Equals(*end); it->Next()) {
        if (it->Get() == value) {
            list.Erase(*it);
            return true;
        }
    }
    return false;
}

template <class T> std::vector<T> ListToVector(const TQfList<T>& list) {
    std::vector<T> out;
    out.reserve(list.GetSize());
    for (auto it = list.Begin(), end = list.End(); !it.Equals(end); it.Next())
        out.push_back(it.Get());
    return out;
}

} // namespace ZB50
