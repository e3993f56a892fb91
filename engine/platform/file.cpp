/*
 * Turns a virtual name into one open file object and passes later calls on to it. Open closes what
 * was open, resolves the name to a typed location, lets the location's kind pick the object and
 * keeps that object only once it has opened, so holding one means the file is open. The
 * stdio-style functions wrap a heap-allocated TFile, from OpenFile to FileClose, and treat a null
 * handle like a closed file.
 */
#include "engine/platform/file.h"

#include "engine/platform/filemap.h"
#include "engine/platform/filesystem.h"
#include "engine/platform/pathhelpers.h"
#include "port/os/files.h"

#include <cstring>

namespace ZB50 {

namespace {

constexpr char kBufferName[] = "buffer:";

// Creates the folders between a data folder and the file a location names.
void MakeFoldersBelow(const TString& folder, const TString& location) {
    // With the folder "/u/save" and the location "/u/save/a/b/c.txt" this makes "/u/save/a" and
    // then "/u/save/a/b"; the last part has no slash after it and is left as the file's name. The
    // test for '/' right after the prefix keeps "/u/save2/x" from counting as inside.
    size_t folderBytes = std::strlen(folder.c_str());
    const char* path = location.c_str();
    if (folderBytes == 0 || std::strncmp(path, folder.c_str(), folderBytes) != 0 || path[folderBytes] != '/')
        return;
    std::string base(folder.c_str());
    const char* rest = path + folderBytes + 1;
    for (const char* slash = std::strchr(rest, '/'); slash; slash = std::strchr(rest, '/')) {
        base += '/';
        base.append(rest, static_cast<size_t>(slash - rest));
        if (!port::PathAccessible(base, true)) port::MakeFolder(base);
        rest = slash + 1;
    }
}

} // namespace

TFile::TFile() {
    InitFileLayerLocks();
}

TFile::~TFile() = default;

bool TFile::Open(const TString& name, int mode) {
    // Closing first means that a failed open leaves the TFile closed, not on its old file. The
    // reason set next stands when the name resolves to no location.
    Close();
    mRefusal = TOpenRefusal::kMissing;
    const int plain = mode & kFileModeMask;
    if (name == kBufferName) {
        mData = std::make_unique<TStringFileData>();
        mRefusal = TOpenRefusal::kNone;
        return mData->Open(TFileLocation(), plain);
    }
    TFileLocation location = ResolveLocation(name, plain == kFileRead);
    std::unique_ptr<TFileData> data;
    switch (location.kind) {
    case TFileLocation::kPackEntry:
        data = std::make_unique<TFlatFileMap>();
        break;
    case TFileLocation::kMemory:
        data = std::make_unique<TMemoryFile>();
        break;
    case TFileLocation::kDisk: {
        // Opening a stream creates no folders, so they have to exist before the disk file is
        // opened for writing; a plain read creates nothing.
        if (plain >= kFileWrite && plain <= kFileReadWrite) {
            MakeFoldersBelow(GetUserFolder(), location.path);
            MakeFoldersBelow(GetCommonFolder(), location.path);
        }
        auto disk = std::make_unique<TDiskFileData>();
        const bool opened = disk->Open(location, mode);
        mRefusal = disk->GetRefusal();
        if (!opened) return false;
        mData = std::move(disk);
        return true;
    }
    default:
        return false;
    }
    // These objects get the mode without kFileNoLinks: a read with that flag is 0x100, which
    // TMemoryFile would take for a write mode and refuse.
    if (!data->Open(location, plain)) {
        // A pack entry whose bytes the pack no longer holds is as missing.
        mRefusal =
            location.kind == TFileLocation::kPackEntry ? TOpenRefusal::kMissing : TOpenRefusal::kFailed;
        return false;
    }
    mRefusal = TOpenRefusal::kNone;
    mData = std::move(data);
    return true;
}

const char* DescribeOpenRefusal(TOpenRefusal refusal) {
    switch (refusal) {
    case TOpenRefusal::kNone:
        return "";
    case TOpenRefusal::kMissing:
        return "there is no such file";
    case TOpenRefusal::kNotRegular:
        return "it is a folder, device or pipe, not a file";
    case TOpenRefusal::kLink:
        return "it is a symbolic link, which is not followed";
    case TOpenRefusal::kHardLinked:
        return "it has another name too (a hard link), so writing would change another file";
    default:
        return "it cannot be opened";
    }
}

void TFile::Close() {
    mData.reset();
}

void TFile::Unget() {
    if (mData) mData->Unget();
}

void TFile::Seek(int32_t offset, int origin) {
    if (mData) mData->Seek(offset, origin);
}

int32_t TFile::GetSize() {
    return mData ? mData->GetSize() : 0;
}

int32_t TFile::Tell() {
    return mData ? mData->Tell() : -1;
}

int32_t TFile::Read(void* buffer, int32_t count) {
    return mData ? mData->Read(buffer, count) : 0;
}

int32_t TFile::Write(const void* bytes, int32_t count) {
    return mData ? mData->Write(bytes, count) : 0;
}

bool TFile::Eof() {
    return mData ? mData->Eof() : true;
}

bool TFile::Flush() {
    return mData && mData->Flush();
}

const uint8_t* TFile::GetBuffer() {
    return mData ? mData->GetBuffer() : nullptr;
}

TFile* OpenFile(const TString& name, int mode) {
    auto file = std::make_unique<TFile>();
    // On success the caller owns the handle and ends it with FileClose; on failure the unique_ptr
    // deletes it.
    return file->Open(name, mode) ? file.release() : nullptr;
}

TFile* OpenFileByName(const char* name, int mode) {
    return name ? OpenFile(TString(name), mode) : nullptr;
}

// ---- stdio-style functions ---------------------------------------------------

void FileClose(TFile* file) {
    delete file;
}

void FileSeek(TFile* file, int32_t offset, int origin) {
    if (file) file->Seek(offset, origin);
}

int32_t FileTell(TFile* file) {
    return file ? file->Tell() : -1;
}

int32_t FileRead(TFile* file, void* buffer, int32_t count) {
    return file ? file->Read(buffer, count) : 0;
}

int32_t FileWrite(TFile* file, const void* bytes, int32_t count) {
    return file ? file->Write(bytes, count) : 0;
}

bool FileEof(TFile* file) {
    return !file || file->Eof();
}

int FileGetc(TFile* file) {
    // A disk file reports its end only after a read ran past it, so the count from Read has to be
    // checked as well.
    if (!file || file->Eof()) return -1;
    uint8_t byte;
    return file->Read(&byte, 1) == 1 ? byte : -1;
}

// The byte passed in is ignored: the file object goes back by its own last byte.
void FileUngetc(int, TFile* file) {
    if (file) file->Unget();
}

bool FileError(TFile* file) {
    return !file || !file->IsOpen();
}

char* FileGets(TFile* file, char* buffer, int32_t size) {
    if (!file || !buffer || size <= 0) return nullptr;
    int32_t stored = 0;
    bool ended = false; // a read gave nothing
    // One byte stays free for the terminator. With size 4, "ab\r\n" comes back as "ab\n", while
    // "abc\r\n" gives "abc" and leaves the line end for the next call.
    while (stored < size - 1) {
        uint8_t byte;
        if (file->Read(&byte, 1) != 1) {
            ended = true;
            break;
        }
        if (byte == '\r') {
            uint8_t next;
            if (file->Read(&next, 1) == 1) {
                if (next == '\n') {
                    buffer[stored++] = '\n';
                    break;
                }
                // The byte after a lone "\r" belongs to what follows and is read again on the next
                // round or call.
                file->Unget();
            }
            buffer[stored++] = '\r';
            continue;
        }
        buffer[stored++] = static_cast<char>(byte);
        if (byte == '\n') break;
    }
    buffer[stored] = 0;
    // Only an empty read at the end is the end: a last line without "\n"
    // still comes back.
    return stored == 0 && (ended || file->Eof()) ? nullptr : buffer;
}

TString ReadFileToString(TFile& file) {
    const uint8_t* bytes = file.GetBuffer();
    int32_t size = file.GetSize();
    if (!bytes || size <= 0) return TString();
    return TString(reinterpret_cast<const char*>(bytes), size);
}

} // namespace ZB50
