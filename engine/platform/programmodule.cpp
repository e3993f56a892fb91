#include "engine/platform/programmodule.h"

#include "engine/platform/format.h"
#include "port/os/dynlib.h"

#include <string>

namespace ZB50 {

void* ProgramModuleExport(const char* fileName, const char* otherFolder, const char* exportName,
                          TString& error) {
    const std::string program = port::ProgramPath();
    const std::string beside = program.substr(0, program.rfind('/') + 1) + fileName;
    void* module = program.empty() ? nullptr : port::OpenLibrary(beside);
    if (module == nullptr && otherFolder != nullptr && otherFolder[0] != '\0')
        module = port::OpenLibrary(std::string(otherFolder) + "/" + fileName);
    if (module == nullptr) {
        error = FormatTyped("%s is neither beside the program nor in %s", fileName,
                            otherFolder != nullptr ? otherFolder : "");
        return nullptr;
    }
    void* symbol = port::LibrarySymbol(module, exportName);
    if (symbol == nullptr) error = FormatTyped("%s has no %s", fileName, exportName);
    return symbol;
}

} // namespace ZB50
