#include "engine/platform/prefshost.h"

#include "engine/platform/file.h"
#include "engine/platform/filesystem.h"

#include <string>

namespace ZB50 {

namespace {
const char kStoreName[] = "user:prefsdb.dat";
const char kInstallFileName[] = "install.txt";
} // namespace

TString TPrefsHost::GetStorePath() {
    return ResolvePath(kStoreName, false);
}

bool TPrefsHost::ReadInstallFile(TString& text) {
    TFile file;
    if (!file.Open(kInstallFileName, kFileRead)) return false;
    int32_t size = file.GetSize();
    std::string bytes(static_cast<size_t>(size > 0 ? size : 0), '\0');
    int32_t read = bytes.empty() ? 0 : file.Read(bytes.data(), size);
    text = TString(bytes.data(), read > 0 ? read : 0);
    return true;
}

} // namespace ZB50
