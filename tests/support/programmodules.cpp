// Compiled into each test program that links the shared support: the program
// modules (the PSD reader) lie beside the game in the build tree, not beside
// the test programs, so they are looked for in that folder too.

#include "engine/platform/programmodule.h"

namespace {
const bool kModuleFolderSet = (ZB50::SetProgramModuleFolder(ZB_PROGRAM_MODULE_DIR), true);
}
