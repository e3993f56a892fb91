#pragma once

// The string table the game's windows read their texts from: the platform's,
// unless one was set in its place (tests set a small table of their own).

#include <memory>

class hxIStringTable;

std::shared_ptr<hxIStringTable> GameStringTable();
// Null: back to the platform's table.
void SetGameStringTable(std::shared_ptr<hxIStringTable> table);
