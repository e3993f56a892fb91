/*
 * Turns the names the program uses for files into locations: a path on disk, a block of memory or
 * an entry of a mounted pack. Start-up applies a manifest of hidden names, then scans the asset
 * and data folders into one path map keyed by lower-case name; the resolving functions look there
 * first and then work out a path from the name's prefix. The platform paths and the manifest
 * choice have to be set before InitFileSystem, which reads them once. Two mutexes guard the shared
 * state, and code needing both takes the path-map mutex before the manifest mutex.
 */
#include "engine/platform/filesystem.h"

#include "engine/platform/filemap.h"
#include "engine/platform/folderiterator.h"
#include "engine/platform/log.h"
#include "engine/platform/pathhelpers.h"
#include "port/os/files.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace ZB50 {

namespace {

constexpr char kManifestName[] = "final.txt";
constexpr char kGlimmerManifestName[] = "glimmer.txt";
constexpr char kAssetsFolder[] = "assets";
constexpr char kWorkingPrefix[] = "::";

// ManifestMutex guards the manifest set; GetPathMapMutex guards the other fields.
struct TFileLayerState {
    // Keys are folded with LowerCaseName before they go in, so a lookup has to fold its name the
    // same way.
    std::map<TString, TFileLocation> pathMap;
    // Names to hide, not names to load: IsNotExcluded answers true for a name that is absent here.
    std::set<TString> manifest;
    TString userFolder;
    TString commonFolder;
    TString desktopFolder;
    bool glimmer = false;
};

TFileLayerState& State() {
    static TFileLayerState state;
    return state;
}

TMutex& ManifestMutex() {
    static TMutex mutex;
    return mutex;
}

// Separate from the two file-layer mutexes, so reading a setting neither waits for a long scan nor
// adds to their lock order.
std::mutex gSettingReaderMutex;
TSettingReader gSettingReader;

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// A real path from a name's own text: '\' from data becomes '/'.
TString RealPathPart(const char* text) {
    TString path(text);
    if (std::strchr(text, '\\')) path.Replace("\\", "/", kFindAll);
    return path;
}

} // namespace

// ---- settings and folders ----------------------------------------------------

void SetFileLayerSettingReader(TSettingReader reader) {
    // An empty reader is accepted and turns settings off: ReadFileLayerSetting then returns false
    // for every key.
    std::lock_guard<std::mutex> lock(gSettingReaderMutex);
    gSettingReader = std::move(reader);
}

// False when there is no reader or it does not know the key, and then value is left untouched. A
// null value asks only whether the setting exists.
bool ReadFileLayerSetting(const TString& key, TString* value) {
    TSettingReader reader;
    {
        std::lock_guard<std::mutex> lock(gSettingReaderMutex);
        // The reader is copied under the lock and called after it is released. std::mutex cannot
        // be locked twice by one thread, so a reader that installed another reader would otherwise
        // deadlock.
        reader = gSettingReader;
    }
    TString found;
    if (!reader || !reader(key, &found)) return false;
    if (value) *value = found;
    return true;
}

// Calling each accessor constructs its function-local mutex, so both exist before the caller goes
// on to touch State().
void InitFileLayerLocks() {
    GetPathMapMutex();
    ManifestMutex();
}

TMutex& GetPathMapMutex() {
    static TMutex mutex;
    return mutex;
}

void SetPlatformPaths(const TString& userFolder, const TString& commonFolder, const TString& desktopFolder) {
    InitFileLayerLocks();
    TMutexLock lock(GetPathMapMutex());
    State().userFolder = TString(userFolder.c_str());
    State().commonFolder = TString(commonFolder.c_str());
    State().desktopFolder = TString(desktopFolder.c_str());
}

TString GetUserFolder() {
    TMutexLock lock(GetPathMapMutex());
    return TString(State().userFolder.c_str());
}

TString GetCommonFolder() {
    TMutexLock lock(GetPathMapMutex());
    return TString(State().commonFolder.c_str());
}

TString GetDesktopFolder() {
    TMutexLock lock(GetPathMapMutex());
    return TString(State().desktopFolder.c_str());
}

// Only picks which manifest InitFileSystem opens; calling it after that does not reload anything.
void SetGlimmerManifest(bool on) {
    TMutexLock lock(GetPathMapMutex());
    State().glimmer = on;
}

// ---- names -------------------------------------------------------------------

TString LowerCaseName(const TString& name) {
    TString lower(name.c_str());
    lower.ToLower();
    return lower;
}

// A check of the text alone: it refuses null, a leading separator and any ".." step, with '/' and
// '\' both ending a step. "a/../b" fails at the second separator, where the step is two dots long;
// "a/..b" passes because its step has three characters. An empty path passes. Links on disk are
// not seen here, which is why callers also use port::StaysInsideFolder.
bool IsPathInside(const char* path) {
    if (!path) return false;
    if (path[0] == '/' || path[0] == '\\') return false;
    const char* component = path;
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            // Tested before the end of the text is accepted, so a final ".." with no separator
            // after it is caught too.
            if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
            if (*p == 0) return true;
            component = p + 1;
        }
    }
}

// ---- manifest ----------------------------------------------------------------

void ApplyManifest(const char* text) {
    // Adds to the names already hidden, reading words split by blanks and line ends. "-*" empties
    // the set at that point, so "a.png -* B.png" leaves only "b.png".
    InitFileLayerLocks();
    if (!text) return;
    TMutexLock lock(ManifestMutex());
    const char* separators = " \t\n\r";
    const char* p = text;
    while (*p) {
        p += std::strspn(p, separators);
        size_t n = std::strcspn(p, separators);
        // Reached when the text ends in separators: the skip above has landed on the terminator
        // and there is no word left.
        if (n == 0) break;
        TString token(p, static_cast<int32_t>(n));
        token.ToLower();
        if (token == "-*")
            State().manifest.clear();
        else
            State().manifest.insert(token);
        p += n;
    }
}

// The name must already be lower case and carry its full key, such as "user:" in front, since it
// is compared as it stands with the folded manifest words.
bool IsNotExcluded(const TString& name) {
    InitFileLayerLocks();
    TMutexLock lock(ManifestMutex());
    return State().manifest.find(name) == State().manifest.end();
}

// ---- path map ----------------------------------------------------------------

void SetPathMapEntry(const TString& key, const TFileLocation& location) {
    // A later entry under the same folded name replaces the earlier one.
    InitFileLayerLocks();
    TMutexLock lock(GetPathMapMutex());
    State().pathMap[LowerCaseName(key)] = location;
}

// A null address withdraws the name instead of registering it.
void RegisterMemoryFile(const TString& name, const void* address, uint32_t size) {
    InitFileLayerLocks();
    TMutexLock lock(GetPathMapMutex());
    if (address)
        State().pathMap[LowerCaseName(name)] = TFileLocation::Memory(address, size);
    else
        State().pathMap.erase(LowerCaseName(name));
}

void ClearPathMap() {
    // Empties the map alone: the manifest, the folders and the list of mounted packs stay as they
    // are.
    InitFileLayerLocks();
    TMutexLock lock(GetPathMapMutex());
    State().pathMap.clear();
}

void ResetFileLayer() {
    // Returns everything but the setting reader to its starting state. The manifest mutex is taken
    // inside the path-map mutex, the same order in which scanning and resolving reach
    // IsNotExcluded; the reverse order could deadlock against them.
    InitFileLayerLocks();
    TMutexLock lock(GetPathMapMutex());
    State().pathMap.clear();
    {
        TMutexLock manifestLock(ManifestMutex());
        State().manifest.clear();
    }
    UnmountAllPacks();
    State().userFolder = State().commonFolder = State().desktopFolder = TString();
    State().glimmer = false;
}

namespace {

// One start-up scan: where it may go and what it has seen.
struct TScan {
    std::string root;        // the real path of the scanned folder; links lead only below it
    bool inwardOnly = false; // links to files too
    std::set<std::pair<uint64_t, uint64_t>> visited; // folders, by device and inode
    size_t entries = 0;
    size_t mostEntries = 0;
    int outwardLinks = 0;
    int deepFolders = 0;
    bool full = false;
    // Folders reached through a link, walked after every folder reached
    // without one: a folder is then known under its own name first.
    struct TPending {
        TString path;
        TString prefix;
        int depth;
    };
    std::vector<TPending> linked;
};

// A data folder's prefix already holds the path so far and is only folded. For the asset tree the
// prefix is empty and the key comes from the folder path: "assets" gives "", and "assets/Fonts"
// gives "fonts/", so asset names carry no "assets/" in front.
TString ScanKeyPrefix(const TString& folder, const TString& prefix) {
    if (!prefix.IsEmpty()) return LowerCaseName(prefix);
    TString lowerFolder = LowerCaseName(folder);
    const char* text = lowerFolder.c_str();
    TString relative =
        StartsWith(text, kAssetsFolder) ? TString(std::strlen(text) > 7 ? text + 7 : "") : lowerFolder;
    if (!relative.IsEmpty()) relative += "/";
    return relative;
}

// Called with the path-map mutex held.
void ScanOneFolder(TScan& scan, const TString& folder, const TString& prefix, int depth) {
    if (scan.full) return;
    FolderIterator search;
    if (!search.Open(folder)) return;
    // A folder met again (through a link, or a link back to where it is) is not entered twice.
    if (!scan.visited.insert(search.FolderKey()).second) return;
    // Packs go in before the folder's own files are listed, so a loose file found below replaces a
    // pack entry entered here under the same key.
    MountPackFilesInFolder(folder, scan.inwardOnly, scan.mostEntries);
    const TString keyPrefix = ScanKeyPrefix(folder, prefix);

    TString name;
    bool isFolder = false;
    bool isLink = false;
    while (search.Next(name, &isFolder, &isLink)) {
        // Checked only once another entry has turned up: a folder tree of exactly mostEntries
        // entries ends normally and is not reported as cut off. Hidden names and skipped links
        // count as well.
        if (scan.entries >= scan.mostEntries) {
            scan.full = true;
            return;
        }
        ++scan.entries;
        TString lowerName = LowerCaseName(name);
        TString key = keyPrefix + lowerName;
        // A manifest name hides a whole folder too.
        if (!IsNotExcluded(key)) continue;
        TString path = folder + "/" + name;
        // A link to a folder is followed only inside the scanned folder: one
        // to "/" or to a folder above would walk the whole disk. A data
        // folder's names never reach outside it at all; the asset tree is the
        // installation's, whose files may be links to shared ones (fonts).
        if (isLink && (isFolder || scan.inwardOnly) &&
            !port::IsRealPathWithin(port::RealPath(path.c_str()), scan.root)) {
            ++scan.outwardLinks;
            continue;
        }
        if (isFolder) {
            if (lowerName == ".svn" || lowerName == ".cvs") continue;
            // The scanned folder is depth 0 and a folder at depth kMostScanDepth is still read;
            // only those below it are left out and counted.
            if (depth + 1 > kMostScanDepth) {
                ++scan.deepFolders;
                continue;
            }
            // An empty prefix stays empty, which keeps ScanKeyPrefix deriving asset keys from the
            // folder path. A data prefix grows by a step: "user:" and "Saves" give "user:Saves/".
            const TString subPrefix = prefix.IsEmpty() ? TString() : prefix + name + "/";
            if (isLink) {
                scan.linked.push_back({path, subPrefix, depth + 1});
                continue;
            }
            ScanOneFolder(scan, path, subPrefix, depth + 1);
            if (scan.full) return;
        } else {
            // The key is folded but the path keeps the spelling on disk, which a case-sensitive
            // file system needs.
            State().pathMap[key] = TFileLocation::Disk(path);
        }
    }
}

} // namespace

void ScanFolder(const TString& folder, const TString& prefix, size_t mostEntries) {
    InitFileLayerLocks();
    TMutexLock lock(GetPathMapMutex());
    TScan scan;
    scan.mostEntries = mostEntries;
    // A prefix marks a data folder, whose links, to files and packs included, may lead only inside
    // it.
    scan.inwardOnly = !prefix.IsEmpty();
    scan.root = port::RealPath(folder.c_str());
    if (scan.root.empty()) {
        // Nothing to list; the folder's own packs are still looked for.
        MountPackFilesInFolder(folder, scan.inwardOnly, scan.mostEntries);
        return;
    }
    ScanOneFolder(scan, folder, prefix, 0);
    for (size_t i = 0; i < scan.linked.size() && !scan.full; ++i) {
        // Copied, and walked by index, because ScanOneFolder may append to scan.linked and move
        // its elements while this one is in use.
        const TScan::TPending next = scan.linked[i];
        ScanOneFolder(scan, next.path, next.prefix, next.depth);
    }
    // One line sums up what was left out, for example "Scan of assets: stopped after 500 entries;
    // 2 links to places outside it not followed".
    if (scan.full || scan.deepFolders > 0 || scan.outwardLinks > 0) {
        std::vector<std::string> parts;
        if (scan.full) parts.push_back("stopped after " + std::to_string(mostEntries) + " entries");
        if (scan.deepFolders > 0)
            parts.push_back(std::to_string(scan.deepFolders) + " folders more than " +
                            std::to_string(kMostScanDepth) + " deep left out");
        if (scan.outwardLinks > 0)
            parts.push_back(std::to_string(scan.outwardLinks) + " links to places outside it not followed");
        std::string line = "Scan of ";
        line.append(folder.c_str());
        line.append(":");
        for (size_t i = 0; i < parts.size(); ++i) {
            line.append(i == 0 ? " " : "; ");
            line.append(parts[i]);
        }
        LogLine(TString(line.c_str(), static_cast<int32_t>(line.size())));
    }
}

void InitFileSystem() {
    InitFileLayerLocks();
    bool glimmer;
    TString userFolder, commonFolder;
    {
        // The values are taken under the lock, which is then released before the manifest is read
        // from disk.
        TMutexLock lock(GetPathMapMutex());
        glimmer = State().glimmer;
        userFolder = TString(State().userFolder.c_str());
        commonFolder = TString(State().commonFolder.c_str());
    }

    TDiskFileData manifest;
    // The manifest has to be applied before the first scan, because scanning is what leaves its
    // names out of the path map.
    if (manifest.Open(TFileLocation::Disk(glimmer ? kGlimmerManifestName : kManifestName), kFileRead)) {
        int32_t size = manifest.GetSize();
        if (size < kManifestMaxBytes) {
            // One byte more than the file, set to zero, ends the text for ApplyManifest. A
            // manifest of kManifestMaxBytes or more, or one read short, is ignored whole.
            std::vector<char> text(static_cast<size_t>(size) + 1, 0);
            if (manifest.Read(text.data(), size) == size) ApplyManifest(text.data());
        }
        manifest.Close();
    }

    ScanFolder(kAssetsFolder, TString());

    TString activex;
    // With this setting at "1" the data folders are not scanned, though ResolveLocation can still
    // reach their files one name at a time. The desktop folder is never scanned here.
    if (ReadFileLayerSetting("activex", &activex) && activex == "1") return;
    if (!userFolder.IsEmpty()) ScanFolder(userFolder, "user:");
    if (!commonFolder.IsEmpty()) ScanFolder(commonFolder, "common:");
}

TString GetAssetFolder() {
    return kAssetsFolder;
}

// ---- resolving ---------------------------------------------------------------

TFileLocation ResolveLocation(const TString& name, bool forReading) {
    InitFileLayerLocks();
    const char* text = name.c_str();

    // Always a disk file relative to the working folder; never cached or hidden.
    if (StartsWith(text, kWorkingPrefix)) {
        TString path = RealPathPart(text + 2);
        return FileAccessible(path, kAccessRead) ? TFileLocation::Disk(path) : TFileLocation();
    }

    struct {
        const char* prefix;
        TString TFileLayerState::*folder;
    } const prefixed[] = {{"user:", &TFileLayerState::userFolder},
                          {"common:", &TFileLayerState::commonFolder},
                          {"desktop:", &TFileLayerState::desktopFolder}};

    TString key = LowerCaseName(name);
    TMutexLock lock(GetPathMapMutex());
    TFileLayerState& state = State();

    int match = -1;
    for (int i = 0; i < 3 && match < 0; ++i)
        if (StartsWith(key.c_str(), prefixed[i].prefix)) match = i;
    // Points into the name as given, not the folded key, so a path built from it keeps its letter
    // case.
    const char* rest = match >= 0 ? text + std::strlen(prefixed[match].prefix) : nullptr;
    // Nothing outside the data folders is reached through their names.
    if (rest && !IsPathInside(rest)) return TFileLocation();

    auto found = state.pathMap.find(key);
    // The map is asked before the manifest, so a name entered by a mount or RegisterMemoryFile is
    // found even when the manifest lists it.
    if (found != state.pathMap.end() && !found->second.IsEmpty()) return found->second;

    // Hiding affects reading only; a caller that means to write still gets a location.
    if (forReading && !IsNotExcluded(key)) return TFileLocation();

    if (rest) {
        TString folder((state.*prefixed[match].folder).c_str());
        if (folder.IsEmpty()) return TFileLocation();
        const TString relative = RealPathPart(rest);
        // The name stays in its folder: a link on the way (or in its place)
        // that leads outside, or nowhere, ends it.
        if (!port::StaysInsideFolder(folder.c_str(), relative.c_str())) return TFileLocation();
        TFileLocation location = TFileLocation::Disk(folder + "/" + relative);
        if (forReading && !FileAccessible(location.path, kAccessReadWrite)) return TFileLocation();
        // Later lookups in any letter case now get this spelling: after "user:A.txt", "user:a.TXT"
        // leads to "A.txt" as well.
        state.pathMap[key] = location;
        return location;
    }

    const char* k = key.c_str();
    // The matched word is 6 characters long, so index 6 is at worst the terminator.
    // "assets/Fonts/a.ttf" is resolved again as "Fonts/a.ttf" while the path-map mutex is still
    // held, so TMutex must let its holder lock it again.
    if (StartsWith(k, kAssetsFolder) && (k[6] == '/' || k[6] == '\\'))
        return ResolveLocation(TString(text + 7), false);

    return TFileLocation();
}

// Gives the path of the place a data name stands for, whether or not a file is there: it consults
// neither the path map nor the manifest. Names without one of the three prefixes, or with nothing
// after it, give an empty string.
TString ResolvePlace(const TString& name) {
    InitFileLayerLocks();
    const char* prefixes[] = {"user:", "common:", "desktop:"};
    TString folder;
    const char* rest = nullptr;
    {
        TString key = LowerCaseName(name);
        TMutexLock lock(GetPathMapMutex());
        const TString* folders[] = {&State().userFolder, &State().commonFolder, &State().desktopFolder};
        for (int i = 0; i < 3 && rest == nullptr; ++i) {
            if (!StartsWith(key.c_str(), prefixes[i])) continue;
            rest = name.c_str() + std::strlen(prefixes[i]);
            folder = TString(folders[i]->c_str());
        }
    }
    if (rest == nullptr || folder.IsEmpty() || !IsPathInside(rest) || *rest == 0) return TString();
    const std::string relative = RealPathPart(rest).c_str();
    // For "user:saves/a.sav" only "saves" is checked against the folder; "user:a.sav" has no
    // folder on the way and skips the check.
    const size_t slash = relative.rfind('/');
    // The folders on the way must stay inside; the last step is not followed.
    if (slash != std::string::npos && !port::StaysInsideFolder(folder.c_str(), relative.substr(0, slash)))
        return TString();
    return folder + "/" + TString(relative.c_str(), static_cast<int32_t>(relative.size()));
}

// Empty for memory files and pack entries too, so an empty result does not mean that FileExists
// would say no.
TString ResolvePath(const TString& name, bool forReading) {
    TFileLocation location = ResolveLocation(name, forReading);
    return location.kind == TFileLocation::kDisk ? location.path : TString();
}

bool FileExists(const TString& name) {
    return !ResolveLocation(name, true).IsEmpty();
}

bool FileExistsByName(const char* name) {
    return name && FileExists(TString(name));
}

// ---- listing -----------------------------------------------------------------

bool ListFolderFiles(const TString& folder, TString& name, bool withSubfolders) {
    InitFileLayerLocks();
    TString lowerFolder = LowerCaseName(folder);
    const TString& start = name.IsEmpty() ? lowerFolder : name;
    size_t folderBytes = std::strlen(lowerFolder.c_str());

    TMutexLock lock(GetPathMapMutex());
    const auto& map = State().pathMap;
    auto it = map.lower_bound(start);
    // Steps past the name returned last time; if it has since been removed, lower_bound already
    // stands on the one after it.
    if (it != map.end() && !name.IsEmpty() && it->first == name) ++it;
    for (; it != map.end(); ++it) {
        const char* key = it->first.c_str();
        // Names sharing the folder text stand together in the map's order, so the first that
        // differs ends the listing.
        if (std::strncmp(key, lowerFolder.c_str(), folderBytes) != 0) return false;
        // The character after the folder text is its separator (or the
        // first of a prefixed name); only what follows it may hold no '/'.
        size_t keyBytes = std::strlen(key);
        // For folder "fonts", "fonts/a.ttf" is searched from "a.ttf" and listed, while
        // "fonts/old/b.ttf" is searched from "old/b.ttf" and skipped. The minimum keeps the search
        // within a key that equals the folder text.
        if (!withSubfolders && std::strchr(key + std::min(folderBytes + 1, keyBytes), '/')) continue;
        name = TString(key);
        return true;
    }
    return false;
}

} // namespace ZB50
