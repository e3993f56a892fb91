/*
 * Loads a shared module by file name, trying the program's own directory and then an optional
 * fallback folder, and returns the address of one named export.
 */
#include "engine/platform/programmodule.h"

#include "engine/platform/format.h"
#include "port/os/dynlib.h"

#include <string>

namespace ZB50 {
namespace {

// Set at start, before any module is loaded.
std::string& OtherFolder() {
    static std::string folder;
    return folder;
}

} // namespace

void SetProgramModuleFolder(const char* folder) {
    OtherFolder() = folder != nullptr ? folder : "";
}

void* ProgramModuleExport(const char* fileName, const char* exportName, TString& error) {
    const std::string program = port::ProgramPath();
    std::string why = "the program's own path is unknown";
    void* module = nullptr;
    // The slash found by rfind is kept, so /opt/game/run gives /opt/game/; without a slash, npos +
    // 1 wraps to 0 and the bare file name is passed.
    if (!program.empty())
        module = port::OpenLibrary(program.substr(0, program.rfind('/') + 1) + fileName, &why);
    const std::string& other = OtherFolder();
    if (module == nullptr && !other.empty()) {
        std::string otherWhy;
        module = port::OpenLibrary(other + "/" + fileName, &otherWhy);
        why += "; " + otherWhy;
    }
    if (module == nullptr) {
        error = FormatTyped("%s did not load: %s", fileName, why.c_str());
        return nullptr;
    }
    void* symbol = port::LibrarySymbol(module, exportName, &why);
    // error is written on failure only, so callers test the returned pointer.
    if (symbol == nullptr) error = FormatTyped("%s has no %s: %s", fileName, exportName, why.c_str());
    return symbol;
}

} // namespace ZB50
