// Pack files ("QFPK"): the directory parser, then the mount of the same bytes
// as a disk pack and a read of every entry through the file layer, holding
// no more than the directory's price.

#include "engine/platform/file.h"
#include "engine/platform/filemap.h"
#include "engine/platform/filesystem.h"
#include "tests/fuzz/allocmeter.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Mounting needs a real file: one per process, in a private temporary folder.
const std::string& PackPath() {
    static const std::string path = [] {
        const char* base = std::getenv("TMPDIR");
        std::string folder = std::string(base && *base ? base : "/tmp") + "/zbfuzzXXXXXX";
        if (!mkdtemp(folder.data())) std::abort();
        return folder + "/fuzz.qfp";
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<ZB50::TPackEntry> entries;
    ZB50::TString error;
    zbfuzz::BeginMeasure();
    if (!ZB50::ParsePackDirectory(data, size, entries, error)) return 0;

    FILE* out = std::fopen(PackPath().c_str(), "wb");
    if (!out) std::abort();
    const bool written = std::fwrite(data, 1, size, out) == size;
    if (std::fclose(out) != 0 || !written) std::abort();

    ZB50::SetPathMapEntry("fuzz.qfp", ZB50::TFileLocation::Disk(PackPath().c_str()));
    if (ZB50::MountPackFile("fuzz.qfp")) {
        std::vector<char> buffer(4096);
        for (const auto& entry : entries) {
            ZB50::TFile file;
            if (!file.Open(entry.name, ZB50::kFileRead)) continue;
            while (file.Read(buffer.data(), static_cast<int32_t>(buffer.size())) > 0) {
            }
            file.Close();
        }
    }
    // The directory listed twice (here and by the mount), and the read's buffer.
    zbfuzz::CheckPrice("pack directory", 2 * ZB50::PackDirectoryPrice(entries) + 4096);
    ZB50::ResetFileLayer();
    return 0;
}
