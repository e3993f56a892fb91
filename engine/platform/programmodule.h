#pragma once

// Code of the program's own kept in a shared module and loaded the first time
// it is needed, so the large libraries it links are not mapped at start-up.
// The module is looked for beside the program; it stays loaded for the life
// of the process.

#include "engine/platform/tstring.h"

namespace ZB50 {

// A folder looked in after the program's own (null or "": none), set at start
// before any module is loaded: programs that run from elsewhere in the build
// tree, tests and benchmarks, name the folder the build puts the modules in.
// The shipped game names none.
void SetProgramModuleFolder(const char* folder);

// The module's export, or null with the loader's reasons in error.
void* ProgramModuleExport(const char* fileName, const char* exportName, TString& error);

} // namespace ZB50
