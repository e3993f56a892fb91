#pragma once

// Code of the program's own kept in a shared module and loaded the first time
// it is needed, so the large libraries it links are not mapped at start-up.
// The module is looked for beside the program, then in the folder given (the
// build's, for programs that run from elsewhere in the build tree); it stays
// loaded for the life of the process.

#include "engine/platform/tstring.h"

namespace ZB50 {

// The module's export, or null with the reason in error.
void* ProgramModuleExport(const char* fileName, const char* otherFolder, const char* exportName,
                          TString& error);

} // namespace ZB50
