#include "engine/platform/prefsfiles.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/prefshost.h"
#include "port/os/files.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <sqlite3.h>
#include <string>
#include <system_error>
#include <unistd.h>

namespace ZB50 {

namespace {

// Names tried for a file that is kept aside: ".bad", then ".bad1" up to this.
constexpr int kMaxSetAsideNames = 1000;

const char kJournalSuffix[] = "-journal";
const char kWalSuffix[] = "-wal";
const char kShmSuffix[] = "-shm";
const char kSetAsideSuffix[] = ".bad";
// Where a store with another name is copied before it takes the store's name.
const char kCopySuffix[] = ".copy";

uint32_t BigEndian16(const uint8_t* p) {
    return uint32_t{p[0]} << 8 | p[1];
}
uint32_t BigEndian32(const uint8_t* p) {
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | p[3];
}

// A file beside or of the store, read through the one regular-file open: a
// pipe, folder or link at its name is not opened, so never waited on.
// anyName: read also a file with other names, or one a link leads to (for
// what the checks do not open SQLite on: reading changes neither).
class TSideFile {
public:
    explicit TSideFile(const TString& path, bool anyName = false)
        : mFile(port::OpenRegularStream(path.c_str(), "rb", !anyName)) {}
    ~TSideFile() {
        if (mFile) std::fclose(mFile);
    }
    TSideFile(const TSideFile&) = delete;
    TSideFile& operator=(const TSideFile&) = delete;

    bool ReadAt(uintmax_t at, uint8_t* to, size_t bytes) {
        return mFile && at <= static_cast<uintmax_t>(LONG_MAX) &&
               std::fseek(mFile, static_cast<long>(at), SEEK_SET) == 0 &&
               std::fread(to, 1, bytes, mFile) == bytes;
    }

private:
    std::FILE* mFile;
};

// What a rollback journal's header starts with.
const uint8_t kMagic[8] = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};

bool IsPageSize(uint32_t bytes) {
    return bytes >= 512 && bytes <= 65536 && (bytes & (bytes - 1)) == 0;
}

// The size a rollback journal restores its store to: SQLite cuts or extends
// the file to it, before any check of ours could see the journal's pages.
// Zero when the file is no journal SQLite would play back.
uintmax_t JournalStoreBytes(const TString& journal) {
    uint8_t header[28] = {};
    TSideFile in(journal);
    if (!in.ReadAt(0, header, sizeof header) || std::memcmp(header, kMagic, 8) != 0) return 0;
    const uint32_t pageBytes = BigEndian32(header + 24);
    return IsPageSize(pageBytes) ? uintmax_t{BigEndian32(header + 16)} * pageBytes : 0;
}

// True when SQLite would play the journal back: its header has the journal's
// mark and sizes SQLite accepts (it stops at the header of one that has not).
bool IsPlayableJournal(const TString& journal, bool anyName = false) {
    uint8_t header[28] = {};
    TSideFile in(journal, anyName);
    if (!in.ReadAt(0, header, sizeof header) || std::memcmp(header, kMagic, 8) != 0) return false;
    const uint32_t sectorBytes = BigEndian32(header + 20);
    return IsPageSize(BigEndian32(header + 24)) && sectorBytes >= 32 && sectorBytes <= 65536 &&
           (sectorBytes & (sectorBytes - 1)) == 0;
}

// True when the file's header asks for a write-ahead log: SQLite would read
// pages from a file beside it that no check of ours sees.
bool WantsWal(const TString& path) {
    uint8_t header[20] = {};
    TSideFile in(path);
    return in.ReadAt(0, header, sizeof header) && (header[18] == 2 || header[19] == 2);
}

// Zero when absent or not a regular file.
uintmax_t FileBytes(const TString& path) {
    return port::LookAt(path.c_str()).size;
}

// The entries of sqlite_schema, counted in the file's own pages (its b-tree
// from page 1): SQLite parses every entry when it first reads the schema, in
// time and memory that grow with their number. 0 for an empty file (a new
// store); -1 past "most", for pages a table that small never has, and for a
// header the walk cannot read (cut short, a page size SQLite has not): a file
// the walk did not read to its end is refused, not left to SQLite.
int SchemaEntries(const TString& path, int most) {
    constexpr int kMostPages = 32; // ours fills four of 512 bytes
    constexpr int kMostDepth = 3;
    if (FileBytes(path) == 0) return 0;
    TSideFile in(path);
    uint8_t header[100];
    if (!in.ReadAt(0, header, sizeof header)) return -1;
    uint32_t pageBytes = BigEndian16(header + 16);
    if (pageBytes == 1) pageBytes = 65536;
    if (!IsPageSize(pageBytes)) return -1;
    std::vector<uint8_t> page(pageBytes);
    std::vector<std::pair<uint32_t, int>> pending = {{1, 0}}; // page number, depth
    int entries = 0;
    for (int pages = 0; !pending.empty(); ++pages) {
        const auto [number, depth] = pending.back();
        pending.pop_back();
        if (pages == kMostPages || depth > kMostDepth || number == 0 ||
            !in.ReadAt(uintmax_t{number - 1} * pageBytes, page.data(), pageBytes)) {
            return -1;
        }
        const size_t head = number == 1 ? 100 : 0;
        const uint32_t cells = BigEndian16(&page[head + 3]);
        if (page[head] == 0x0D) { // a leaf: one cell per entry
            entries += static_cast<int>(cells);
            if (entries > most) return -1;
            continue;
        }
        if (page[head] != 0x05 || cells >= kMostPages || head + 12 + 2 * cells > pageBytes) return -1;
        pending.emplace_back(BigEndian32(&page[head + 8]), depth + 1);
        for (uint32_t i = 0; i < cells; ++i) {
            const uint32_t cell = BigEndian16(&page[head + 12 + 2 * i]);
            if (cell + 4 > pageBytes) return -1;
            pending.emplace_back(BigEndian32(&page[cell]), depth + 1);
        }
    }
    return entries;
}

// Anything at the name, a link that leads nowhere included.
bool PathExists(const TString& path) {
    return port::LookAt(path.c_str()).kind != port::EntryKind::kMissing;
}

// The store's name with its folder's links resolved, for SQLite's open that
// follows none: only a link in the store's own place is refused there.
TString RealFolderPath(const TString& path) {
    const std::string text = path.c_str();
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos) return path;
    const std::string folder = port::RealPath(slash == 0 ? "/" : text.substr(0, slash));
    if (folder.empty()) return path;
    const std::string real = (folder == "/" ? "" : folder) + text.substr(slash);
    return TString(real.c_str(), static_cast<int32_t>(real.size()));
}

// The first of name.bad, name.bad1, ... at which neither it nor it with
// alsoFree added is taken; empty when none is left.
TString FreeSetAsideName(const TString& path, const char* alsoFree) {
    for (int n = 0; n <= kMaxSetAsideNames; ++n) {
        TString name = path + kSetAsideSuffix;
        if (n > 0) name += TString::Format("%d", n);
        if (!PathExists(name) && (alsoFree == nullptr || !PathExists(name + alsoFree))) return name;
    }
    return TString();
}

// The bytes of the regular file that from names (through a link, when it is
// one) written to a new file of its own at path, which takes its name only
// once whole; the reason when it cannot be, else null. checkPlace: from must
// still be the file at that name once open (no link put there since).
const char* CopyToOwnFile(const TString& from, const TString& path, bool checkPlace) {
    std::FILE* in = port::OpenRegularStream(from.c_str(), "rb");
    if (in == nullptr || (checkPlace && !port::StreamIsAt(in, from.c_str()))) {
        if (in != nullptr) std::fclose(in);
        return "it cannot be read";
    }
    const std::int64_t size = port::StreamFileSize(in);
    std::string bytes(
        static_cast<size_t>(size < 0 ? kPrefsMaxFileBytes : std::min<uintmax_t>(size, kPrefsMaxFileBytes)) +
            1,
        '\0');
    const size_t got = std::fread(bytes.data(), 1, bytes.size(), in);
    std::fclose(in);
    if (got > kPrefsMaxFileBytes) return "it is over the size limit";
    bytes.resize(got);
    const TString copy = path + kCopySuffix;
    std::error_code ec;
    std::filesystem::remove(copy.c_str(), ec); // one left by an earlier run cut short
    std::FILE* out = port::OpenRegularStream(copy.c_str(), "wbx", true);
    if (out == nullptr) return "no copy can be made beside it";
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size() &&
                         std::fflush(out) == 0 && fsync(fileno(out)) == 0;
    if (std::fclose(out) != 0 || !written) {
        std::filesystem::remove(copy.c_str(), ec);
        return "the copy cannot be written";
    }
    std::filesystem::rename(copy.c_str(), path.c_str(), ec);
    if (ec) {
        std::filesystem::remove(copy.c_str(), ec);
        return "the copy cannot take its name";
    }
    return nullptr;
}

// SQLite's shared lock on a store file, taken at the file itself (no page
// read, no journal rolled back): while it is held no other program commits
// to the file, so a copy of its bytes is one state of it. A lock another
// program holds is waited for as the store's open waits, in the host's
// pauses. Held() is false for what is no regular file, or a lock kept past
// the wait.
class TReadLock {
public:
    TReadLock(const TString& path, TPrefsHost& host) {
        // Only a regular file: opening a pipe would wait for a writer.
        if (port::LookAt(path.c_str()).kind != port::EntryKind::kRegular ||
            sqlite3_open_v2(path.c_str(), &mDb, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK ||
            sqlite3_file_control(mDb, "main", SQLITE_FCNTL_FILE_POINTER, &mFile) != SQLITE_OK ||
            mFile == nullptr || mFile->pMethods == nullptr)
            return;
        mOpened = true;
        for (int tries = 0;; ++tries) {
            mHeld = mFile->pMethods->xLock(mFile, SQLITE_LOCK_SHARED) == SQLITE_OK;
            if (mHeld || tries >= kPrefsLockWaitMs / kPrefsLockStepMs) break;
            host.PauseForLock(kPrefsLockStepMs);
        }
    }
    ~TReadLock() {
        if (mHeld) mFile->pMethods->xUnlock(mFile, SQLITE_LOCK_NONE);
        sqlite3_close(mDb);
    }
    TReadLock(const TReadLock&) = delete;
    TReadLock& operator=(const TReadLock&) = delete;
    bool Held() const { return mHeld; }
    // A regular file whose lock another program kept past the wait.
    bool Locked() const { return mOpened && !mHeld; }
    // Another program is in the middle of a change: its journal is no crash's.
    bool OthersWriting() const {
        int reserved = 0;
        return mHeld && (mFile->pMethods->xCheckReservedLock(mFile, &reserved) != SQLITE_OK || reserved != 0);
    }

private:
    sqlite3* mDb = nullptr;
    sqlite3_file* mFile = nullptr;
    bool mOpened = false;
    bool mHeld = false;
};

// A store's file copied to a file of its own at path, with the journal a
// crash left beside it, which SQLite then rolls back into the copy when it
// first opens it, as it would have into the file; the reason when that
// cannot be, else null. The journal goes first: a copy of the file that
// stood alone would show a half-written change. The caller holds the
// store's read lock, so another program using it commits before or after.
const char* CopyStoreWithJournal(const TString& from, const TString& path, const TReadLock& lock) {
    const TString journal = path + kJournalSuffix;
    const TString theirs = from + kJournalSuffix;
    const port::EntryKind kind = port::LookAt(theirs.c_str()).kind;
    if (kind != port::EntryKind::kMissing && kind != port::EntryKind::kRegular) {
        LogLine(FormatTyped("Warning: TPrefsDB: the journal \"%s\" beside \"%s\" is no file (a folder, pipe "
                            "or link); the store is copied without it",
                            theirs, from));
    }
    const bool withJournal = !lock.OthersWriting() && IsPlayableJournal(theirs, true);
    if (withJournal) {
        if (const char* why = CopyToOwnFile(theirs, journal, false)) return why;
    }
    const char* why = CopyToOwnFile(from, path, false);
    if (why != nullptr && withJournal) {
        std::error_code ec;
        std::filesystem::remove(journal.c_str(), ec);
    }
    return why;
}

} // namespace

void TPrefsFiles::SayLocked(const TString& file) {
    LogLineOrStderr(FormatTyped("ERROR: TPrefsDB: cannot read \"%s\": another program holds its lock past a "
                                "wait of %d s; it is not copied, and preferences are kept in memory only",
                                file, kPrefsLockWaitMs / 1000));
}

TPrefsFiles::TSettled TPrefsFiles::SettleStore() {
    const TSettled link = SetAsideLink();
    return link == kSettled ? SeparateHardLink() : link;
}

TPrefsFiles::TSettled TPrefsFiles::SetAsideLink() {
    if (port::LookAt(mPath.c_str()).kind != port::EntryKind::kLink) return kSettled;
    // A link would have the store written wherever it points, outside the
    // data folder; it is kept (what it points to untouched) and the store it
    // leads to, when it is a file, read into a copy of its own here, so the
    // players stay. What it leads to is locked first: while another program
    // holds it nothing moves, and the link is read again at the next start.
    const std::string target = port::RealPath(mPath.c_str());
    const TReadLock lock(TString(target.c_str()), mHost);
    if (lock.Locked()) {
        SayLocked(TString(target.c_str()));
        return kLocked;
    }
    const TString name = FreeSetAsideName(mPath, kJournalSuffix);
    if (name.IsEmpty() || !port::RenameEntry(mPath.c_str(), name.c_str())) {
        LogLineOrStderr(
            FormatTyped("ERROR: TPrefsDB: \"%s\" is a symbolic link, which is not followed, and cannot be "
                        "renamed; preferences are kept in memory only",
                        mPath));
        return kRefused;
    }
    mSetAsideName = name;
    // SQLite names a store's journal after the file a link leads to, so one
    // beside the link is none of that store's: it goes with the link.
    const TString journal = mPath + kJournalSuffix;
    if (PathExists(journal) && !port::RenameEntry(journal.c_str(), (name + kJournalSuffix).c_str())) {
        LogLineOrStderr(FormatTyped("ERROR: TPrefsDB: \"%s\" is a symbolic link, which is not followed, and "
                                    "the journal \"%s\" beside it cannot be renamed; preferences are kept in "
                                    "memory only",
                                    mPath, journal));
        return kRefused;
    }
    const char* why = target.empty() ? "it leads to no file"
                      : !lock.Held() ? "it cannot be read"
                                     : CopyStoreWithJournal(TString(target.c_str()), mPath, lock);
    if (why == nullptr) {
        LogLine(FormatTyped("Warning: TPrefsDB: \"%s\" is a symbolic link, which is not followed; kept as "
                            "\"%s\", what it leads to copied to a file of its own here",
                            mPath, name));
        return kSettled;
    }
    LogLine(
        FormatTyped("Warning: TPrefsDB: \"%s\" is a symbolic link, which is not followed; kept as \"%s\", "
                    "starting a new one (%s)",
                    mPath, name, why));
    return kSettled;
}

TPrefsFiles::TSettled TPrefsFiles::SeparateHardLink() {
    const port::EntryInfo info = port::LookAt(mPath.c_str());
    if (info.kind != port::EntryKind::kRegular || info.links <= 1) return kSettled;
    // Written in place, a store with another name too (a hard link) changes
    // that other file, wherever it is; its reads refuse such a file. It is
    // copied to a file of its own at its name, the other left as it was,
    // under its read lock: a program writing through the other name commits
    // before or after the copy. Without the lock nothing is copied: a copy
    // then could hold half a commit, and be set aside as damaged.
    const TReadLock lock(mPath, mHost);
    if (!lock.Held()) {
        SayLocked(mPath);
        return kLocked;
    }
    return SeparateFile(mPath, "") ? kSettled : kRefused;
}

bool TPrefsFiles::SeparateFile(const TString& path, const char* what) {
    if (const char* why = CopyToOwnFile(path, path, true)) {
        LogLineOrStderr(
            FormatTyped("ERROR: TPrefsDB: %s\"%s\" is a file with another name too and cannot be copied to "
                        "one of its own (%s); preferences are kept in memory only",
                        what, path, why));
        return false;
    }
    LogLine(FormatTyped("Warning: TPrefsDB: %s\"%s\" is a file with another name too; copied to a file of "
                        "its own, the other left unchanged",
                        what, path));
    return true;
}

bool TPrefsFiles::SettleSideFiles(const std::function<bool()>& othersWriting) {
    for (const char* suffix : {kJournalSuffix, kWalSuffix, kShmSuffix})
        if (!SettleSideFile(suffix, othersWriting)) return false;
    return true;
}

bool TPrefsFiles::SettleSideFile(const char* suffix, const std::function<bool()>& othersWriting) {
    const bool isJournal = std::strcmp(suffix, kJournalSuffix) == 0;
    const TString journal = mPath + suffix;
    const port::EntryInfo info = port::LookAt(journal.c_str());
    TString why;
    switch (info.kind) {
    case port::EntryKind::kMissing:
    case port::EntryKind::kUnknown: // not to be looked at: SQLite will not open it either
        return true;
    case port::EntryKind::kLink:
        why = "it is a symbolic link";
        break;
    case port::EntryKind::kRegular:
        // A journal SQLite would roll back belongs to the store whatever else
        // names it (a backup made with ln): written or deleted through
        // that name it would change the other, so it is copied to a file of
        // its own. One over the limit has the store set aside with it.
        if (info.links > 1 && isJournal && IsPlayableJournal(journal, true))
            return info.size > kPrefsMaxFileBytes || SeparateFile(journal, "the journal ");
        if (info.links > 1) {
            why = "it is a file with another name too";
            break;
        }
        // A journal SQLite would not play back is nothing of the store's; one
        // over the limit would otherwise have the good store set aside. One of
        // another connection's transactions still being written is left alone.
        // A write-ahead log SQLite reads only after its own checks of it.
        if (isJournal && info.size > kPrefsMaxFileBytes && !IsPlayableJournal(journal) && !othersWriting()) {
            why =
                FormatTyped("%llu bytes with no journal header", static_cast<unsigned long long>(info.size));
            break;
        }
        return true;
    default:
        // SQLite would open a pipe to look for a journal there and wait forever.
        why = "it is a folder, device or pipe, not a file";
        break;
    }
    // The write-ahead log's files are looked for too: SQLite opens them
    // without following a link, so one that cannot be opened leaves the
    // store unreadable.
    const char* const what = isJournal ? "the journal" : "the write-ahead file";
    const TString name = FreeSetAsideName(journal, nullptr);
    if (name.IsEmpty() || !port::RenameEntry(journal.c_str(), name.c_str())) {
        LogLineOrStderr(FormatTyped("ERROR: TPrefsDB: %s \"%s\" is not one (%s) and cannot be renamed; "
                                    "preferences are kept in memory only",
                                    what, journal, why));
        return false;
    }
    LogLine(FormatTyped("Warning: TPrefsDB: %s \"%s\" is not one (%s); kept as \"%s\", the store "
                        "is read without it",
                        what, journal, why, name));
    return true;
}

bool TPrefsFiles::Fits(TString& why) const {
    const TString journal = mPath + kJournalSuffix;
    const struct {
        const char* what;
        uintmax_t bytes;
    } sizes[] = {{"it is", FileBytes(mPath)},
                 {"its journal is", FileBytes(journal)},
                 {"its journal would make it", JournalStoreBytes(journal)}};
    for (const auto& size : sizes) {
        if (size.bytes > kPrefsMaxFileBytes) {
            why = FormatTyped("%s %llu bytes, over the limit of %llu", size.what,
                              static_cast<unsigned long long>(size.bytes),
                              static_cast<unsigned long long>(kPrefsMaxFileBytes));
            return false;
        }
    }
    if (WantsWal(mPath)) {
        why = "its header asks for a write-ahead log";
        return false;
    }
    return true;
}

bool TPrefsFiles::SetAside(const TString& why) {
    const TString& path = mPath;
    // The journal goes with the file: rolled back into a fresh store it would damage it.
    TString journal = path + kJournalSuffix;
    const TString name = FreeSetAsideName(path, kJournalSuffix);
    if (name.IsEmpty()) {
        LogLineOrStderr(FormatTyped(
            "ERROR: TPrefsDB: \"%s\" is not a preferences store (%s) and no free name is left to keep "
            "it; preferences are kept in memory only",
            path, why));
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(path.c_str(), name.c_str(), ec);
    if (!ec && PathExists(journal))
        std::filesystem::rename(journal.c_str(), (name + kJournalSuffix).c_str(), ec);
    if (ec) {
        LogLineOrStderr(
            FormatTyped("ERROR: TPrefsDB: \"%s\" is not a preferences store (%s) and cannot be renamed (%s); "
                        "preferences are kept in memory only",
                        path, why, ec.message().c_str()));
        return false;
    }
    mSetAsideName = name;
    LogLine(FormatTyped("Warning: TPrefsDB: \"%s\" is not a preferences store (%s); kept as \"%s\", "
                        "starting a new one",
                        path, why, name));
    return true;
}

int TPrefsFiles::SchemaEntries(int most) const {
    return ZB50::SchemaEntries(mPath, most);
}

TString TPrefsFiles::OpenPath() const {
    return RealFolderPath(mPath);
}

uintmax_t TPrefsFiles::Bytes() const {
    return FileBytes(mPath);
}

} // namespace ZB50
