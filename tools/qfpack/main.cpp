// qfpack: packs every file below a folder into one pack file.
//
//   qfpack <pack file> <folder>
//
// Entries are named by their paths relative to the folder, so packing the
// asset folder's "images" as "images/..." needs the folder above it.

#include "tools/qfpack/packwriter.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: qfpack <pack file> <folder>\n");
        return 2;
    }
    std::vector<qfpack::PackEntry> entries;
    std::string error;
    if (!qfpack::CollectFolder(argv[2], entries, error) || !qfpack::WritePack(argv[1], entries, error)) {
        std::fprintf(stderr, "qfpack: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s: %zu entries\n", argv[1], entries.size());
    return 0;
}
