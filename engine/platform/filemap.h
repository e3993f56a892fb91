#pragma once

// Pack files: one file of the asset folder bundling many asset files, mapped
// read-only as a whole. Mounting enters every entry of a pack in the path map
// with a pack-entry location; a TFlatFileMap then reads the entry straight
// from the mapping, so opening costs no disk read and a read is one copy of
// the bytes asked for.
//
// Pack layout, little-endian, no padding: "QFPK", entry count n, then n
// entries of name length (1 byte), name, offset (4), size (4). A pack is
// refused at mount, with a log line, unless every directory entry and every
// entry's bytes lie inside the file, every name is a plain asset name and
// the entries' sizes add up to no more than the file's (the pack tool lays
// them one after another), so reading them all costs at most the file.

#include "engine/platform/filedata.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/tstring.h"
#include "port/os/mappedfile.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZB50 {

constexpr char kPackMagic[] = "QFPK";
constexpr size_t kPackHeaderSize = 8;
// Name length byte, an empty name, offset and size.
constexpr size_t kPackMinEntrySize = 9;

// One mapping, shared by the pack list's slot and every open entry of it; it
// is unmapped when the last share goes. Entries copy out of it through
// MappedFile::CopyOut: a pack cut short while the game runs fails that read
// instead of killing the game, and from then on the pack's entries are
// missing (its bytes may be another pack's being written in its place).
class TFileMapData {
public:
    port::MappedFile file;
    TString name; // the pack's virtual name, for the log
    // Whether the cut was logged: once a pack, whichever thread saw it.
    std::atomic<bool> cutLogged{false};
};

class TFileMapHandler {
public:
    TFileMapHandler() = default;
    virtual ~TFileMapHandler() = default;

    // Maps a real path (a leading "::" is cut, the path made absolute);
    // drops what the handler held first.
    bool Open(const TString& path);
    // Gives up this handler's share of its mapping.
    void Close() { mData.reset(); }
    // Remembers the name, then Open of the path.
    bool OpenNamed(const TString& name, const TString& path);

    const uint8_t* GetView() const { return mData ? mData->file.Data() : nullptr; }
    size_t GetViewSize() const { return mData ? mData->file.Size() : 0; }
    const TString& GetName() const { return mName; }
    const std::shared_ptr<TFileMapData>& GetData() const { return mData; }

private:
    std::shared_ptr<TFileMapData> mData;
    TString mName;
};

// Reads one pack entry; read-only in every mode. Holds a share of the pack's
// mapping, so the bytes stay valid if the pack is mounted again meanwhile.
// A pack found cut short fails the read that found it, with one log line a
// pack, and every open of its entries after that, as missing files do.
class TFlatFileMap : public TFileData {
public:
    bool Open(const TFileLocation& location, int mode) override;
    void Close() override;
    void Unget() override;
    void Seek(int32_t offset, int origin) override;
    int32_t GetSize() override { return static_cast<int32_t>(mSize); }
    int32_t Tell() override { return static_cast<int32_t>(mPosition); }
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void*, int32_t) override { return 0; }
    bool Eof() override { return mEof; }
    // The entry's bytes in the mapping: one entry however it was named.
    std::string GetIdentity() const override {
        return mStart ? "pack:" + std::to_string(reinterpret_cast<uintptr_t>(mStart)) + "," + std::to_string(mSize)
                      : std::string();
    }

    // The entry's first byte inside the mapped pack (null when closed).
    const uint8_t* GetAddress() const { return mStart; }

private:
    std::shared_ptr<TFileMapData> mMapping;
    const uint8_t* mStart = nullptr;
    uint32_t mOffset = 0; // of the entry's first byte in the pack
    uint32_t mSize = 0;
    uint32_t mPosition = 0;
    bool mEof = true;
    int mMode = kFileRead;
};

struct TPackEntry {
    TString name; // as stored
    uint32_t offset = 0;
    uint32_t size = 0;
};

// Checks a whole pack image and lists its entries; false with the reason in
// error when any part of it is malformed.
bool ParsePackDirectory(const uint8_t* bytes, size_t size, std::vector<TPackEntry>& entries, TString& error);

// What listing and mounting those entries holds: each entry, its name, and
// its path-map node under the name folded to lower case. The mapping itself
// is the file's pages, not the heap. The pack fuzz target checks the mount
// against it.
uint64_t PackDirectoryPrice(const std::vector<TPackEntry>& entries);

// Mounts the pack a virtual name leads to (a disk file). Mounting a name
// again reuses its slot. True when its entries were entered.
bool MountPackFile(const TString& packName);
// Mounts, in sorted order, every file directly in the real folder whose name
// contains ".qfp", each as "::assets/" + its name. A link to a pack is
// followed wherever it leads (an installation may link shared packs), unless
// linksInwardOnly: then only to one inside the folder (a data folder's).
// Looks at no more than mostEntries entries (a scan's bound), then stops
// with a line.
void MountPackFilesInFolder(const TString& folder, bool linksInwardOnly = false,
                            size_t mostEntries = kMostScanEntries);

int32_t GetMountedPackCount();
// A copy of a pack-list slot (empty when the index is out of range).
TFileMapHandler GetMountedPack(int32_t index);
// Empties the pack list; open entries keep their mappings.
void UnmountAllPacks();

} // namespace ZB50
