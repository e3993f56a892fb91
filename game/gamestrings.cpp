/*
 * Keeps any replacement table in a function-local static and decides at each call, so a change
 * reaches later callers, not pointers already handed out.
 */
#include "game/gamestrings.h"

#include "helix/hxgetters.h"
#include "helix/hxiplatform.h"
#include "helix/hxistringtable.h"

namespace {

std::shared_ptr<hxIStringTable>& Override() {
    static std::shared_ptr<hxIStringTable> table;
    return table;
}

} // namespace

std::shared_ptr<hxIStringTable> GameStringTable() {
    if (Override()) return Override();
    return hxPlatformGet()->stringTableGet();
}

void SetGameStringTable(std::shared_ptr<hxIStringTable> table) {
    Override() = std::move(table);
}
