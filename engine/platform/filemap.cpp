/*
 * Maps pack files and makes their entries openable by name. Mounting resolves the pack's name to a
 * disk file, maps it, checks its whole directory and only then stores the mapping in the pack list
 * and one location per entry in the path map. A location holds the pack's index in that list, so a
 * pack mounted again under the same name takes its old slot. An opened entry shares ownership of
 * the mapping, which therefore outlives unmounting the pack. The list has its own mutex, taken
 * after the path map's where both are needed.
 */
#include "engine/platform/filemap.h"

#include "engine/platform/filesystem.h"
#include "engine/platform/folderiterator.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/mutex.h"
#include "engine/platform/pathhelpers.h"
#include "port/os/files.h"

#include <algorithm>
#include <cstring>

namespace ZB50 {

namespace {

constexpr char kPackExtension[] = ".qfp";
constexpr char kPackFolderPrefix[] = "::assets/";

TMutex& PackListMutex() {
    static TMutex mutex;
    return mutex;
}

std::vector<TFileMapHandler>& PackList() {
    // The list is created on first use and handed out by reference, so callers must hold
    // PackListMutex as long as they use it or an element of it.
    static std::vector<TFileMapHandler> list;
    return list;
}

uint32_t ReadLE32(const uint8_t* p) {
    // The bytes 10 02 00 00 (hex) give 0x210, or 528. Building the value byte by byte works at odd
    // addresses, which names of varying length cause, and on hosts of either byte order.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// A plain asset name: not empty, relative, no ".." component, no ':' (so no
// pack entry can stand for a "user:" or "::" name) and no zero byte.
bool IsPlainAssetName(const uint8_t* name, size_t length) {
    if (length == 0) return false;
    // A zero byte has to be ruled out first: the path check gets a C string and would judge only
    // the part before it.
    if (std::memchr(name, 0, length) || std::memchr(name, ':', length)) return false;
    std::string text(reinterpret_cast<const char*>(name), length);
    return IsPathInside(text.c_str());
}

} // namespace

// ---- mapping -----------------------------------------------------------------

bool TFileMapHandler::Open(const TString& path) {
    Close();
    const char* text = path.c_str();
    if (std::strncmp(text, "::", 2) == 0) text += 2;
    TString full = FullPathOf(text);
    if (full.IsEmpty()) return false;
    auto data = std::make_shared<TFileMapData>();
    if (!data->file.Open(full.c_str())) return false;
    data->name = mName;
    mData = std::move(data);
    return true;
}

bool TFileMapHandler::OpenNamed(const TString& name, const TString& path) {
    // The name is set before Open, which puts it into the shared mapping data; TFlatFileMap::Read
    // takes it from there for its log line.
    mName = name;
    return Open(path);
}

// ---- pack entries ------------------------------------------------------------

bool TFlatFileMap::Open(const TFileLocation& location, int mode) {
    TMutexLock lock(PackListMutex());
    Close();
    if (location.kind != TFileLocation::kPackEntry || location.pack < 0) return false;
    const auto& list = PackList();
    if (static_cast<size_t>(location.pack) >= list.size()) return false;
    // This refers into the list, which a mount in another thread could reallocate, so the lock is
    // held to the end of the open.
    const TFileMapHandler& pack = list[static_cast<size_t>(location.pack)];
    // An entry left from an earlier mount of the slot may not fit the pack
    // now mapped there.
    if (!pack.GetView() || uint64_t{location.offset} + location.size > pack.GetViewSize()) {
        LogLine(FormatTyped(TString("error reading %s from flat file"), location.Describe()));
        return false;
    }
    // Logged when the cut was found.
    if (pack.GetData()->file.IsCutShort()) return false;
    mMapping = pack.GetData();
    mStart = pack.GetView() + location.offset;
    mOffset = location.offset;
    mSize = location.size;
    mMode = mode;
    mPosition = 0;
    mEof = false;
    return true;
}

void TFlatFileMap::Close() {
    mMapping.reset();
    mStart = nullptr;
    mOffset = 0;
    mSize = 0;
    mPosition = 0;
    mEof = true;
}

void TFlatFileMap::Unget() {
    Seek(-1, kSeekCurrent);
    mEof = false;
}

void TFlatFileMap::Seek(int32_t offset, int origin) {
    int64_t target = origin == kSeekCurrent ? int64_t{mPosition} + offset
                     : origin == kSeekEnd   ? int64_t{mSize} + offset
                                            : offset;
    if (target > mSize) {
        mPosition = mSize;
        return;
    }
    // Never before the entry's first byte.
    mPosition = static_cast<uint32_t>(std::max<int64_t>(target, 0));
    mEof = false;
}

int32_t TFlatFileMap::Read(void* buffer, int32_t count) {
    if (!mStart || !buffer || count <= 0) return 0;
    uint32_t left = mPosition < mSize ? mSize - mPosition : 0;
    uint32_t n = std::min(static_cast<uint32_t>(count), left);
    if (static_cast<uint32_t>(count) > left) mEof = true;
    if (n && !mMapping->file.CopyOut(size_t{mOffset} + mPosition, buffer, n)) {
        // The exchange lets one reader write the message, however many entries or threads use this
        // mapping. The read then ends like one at the end of the file, so loops over the entry
        // stop.
        if (!mMapping->cutLogged.exchange(true))
            LogLine(
                FormatTyped(TString("ERROR: pack %s was cut short while the game ran (an update or a copy "
                                    "over it?): its entries are missing until the game starts again"),
                            mMapping->name));
        mEof = true;
        return 0;
    }
    mPosition += n;
    return static_cast<int32_t>(n);
}

// ---- packs -------------------------------------------------------------------

namespace {

// The directory walk over bytes that copy(offset, out, count) hands out, so
// that a mapped pack is read through its guarded copy: one cut short while
// it is mounted is refused, not a signal.
template <typename Copy>
bool ParseDirectory(const Copy& copy, size_t size, std::vector<TPackEntry>& entries, TString& error) {
    // A refused directory leaves the entries read before the bad one in the list, so callers use
    // it only after true.
    entries.clear();
    uint8_t header[kPackHeaderSize];
    if (size < kPackHeaderSize || !copy(0, header, kPackHeaderSize) ||
        std::memcmp(header, kPackMagic, 4) != 0) {
        error = "no pack header";
        return false;
    }
    // The count comes from the file. Dividing the room left by the smallest entry avoids a product
    // that could overflow, and the subtraction cannot wrap because shorter files were refused
    // above.
    uint32_t count = ReadLE32(header + 4);
    // Checked before anything is allocated for it.
    if (count > (size - kPackHeaderSize) / kPackMinEntrySize) {
        error = FormatTyped(TString("its directory of %u entries runs past the end of the file"), count);
        return false;
    }
    entries.reserve(count);
    size_t pos = kPackHeaderSize;
    uint64_t total = 0;
    // One entry: the length byte, up to 255 name bytes, offset and size.
    uint8_t record[1 + 255 + 8];
    for (uint32_t i = 0; i < count; ++i) {
        // The position is tested first so that size - pos cannot wrap; then the length byte is
        // read, and then the rest must fit. A 5-byte name makes an entry of 1 + 5 + 8 = 14 bytes,
        // with the offset right after the name and the size 4 bytes later.
        if (pos >= size || !copy(pos, record, 1) || size - pos < size_t{1} + record[0] + 8 ||
            !copy(pos + 1, record + 1, size_t{record[0]} + 8)) {
            error = FormatTyped(TString("its directory is cut short at entry %u"), i);
            return false;
        }
        const size_t length = record[0];
        const uint8_t* name = record + 1;
        TPackEntry entry;
        entry.name = TString(reinterpret_cast<const char*>(name), static_cast<int32_t>(length));
        entry.offset = ReadLE32(name + length);
        entry.size = ReadLE32(name + length + 4);
        pos += 1 + length + 8;
        if (!IsPlainAssetName(name, length)) {
            error = FormatTyped(TString("entry %u has the name '%s', which is not a plain asset name"), i,
                                entry.name);
            return false;
        }
        // Added in 32 bits, offset 0xFFFFFFF0 and size 0x20 would wrap to 0x10 and pass.
        if (uint64_t{entry.offset} + entry.size > size) {
            error = FormatTyped(TString("entry %s lies outside the file"), entry.name);
            return false;
        }
        // Entries sharing bytes would let reading them all cost the square of the file.
        total += entry.size;
        // In a 100-byte file, two entries of 60 bytes at offset 40 each pass the test above, but
        // here the second brings the total to 120 and the pack is refused.
        if (total > size) {
            error = FormatTyped(TString("its entries up to %s hold more bytes than the file (%u)"),
                                entry.name, static_cast<unsigned>(size));
            return false;
        }
        entries.push_back(std::move(entry));
    }
    return true;
}

} // namespace

bool ParsePackDirectory(const uint8_t* bytes, size_t size, std::vector<TPackEntry>& entries, TString& error) {
    // This copy cannot fail and checks nothing; ParseDirectory tests each range against size
    // first, so size must be the true byte count.
    const auto copy = [bytes](size_t offset, void* out, size_t count) {
        std::memcpy(out, bytes + offset, count);
        return true;
    };
    if (!bytes) {
        entries.clear();
        error = "no pack header";
        return false;
    }
    return ParseDirectory(copy, size, entries, error);
}

uint64_t PackDirectoryPrice(const std::vector<TPackEntry>& entries) {
    // A text's handle, body and bytes (at least 16); a map node's links and colour.
    const auto text = [](size_t bytes) {
        return uint64_t{sizeof(TString) + sizeof(TStringBody)} + std::max<uint64_t>(bytes + 1, 16);
    };
    constexpr uint64_t kNodeBytes = 48;
    uint64_t bytes = 0;
    for (const TPackEntry& entry : entries) {
        const size_t length = static_cast<size_t>(entry.name.ByteLength());
        // Each name is charged twice, for the entry in the list and for its key in the path map,
        // where the location is stored beside it.
        bytes += sizeof(TPackEntry) + text(length) + kNodeBytes + text(length) + sizeof(TFileLocation);
    }
    return bytes;
}

bool MountPackFile(const TString& packName) {
    InitFileLayerLocks();
    // Other code that needs both locks has to take them in this order, or two threads could each
    // wait for the other.
    TMutexLock pathLock(GetPathMapMutex());
    TMutexLock packLock(PackListMutex());
    auto& list = PackList();

    // This value stands for a new slot. A pack of the same name found below gives its slot
    // instead; its old mapping is closed before the new file is checked, so a failure further down
    // leaves that slot closed.
    size_t index = list.size();
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i].GetName() == packName) {
            list[i].Close();
            index = i;
            break;
        }
    }

    TFileLocation location = ResolveLocation(packName, true);
    if (location.kind != TFileLocation::kDisk) return false;
    // One open: the bytes whose header is checked are the bytes mapped, and a
    // pipe in the pack's place is refused there instead of waited on.
    TFileMapHandler handler;
    if (!handler.OpenNamed(packName, location.path)) {
        const std::string path = location.path.c_str();
        if (port::PathExists(path) && !port::IsRegularFile(path))
            LogLine(FormatTyped(TString("Refused pack %s: it is a folder, device or pipe, not a file"),
                                packName));
        return false;
    }
    const port::MappedFile& mapped = handler.GetData()->file;
    char magic[4];
    if (!mapped.CopyOut(0, magic, 4) || std::memcmp(magic, kPackMagic, 4) != 0) return false;

    std::vector<TPackEntry> entries;
    TString error;
    const auto copy = [&mapped](size_t offset, void* out, size_t count) {
        return mapped.CopyOut(offset, out, count);
    };
    if (!ParseDirectory(copy, mapped.Size(), entries, error)) {
        if (mapped.IsCutShort()) error = "it was cut short while it was read";
        LogLine(FormatTyped(TString("Refused pack %s: %s"), packName, error));
        return false;
    }

    // The index has to match the slot used here, as the entries below record it.
    if (index == list.size())
        list.push_back(handler);
    else
        list[index] = handler;

    for (const TPackEntry& entry : entries)
        SetPathMapEntry(entry.name,
                        TFileLocation::PackEntry(static_cast<int32_t>(index), entry.offset, entry.size));
    return true;
}

void MountPackFilesInFolder(const TString& folder, bool linksInwardOnly, size_t mostEntries) {
    FolderIterator search;
    if (!search.Open(folder)) return;
    const std::string real = linksInwardOnly ? port::RealPath(folder.c_str()) : std::string();
    std::vector<TString> packs;
    TString name;
    bool isFolder = false;
    bool isLink = false;
    size_t entries = 0;
    while (search.Next(name, &isFolder, &isLink)) {
        // A folder of millions of names costs no more than a scan may.
        if (++entries > mostEntries) {
            // The count covers folders and files that are no packs too; the packs found up to here
            // are still mounted.
            LogLine(FormatTyped(TString("Packs in %s: stopped after %llu entries"), folder,
                                static_cast<unsigned long long>(mostEntries)));
            break;
        }
        if (isFolder || !std::strstr(name.c_str(), kPackExtension)) continue;
        // A link to a file outside the folder mounts nothing from there.
        if (linksInwardOnly && isLink &&
            !port::IsRealPathWithin(port::RealPath((folder + "/" + name).c_str()), real)) {
            LogLine(FormatTyped(TString("Refused pack %s: it is a link to a file outside %s"), name, folder));
            continue;
        }
        packs.push_back(name);
    }
    // Folder order depends on the file system; sorting fixes the mount order, and with it the slot
    // numbers of new packs.
    std::sort(packs.begin(), packs.end());
    for (const TString& pack : packs)
        MountPackFile(TString(kPackFolderPrefix) + pack);
}

int32_t GetMountedPackCount() {
    TMutexLock lock(PackListMutex());
    return static_cast<int32_t>(PackList().size());
}

TFileMapHandler GetMountedPack(int32_t index) {
    TMutexLock lock(PackListMutex());
    if (index < 0 || static_cast<size_t>(index) >= PackList().size()) return TFileMapHandler();
    return PackList()[static_cast<size_t>(index)];
}

void UnmountAllPacks() {
    TMutexLock lock(PackListMutex());
    // The path map keeps its entries: opening one fails on the index test until a pack takes that
    // slot again.
    PackList().clear();
}

} // namespace ZB50
