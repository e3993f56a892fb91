/*
 * Implements three file objects behind one interface: a stdio stream, a fixed range of memory and
 * a growing byte buffer. Each Open first closes what the object held, so an object can be opened
 * again. The two in-memory kinds keep their position between 0 and the size. End of file differs:
 * the disk and text files report it after a read that asked for more than was left, the memory
 * range as soon as its position reaches its size.
 */
#include "engine/platform/filedata.h"

#include "port/os/files.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace ZB50 {

namespace {

// A seek target in 64 bits, so that no offset can overflow.
int64_t SeekTarget(int64_t position, int64_t size, int32_t offset, int origin) {
    // From position 10 in 100 bytes, offset -4 gives 6 from the current place and 96 from the end;
    // an unknown origin counts as the start. The result is not limited to the file, so callers
    // have to do that.
    switch (origin) {
    case kSeekCurrent:
        return position + offset;
    case kSeekEnd:
        return size + offset;
    default:
        return offset;
    }
}

uint32_t BytesLeft(uint32_t position, uint32_t size) {
    return position < size ? size - position : 0;
}

} // namespace

// ---- locations ---------------------------------------------------------------

TFileLocation TFileLocation::Disk(const TString& path) {
    TFileLocation l;
    if (path.IsEmpty()) return l;
    l.kind = kDisk;
    l.path = path;
    return l;
}

TFileLocation TFileLocation::PackEntry(int32_t pack, uint32_t offset, uint32_t size) {
    TFileLocation l;
    l.kind = kPackEntry;
    l.pack = pack;
    l.offset = offset;
    l.size = size;
    return l;
}

TFileLocation TFileLocation::Memory(const void* address, uint32_t size) {
    TFileLocation l;
    if (!address) return l;
    l.kind = kMemory;
    l.address = static_cast<const uint8_t*>(address);
    l.size = size;
    return l;
}

TString TFileLocation::Describe() const {
    switch (kind) {
    case kDisk:
        return path;
    case kPackEntry:
        return TString::Format("@%d:%u,%u", pack, offset, size);
    case kMemory:
        return TString::Format("&%lu,%lu", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(address)),
                               static_cast<unsigned long>(size));
    default:
        return TString();
    }
}

// ---- disk files --------------------------------------------------------------

TDiskFileData::~TDiskFileData() {
    Close();
}

bool TDiskFileData::Open(const TFileLocation& location, int mode) {
    Close();
    mRefusal = TOpenRefusal::kMissing;
    if (location.kind != TFileLocation::kDisk || location.path.IsEmpty()) return false;
    const int plain = mode & kFileModeMask;
    const char* streamMode = plain == kFileWrite       ? "wb"
                             : plain == kFileAppend    ? "ab"
                             : plain == kFileReadWrite ? "rb+"
                                                       : "rb";
    port::OpenRefusal why = port::OpenRefusal::kNone;
    mStream = port::OpenRegularStream(location.path.c_str(), streamMode, (mode & kFileNoLinks) != 0, &why);
    // The port layer's reasons are translated one by one, so that filedata.h needs no port header;
    // one not listed becomes kFailed.
    switch (why) {
    case port::OpenRefusal::kNone:
        mRefusal = TOpenRefusal::kNone;
        break;
    case port::OpenRefusal::kMissing:
        mRefusal = TOpenRefusal::kMissing;
        break;
    case port::OpenRefusal::kNotRegular:
        mRefusal = TOpenRefusal::kNotRegular;
        break;
    case port::OpenRefusal::kLink:
        mRefusal = TOpenRefusal::kLink;
        break;
    case port::OpenRefusal::kHardLinked:
        mRefusal = TOpenRefusal::kHardLinked;
        break;
    default:
        mRefusal = TOpenRefusal::kFailed;
        break;
    }
    if (!mStream) return false;
    mPath = location.path.c_str();
    mWriting = plain >= kFileWrite && plain <= kFileReadWrite;
    mNoLinks = (mode & kFileNoLinks) != 0;
    return true;
}

void TDiskFileData::Close() {
    if (mStream) std::fclose(mStream);
    mStream = nullptr;
    mPath.clear();
    mWriting = false;
    mLastByte = -1;
}

void TDiskFileData::Unget() {
    if (!mStream || mLastByte < 0) return;
    // Standard C promises room for one pushed-back byte only, so the stored byte is given up here.
    // A successful push back also clears the end-of-file state.
    std::ungetc(mLastByte, mStream);
    mLastByte = -1;
}

void TDiskFileData::Seek(int32_t offset, int origin) {
    if (!mStream) return;
    // The numbers must be translated: the engine's 0 is the current position, while in common C
    // libraries 0 is SEEK_SET, the start.
    int whence = origin == kSeekCurrent ? SEEK_CUR : origin == kSeekEnd ? SEEK_END : SEEK_SET;
    std::fseek(mStream, offset, whence);
}

int32_t TDiskFileData::GetSize() {
    if (!mStream) return 0;
    // What stdio still holds for writing counts as written.
    if (mWriting) std::fflush(mStream);
    const int64_t size = port::StreamFileSize(mStream);
    // A failed query counts as 0, and a 3 GB file reports 2147483647, the largest value the return
    // type holds.
    return size < 0 ? 0 : static_cast<int32_t>(std::min<int64_t>(size, INT32_MAX));
}

int32_t TDiskFileData::Tell() {
    if (!mStream) return 0;
    long position = std::ftell(mStream);
    return position < 0 ? 0 : static_cast<int32_t>(std::min<long>(position, INT32_MAX));
}

int32_t TDiskFileData::Read(void* buffer, int32_t count) {
    if (!mStream || !buffer || count <= 0) return 0;
    size_t n = std::fread(buffer, 1, static_cast<size_t>(count), mStream);
    // A read that gives nothing keeps the earlier byte, so one Unget after reaching the end still
    // steps back to the last byte.
    if (n > 0) mLastByte = static_cast<const uint8_t*>(buffer)[n - 1];
    return static_cast<int32_t>(n);
}

int32_t TDiskFileData::Write(const void* bytes, int32_t count) {
    if (!mStream || !bytes || count <= 0) return 0;
    return static_cast<int32_t>(std::fwrite(bytes, 1, static_cast<size_t>(count), mStream));
}

bool TDiskFileData::Eof() {
    return !mStream || std::feof(mStream);
}

bool TDiskFileData::Flush() {
    return mStream != nullptr && std::fflush(mStream) == 0;
}

std::string TDiskFileData::GetIdentity() const {
    port::FileIdentity identity;
    if (!mStream || !port::StreamIdentity(mStream, identity)) return std::string();
    // Inode numbers repeat across devices, so both are needed.
    return "disk:" + std::to_string(identity.device) + ":" + std::to_string(identity.inode);
}

bool TDiskFileData::IsAtItsPlace() const {
    // Opened refusing links, the file stops being at its place once it has
    // another name too: what is written would show in that other file.
    return mStream != nullptr && port::StreamIsAt(mStream, mPath) &&
           (!mNoLinks || port::StreamLinkCount(mStream) == 1);
}

// ---- memory ranges -----------------------------------------------------------

bool TMemoryFile::Open(const TFileLocation& location, int mode) {
    Close();
    mMode = mode;
    if (mode >= kFileWrite || location.kind != TFileLocation::kMemory || !location.address) return false;
    // The range is not copied, so its owner has to keep the bytes alive while this object is open.
    mStart = location.address;
    mSize = location.size;
    return true;
}

std::string TMemoryFile::GetIdentity() const {
    if (!mStart) return std::string();
    return "memory:" + std::to_string(reinterpret_cast<uintptr_t>(mStart)) + "," + std::to_string(mSize);
}

void TMemoryFile::Close() {
    mStart = nullptr;
    mSize = 0;
    mPosition = 0;
}

void TMemoryFile::Unget() {
    Seek(-1, kSeekCurrent);
}

void TMemoryFile::Seek(int32_t offset, int origin) {
    int64_t target = SeekTarget(mPosition, mSize, offset, origin);
    // In a 10-byte range a seek to 15 stops at 10 and one to -3 stops at 0, so Unget at the start
    // does nothing.
    mPosition = static_cast<uint32_t>(std::clamp<int64_t>(target, 0, mSize));
}

int32_t TMemoryFile::Read(void* buffer, int32_t count) {
    if (!mStart || !buffer || count <= 0) return 0;
    uint32_t n = std::min(static_cast<uint32_t>(count), BytesLeft(mPosition, mSize));
    if (n) std::memcpy(buffer, mStart + mPosition, n);
    mPosition += n;
    return static_cast<int32_t>(n);
}

// ---- "buffer:" -----------------------------------------------------------------

bool TStringFileData::Open(const TFileLocation&, int mode) {
    Close();
    mMode = mode;
    mEof = false;
    return true;
}

void TStringFileData::Close() {
    mContent.reset();
    mCapacity = mSize = mPosition = 0;
    mEof = true;
}

void TStringFileData::Unget() {
    Seek(-1, kSeekCurrent);
    mEof = false;
}

void TStringFileData::Seek(int32_t offset, int origin) {
    int64_t target = SeekTarget(mPosition, mSize, offset, origin);
    // A seek beyond the end stops there and leaves the end-of-file state as it was; one to exactly
    // the end clears it.
    if (target > mSize) {
        mPosition = mSize;
        return;
    }
    mPosition = static_cast<uint32_t>(std::max<int64_t>(target, 0));
    mEof = false;
}

int32_t TStringFileData::Read(void* buffer, int32_t count) {
    if (!buffer || count <= 0) return 0;
    uint32_t left = BytesLeft(mPosition, mSize);
    uint32_t n = std::min(static_cast<uint32_t>(count), left);
    // With 2 bytes left, reading 2 leaves the state clear, while reading 3 returns 2 and sets it.
    if (static_cast<uint32_t>(count) > left) mEof = true;
    if (n) std::memcpy(buffer, mContent.get() + mPosition, n);
    mPosition += n;
    return static_cast<int32_t>(n);
}

int32_t TStringFileData::Write(const void* bytes, int32_t count) {
    if (!bytes || count <= 0) return 0;
    uint64_t end = uint64_t{mPosition} + static_cast<uint32_t>(count);
    // Size and position are reported as int32_t, so a write that would pass that range is refused
    // whole.
    if (end > INT32_MAX) return 0;
    if (end > mCapacity) {
        uint64_t capacity = uint64_t{mCapacity} * 2;
        // Writing 10 bytes into an empty buffer gives 0 + 20 = 20. With all 20 used, 5 more double
        // it to 40, while 100 more need 120 and give 40 + 200 = 240. The position stays within the
        // old capacity, so the new one covers the end, also after the cap below.
        if (capacity < end) capacity += uint64_t{static_cast<uint32_t>(count)} * 2;
        capacity = std::min<uint64_t>(capacity, INT32_MAX);
        auto grown = std::make_unique<uint8_t[]>(capacity);
        if (mSize) std::memcpy(grown.get(), mContent.get(), mSize);
        // Pointers from an earlier GetBuffer are dead after this.
        mContent = std::move(grown);
        mCapacity = static_cast<uint32_t>(capacity);
    }
    std::memcpy(mContent.get() + mPosition, bytes, static_cast<size_t>(count));
    mPosition = static_cast<uint32_t>(end);
    // Overwriting earlier bytes leaves the size alone; only writing past it makes it larger.
    mSize = std::max(mSize, mPosition);
    return count;
}

} // namespace ZB50
