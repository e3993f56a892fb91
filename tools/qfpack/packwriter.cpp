/*
 * Turns a folder tree into one pack file. CollectFolder reads the files into pairs of name and
 * bytes, and BuildPack lays these out in memory. WritePack opens its output only after BuildPack
 * has succeeded, so a bad name or an oversized pack leaves an existing file at that path
 * untouched. Failures come back as false, with the reason in the caller's error string.
 */
#include "tools/qfpack/packwriter.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

namespace qfpack {

namespace {

constexpr char kMagic[] = "QFPK";

// Shifts the low byte out first, so the result doesn't depend on the host's byte order: 0x01020304
// becomes 04 03 02 01.
void PutLE32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

} // namespace

bool IsValidEntryName(const std::string& name) {
    if (name.empty() || name.size() > kMaxNameLength || name[0] == '/') return false;
    // The explicit length of 3 keeps the zero byte in the search set; built from the bare literal,
    // the string would end before it.
    if (name.find_first_of(std::string(":\\\0", 3)) != std::string::npos) return false;
    size_t start = 0;
    while (true) {
        size_t end = name.find('/', start);
        // Compares whole components, so "a/../b" is refused while "a..b" passes.
        if (name.compare(start, end == std::string::npos ? std::string::npos : end - start, "..") == 0)
            return false;
        if (end == std::string::npos) return true;
        start = end + 1;
    }
}

bool BuildPack(const std::vector<PackEntry>& entries, std::string& pack, std::string& error) {
    // Eight bytes cover the magic and the entry count. Each entry then adds a length byte, its
    // name and two 32-bit fields: a lone "a.txt" of 10 bytes gives a directory of 8 + 1 + 5 + 8 =
    // 22, which is also its data offset, and a total of 32.
    uint64_t directory = 8;
    for (const PackEntry& e : entries) {
        if (!IsValidEntryName(e.name)) {
            error = "bad entry name '" + e.name + "'";
            return false;
        }
        directory += 1 + e.name.size() + 8;
    }
    // Summed in 64 bits so that the total can't wrap before it is compared with the 32-bit limit.
    uint64_t total = directory;
    for (const PackEntry& e : entries)
        total += e.bytes.size();
    if (total > std::numeric_limits<uint32_t>::max() ||
        entries.size() > std::numeric_limits<uint32_t>::max()) {
        error = "the pack would be larger than 4 GiB";
        return false;
    }
    pack.clear();
    pack.reserve(total);
    pack.append(kMagic, 4);
    PutLE32(pack, static_cast<uint32_t>(entries.size()));
    uint64_t offset = directory;
    for (const PackEntry& e : entries) {
        pack += static_cast<char>(e.name.size());
        pack += e.name;
        PutLE32(pack, static_cast<uint32_t>(offset));
        PutLE32(pack, static_cast<uint32_t>(e.bytes.size()));
        offset += e.bytes.size();
    }
    for (const PackEntry& e : entries)
        pack += e.bytes;
    return true;
}

bool WritePack(const std::string& path, const std::vector<PackEntry>& entries, std::string& error) {
    std::string pack;
    if (!BuildPack(entries, pack, error)) return false;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(pack.data(), static_cast<std::streamsize>(pack.size()));
    // Closing flushes the buffered bytes, so the check below also catches a write that fails this
    // late, as well as a failed open.
    out.close();
    if (!out) {
        error = "cannot write " + path;
        return false;
    }
    return true;
}

bool CollectFolder(const std::string& folder, std::vector<PackEntry>& entries, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::recursive_directory_iterator it(folder, ec), end;
    if (ec) {
        error = "cannot list " + folder;
        return false;
    }
    std::vector<std::string> names;
    for (; it != end; it.increment(ec)) {
        if (ec) {
            error = "cannot list " + folder;
            return false;
        }
        std::string leaf = it->path().filename().string();
        if (it->is_directory() && (leaf == ".svn" || leaf == ".cvs")) {
            // Skipping the entry alone would still let the next increment descend into the folder.
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file()) names.push_back(fs::relative(it->path(), folder).generic_string());
    }
    // Directory iteration has no specified order; sorting makes the entry order repeatable.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        std::ifstream in(fs::path(folder) / name, std::ios::binary);
        if (!in) {
            error = "cannot read " + name;
            return false;
        }
        entries.push_back({name, std::string(std::istreambuf_iterator<char>(in), {})});
    }
    return true;
}

} // namespace qfpack
