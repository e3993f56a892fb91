// Cost of pack files: mounting a 64 MB pack of 64 one-megabyte entries, the
// memory that mounting makes resident (the pack is mapped, not copied),
// opening and reading one 1 MB entry whole, in 4 KB pieces (as the decoders
// read) and a byte at a time (as line readers do).
#include "engine/platform/file.h"
#include "engine/platform/filemap.h"
#include "engine/platform/filesystem.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Writes a pack file into a scratch folder, mounts it through the engine's file layer and times
// three ways of reading its entries. The pack is a little-endian directory, whose numbers PutLE32
// appends lowest byte first, followed by the entry data. Memory is sampled around the mount and
// before the first read, because reading would bring data pages in and hide the cost of mounting.
// The read loops check the amount or content they got, and a mismatch ends the program with 1
// before any figure is printed.
void PutLE32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

// The second field of statm is the resident size in pages; the factor 4 presumes 4 KB pages. The
// figure covers the whole process, so only a difference between two calls says something about one
// step.
long ResidentKb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

double MsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

int main() {
    using namespace ZB50;
    namespace fs = std::filesystem;
    constexpr uint32_t kEntries = 64;
    constexpr uint32_t kEntrySize = 1u << 20;

    std::random_device random;
    fs::path root = fs::temp_directory_path() / ("zb-bench-pack-" + std::to_string(random()));
    fs::create_directories(root / "assets");
    {
        std::string directory = "QFPK";
        PutLE32(directory, kEntries);
        // Data starts after the 8 bytes of magic and count and 64 directory records of 21 bytes: a
        // length byte, a 12-character name, and offset and size at 4 bytes each. That is 8 + 1344
        // = 1352, and entry 1 starts at 1352 + 1048576 = 1049928.
        uint32_t offset = 8 + kEntries * (1 + 12 + 8);
        for (uint32_t i = 0; i < kEntries; ++i) {
            char name[16];
            // Three digits make the name exactly 12 characters, as the length byte and the offset
            // sum above require. This holds up to entry 999.
            std::snprintf(name, sizeof name, "e%03u.bin.pak", i);
            directory += static_cast<char>(12);
            directory.append(name, 12);
            PutLE32(directory, offset + i * kEntrySize);
            PutLE32(directory, kEntrySize);
        }
        // The stream closes at the end of this block, so the pack is fully written out before it
        // is mounted.
        std::ofstream out(root / "assets" / "big.qfp", std::ios::binary);
        out << directory;
        std::string block(kEntrySize, 'x');
        for (uint32_t i = 0; i < kEntries; ++i)
            out << block;
    }
    fs::current_path(root);

    long before = ResidentKb();
    auto start = std::chrono::steady_clock::now();
    MountPackFilesInFolder("assets");
    double mountMs = MsSince(start);
    long mountKb = ResidentKb() - before;

    std::vector<char> buffer(kEntrySize);
    constexpr int kReads = 200;
    start = std::chrono::steady_clock::now();
    // 200 reads over 64 entries make three full rounds and 8 more, so the mean mixes first reads
    // of an entry with repeated ones.
    for (int r = 0; r < kReads; ++r) {
        TFile file;
        char name[16];
        std::snprintf(name, sizeof name, "e%03u.bin.pak", static_cast<unsigned>(r % kEntries));
        if (!file.Open(name, kFileRead) ||
            file.Read(buffer.data(), kEntrySize) != static_cast<int32_t>(kEntrySize))
            return 1;
    }
    double readMs = MsSince(start) / kReads;

    constexpr int32_t kPiece = 4096;
    start = std::chrono::steady_clock::now();
    for (int r = 0; r < kReads; ++r) {
        TFile file;
        char name[16];
        std::snprintf(name, sizeof name, "e%03u.bin.pak", static_cast<unsigned>(r % kEntries));
        if (!file.Open(name, kFileRead)) return 1;
        int64_t total = 0;
        // A full entry takes 256 pieces and one more call that returns no data and ends the loop.
        for (int32_t got; (got = file.Read(buffer.data(), kPiece)) > 0;)
            total += got;
        if (total != kEntrySize) return 1;
    }
    double pieceMs = MsSince(start) / kReads;

    constexpr int kByteReads = 8;
    start = std::chrono::steady_clock::now();
    int64_t sum = 0;
    for (int r = 0; r < kByteReads; ++r) {
        TFile file;
        if (!file.Open("e000.bin.pak", kFileRead)) return 1;
        // A negative result ends the entry, so each byte has to arrive as a value from 0 up.
        for (int c; (c = FileGetc(&file)) >= 0;)
            sum += c;
    }
    double byteNs = MsSince(start) * 1e6 / (double{kEntrySize} * kByteReads);
    // Each byte is 'x', 120 in ASCII, so the sum must be 120 * 1048576 * 8 = 1006632960; a lost or
    // altered byte would normally show here.
    if (sum != int64_t{'x'} * kEntrySize * kByteReads) return 1;

    std::printf("pack_mount_ms_64_entries %.3f\n", mountMs);
    std::printf("pack_mount_resident_kb_of_65536 %ld\n", mountKb);
    std::printf("pack_open_and_read_1mb_ms %.3f\n", readMs);
    std::printf("pack_read_1mb_in_4kb_pieces_ms %.3f\n", pieceMs);
    std::printf("pack_getc_ns_per_byte %.2f\n", byteNs);

    // The file layer lets go of the pack and the process leaves the folder before the folder is
    // deleted.
    ResetFileLayer();
    fs::current_path(fs::temp_directory_path());
    fs::remove_all(root);
    return 0;
}
