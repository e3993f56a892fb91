#pragma once

// Calls into the window script's global functions with texts the program
// stores (player names, high-score entries): the texts go in as Lua strings
// in a Lua list, exactly as stored, never through Lua source.

#include "engine/platform/tstring.h"

#include <initializer_list>
#include <vector>

namespace game {

// One leading argument of a call: a number or a string.
struct TScriptArg {
    TScriptArg(double value) : isNumber(true), number(value) {}
    TScriptArg(const ZB50::TString& value) : isNumber(false), text(value) {}
    TScriptArg(const char* value) : isNumber(false), text(value) {}

    bool isNumber;
    double number = 0.0;
    ZB50::TString text;
};

// Calls the function with the arguments followed by the list; false, with a
// log line, when there is no script or no such function, and false after a
// script error (which the script runner reports).
bool CallScriptWithList(const char* function, std::initializer_list<TScriptArg> args,
                        const std::vector<ZB50::TString>& list);

// The same call with the arguments alone.
bool CallScriptFunction(const char* function, std::initializer_list<TScriptArg> args);

} // namespace game
