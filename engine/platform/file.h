#pragma once

// The engine's file handle. A TFile owns one file object (disk, memory range,
// pack entry or the "buffer:" text) chosen from the location its name
// resolves to, and forwards every operation to it. Closed, it answers with
// neutral values: end of file, position -1, size 0, nothing read or written.
//
// The stdio-style functions below let the codecs, decoders and the Lua loader
// read through the virtual file system. Seek origins are the engine's
// (kSeekCurrent 0, kSeekStart 1, kSeekEnd 2), not the stdio ones.

#include "engine/platform/filedata.h"
#include "engine/platform/tstring.h"

#include <cstdint>
#include <memory>
#include <string>

namespace ZB50 {

class TFile {
public:
    TFile();
    ~TFile();
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    // Opens a virtual name with a mode (kFileRead .. kFileReadWrite, and
    // kFileNoLinks added). Writing below the user or common folder creates
    // the missing folders first. A disk file must be a regular file: a
    // folder, device or pipe is refused.
    bool Open(const TString& name, int mode);
    bool IsOpen() const { return mData != nullptr; }
    void Close();
    // Why the last Open failed: kMissing when the name led nowhere.
    TOpenRefusal GetOpenRefusal() const { return mRefusal; }
    // The file itself, the same under every name that leads to it (see
    // TFileData::GetIdentity); empty while closed.
    std::string GetIdentity() const { return mData ? mData->GetIdentity() : std::string(); }
    // False once the open file was deleted, moved or replaced at its place.
    bool IsAtItsPlace() const { return mData && mData->IsAtItsPlace(); }

    void Unget();
    void Seek(int32_t offset, int origin);
    int32_t GetSize();
    int32_t Tell();
    int32_t Read(void* buffer, int32_t count);
    int32_t Write(const void* bytes, int32_t count);
    bool Eof();
    // False when closed or when handing the written bytes on fails.
    bool Flush();
    // The whole content of a "buffer:" file; null for other kinds.
    const uint8_t* GetBuffer();

    // The file object, for diagnostics and tests (null while closed).
    TFileData* GetData() const { return mData.get(); }

private:
    std::unique_ptr<TFileData> mData;
    TOpenRefusal mRefusal = TOpenRefusal::kNone;
};

// A refusal in words for a log line ("it is a folder, device or pipe"...);
// empty for kNone.
const char* DescribeOpenRefusal(TOpenRefusal refusal);

// A new open file, or null (nothing left allocated) when the open fails.
TFile* OpenFile(const TString& name, int mode);
TFile* OpenFileByName(const char* name, int mode);

void FileClose(TFile* file);
void FileSeek(TFile* file, int32_t offset, int origin);
int32_t FileTell(TFile* file);
int32_t FileRead(TFile* file, void* buffer, int32_t count);
int32_t FileWrite(TFile* file, const void* bytes, int32_t count);
bool FileEof(TFile* file);
// The next byte (0 to 255), or -1 at the end.
int FileGetc(TFile* file);
void FileUngetc(int c, TFile* file);
bool FileError(TFile* file);
// Reads one line into buffer (at most size - 1 bytes, zero-terminated); a
// "\r\n" pair is stored as "\n", a lone "\r" is kept. Returns buffer, or
// null when nothing was left to read. A last line without "\n" is returned.
char* FileGets(TFile* file, char* buffer, int32_t size);

// The content of a file that has a buffer ("buffer:"); empty for the others.
TString ReadFileToString(TFile& file);

} // namespace ZB50
