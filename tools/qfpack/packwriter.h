#pragma once

// Writes pack files ("QFPK"): the directory first, then each entry's bytes
// in entry order. Names are asset names below the asset folder with '/'
// between folders, as the engine looks them up.

#include <cstdint>
#include <string>
#include <vector>

namespace qfpack {

struct PackEntry {
    std::string name;
    std::string bytes;
};

// Longest entry name the one-byte length can hold.
constexpr size_t kMaxNameLength = 255;

// True for a name the engine will mount: 1 to 255 bytes, relative, no ".."
// component, no ':' or '\' and no zero byte.
bool IsValidEntryName(const std::string& name);

// The bytes of a pack; false (with a reason) for a bad name or a pack that
// would not fit 32-bit offsets.
bool BuildPack(const std::vector<PackEntry>& entries, std::string& pack, std::string& error);
bool WritePack(const std::string& path, const std::vector<PackEntry>& entries, std::string& error);

// Every file below a folder, named by its path relative to it, in sorted
// order; ".svn" and ".cvs" folders are left out.
bool CollectFolder(const std::string& folder, std::vector<PackEntry>& entries, std::string& error);

} // namespace qfpack
