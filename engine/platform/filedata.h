#pragma once

// The file objects behind a TFile: a disk file, a registered memory range,
// the growing in-memory text file "buffer:" (and, in filemap.h, a pack
// entry). Each is opened on a typed location; a closed object answers every
// operation with a neutral value.

#include "engine/platform/tstring.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace ZB50 {

// Open modes.
constexpr int kFileRead = 0;
constexpr int kFileWrite = 1;
constexpr int kFileAppend = 2;
constexpr int kFileReadWrite = 3;
// Added to a mode: a symbolic link in a disk file's place is refused, not
// followed (a file others may replace by a link to one of the player's), and
// so is a file with another name too (a hard link to one of the player's).
constexpr int kFileNoLinks = 0x100;
constexpr int kFileModeMask = 0xFF;

// Seek origins; not the stdio ones.
constexpr int kSeekCurrent = 0;
constexpr int kSeekStart = 1;
constexpr int kSeekEnd = 2;

// Where a virtual name leads. The kind is stored, never guessed from the text.
struct TFileLocation {
    enum TKind { kNone, kDisk, kPackEntry, kMemory };

    TKind kind = kNone;
    TString path;                     // kDisk: a real path
    int32_t pack = -1;                // kPackEntry: index in the pack list
    uint32_t offset = 0;              // kPackEntry: first byte in the pack
    uint32_t size = 0;                // kPackEntry, kMemory: byte count
    const uint8_t* address = nullptr; // kMemory: first byte

    static TFileLocation Disk(const TString& path);
    static TFileLocation PackEntry(int32_t pack, uint32_t offset, uint32_t size);
    static TFileLocation Memory(const void* address, uint32_t size);

    bool IsEmpty() const { return kind == kNone; }
    // For log lines: the path, "@pack:offset,size" or "&address,size".
    TString Describe() const;
};

class TFileData {
public:
    virtual ~TFileData() = default;
    virtual bool Open(const TFileLocation& location, int mode) = 0;
    virtual void Close() = 0;
    virtual void Unget() = 0;
    virtual void Seek(int32_t offset, int origin) = 0;
    virtual int32_t GetSize() = 0;
    virtual int32_t Tell() = 0;
    virtual int32_t Read(void* buffer, int32_t count) = 0;
    virtual int32_t Write(const void* bytes, int32_t count) = 0;
    virtual bool Eof() = 0;
    // Hands what was written to the system, so that other readers see it and
    // the end of the process loses none of it; false when that fails.
    virtual bool Flush() { return true; }
    virtual const uint8_t* GetBuffer() { return nullptr; }
    // What names the file itself, the same however it was reached (a disk
    // file's device and inode); empty when there is nothing to tell.
    virtual std::string GetIdentity() const { return std::string(); }
    // False when the file is no longer at the place it was opened from
    // (deleted, moved or replaced since); true for files that have no place.
    virtual bool IsAtItsPlace() const { return true; }
};

// Why a disk file did not open.
enum class TOpenRefusal { kNone, kMissing, kNotRegular, kLink, kHardLinked, kFailed };

// A regular file only: a folder, device or pipe is refused (never opened,
// never waited on), and its size is the open file's, never found by seeking.
class TDiskFileData : public TFileData {
public:
    ~TDiskFileData() override;
    // Stream modes "wb", "ab", "rb+", and "rb" for any other mode; with
    // kFileNoLinks added a symbolic link in the file's place is refused.
    bool Open(const TFileLocation& location, int mode) override;
    void Close() override;
    // Pushes back the last byte read, once.
    void Unget() override;
    void Seek(int32_t offset, int origin) override;
    int32_t GetSize() override;
    int32_t Tell() override;
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void* bytes, int32_t count) override;
    bool Eof() override;
    bool Flush() override;
    // "disk:<device>:<inode>".
    std::string GetIdentity() const override;
    bool IsAtItsPlace() const override;

    // The reason the last Open failed (kNone after one that worked).
    TOpenRefusal GetRefusal() const { return mRefusal; }

private:
    std::FILE* mStream = nullptr;
    std::string mPath;
    bool mWriting = false;
    bool mNoLinks = false;
    int mLastByte = -1;
    TOpenRefusal mRefusal = TOpenRefusal::kNone;
};

// Read-only view of a registered memory range.
class TMemoryFile : public TFileData {
public:
    bool Open(const TFileLocation& location, int mode) override;
    void Close() override;
    void Unget() override;
    void Seek(int32_t offset, int origin) override;
    int32_t GetSize() override { return static_cast<int32_t>(mSize); }
    int32_t Tell() override { return static_cast<int32_t>(mPosition); }
    int32_t Read(void* buffer, int32_t count) override;
    int32_t Write(const void*, int32_t) override { return 0; }
    bool Eof() override { return mPosition == mSize; }
    std::string GetIdentity() const override;

private:
    const uint8_t* mStart = nullptr;
    uint32_t mPosition = 0;
    uint32_t mSize = 0;
    int mMode = kFileRead;
};

// The growing text file behind "buffer:"; its content is not terminated.
class TStringFileData : public TFileData {
public:
    bool Open(const TFileLocation& location, int mode) override;
    void Close() override;
    void Unget() override;
    void Seek(int32_t offset, int origin) override;
    int32_t GetSize() override { return static_cast<int32_t>(mSize); }
    int32_t Tell() override { return static_cast<int32_t>(mPosition); }
    int32_t Read(void* buffer, int32_t count) override;
    // Capacity doubles, plus twice the count when that is still too small.
    int32_t Write(const void* bytes, int32_t count) override;
    bool Eof() override { return mEof; }
    const uint8_t* GetBuffer() override { return mContent.get(); }

    uint32_t GetCapacity() const { return mCapacity; }

private:
    int mMode = kFileRead;
    std::unique_ptr<uint8_t[]> mContent;
    uint32_t mCapacity = 0;
    uint32_t mSize = 0;
    uint32_t mPosition = 0;
    bool mEof = true;
};

} // namespace ZB50
