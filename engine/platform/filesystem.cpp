#include "engine/platform/filesystem.h"

#include "engine/platform/filemap.h"
#include "engine/platform/folderiterator.h"
#include "engine/platform/pathhelpers.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace ZB50 {

namespace {

constexpr char kManifestName[] = "final.txt";
constexpr char kGlimmerManifestName[] = "glimmer.txt";
constexpr char kAssetsFolder[] = "assets";
constexpr char kWorkingPrefix[] = "::";

struct TFileLayerState {
    std::map<TString, TFileLocation> pathMap;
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
    std::lock_guard<std::mutex> lock(gSettingReaderMutex);
    gSettingReader = std::move(reader);
}

bool ReadFileLayerSetting(const TString& key, TString* value) {
    TSettingReader reader;
    {
        std::lock_guard<std::mutex> lock(gSettingReaderMutex);
        reader = gSettingReader;
    }
    TString found;
    if (!reader || !reader(key, &found)) return false;
    if (value) *value = found;
    return true;
}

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

bool IsPathInside(const char* path) {
    if (!path) return false;
    if (path[0] == '/' || path[0] == '\\') return false;
    const char* component = path;
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (p - component == 2 && component[0] == '.' && component[1] == '.') return false;
            if (*p == 0) return true;
            component = p + 1;
        }
    }
}

// ---- manifest ----------------------------------------------------------------

void ApplyManifest(const char* text) {
    InitFileLayerLocks();
    if (!text) return;
    TMutexLock lock(ManifestMutex());
    const char* separators = " \t\n\r";
    const char* p = text;
    while (*p) {
        p += std::strspn(p, separators);
        size_t n = std::strcspn(p, separators);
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

bool IsNotExcluded(const TString& name) {
    InitFileLayerLocks();
    TMutexLock lock(ManifestMutex());
    return State().manifest.find(name) == State().manifest.end();
}

// ---- path map ----------------------------------------------------------------

void SetPathMapEntry(const TString& key, const TFileLocation& location) {
    InitFileLayerLocks();
    TMutexLock lock(GetPathMapMutex());
    State().pathMap[LowerCaseName(key)] = location;
}

void RegisterMemoryFile(const TString& name, const void* address, uint32_t size) {
    InitFileLayerLocks();
    TMutexLock lock(GetPathMapMutex());
    if (address)
        State().pathMap[LowerCaseName(name)] = TFileLocation::Memory(address, size);
    else
        State().pathMap.erase(LowerCaseName(name));
}

void ClearPathMap() {
    InitFileLayerLocks();
    TMutexLock lock(GetPathMapMutex());
    State().pathMap.clear();
}

void ResetFileLayer() {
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

void ScanFolder(const TString& folder, const TString& prefix) {
    InitFileLayerLocks();
    TMutexLock lock(GetPathMapMutex());
    MountPackFilesInFolder(folder);

    FolderIterator iterator;
    if (!iterator.Open(folder)) return;
    TString lowerFolder = LowerCaseName(folder);
    TString relative;
    if (prefix.IsEmpty()) {
        const char* text = lowerFolder.c_str();
        relative =
            StartsWith(text, kAssetsFolder) ? TString(std::strlen(text) > 7 ? text + 7 : "") : lowerFolder;
        if (!relative.IsEmpty()) relative += "/";
    }
    TString lowerPrefix = LowerCaseName(prefix);

    TString name;
    bool isFolder = false;
    while (iterator.Next(name, &isFolder)) {
        TString lowerName = LowerCaseName(name);
        TString key = lowerPrefix + relative + lowerName;
        // A manifest name hides a whole folder too.
        if (!IsNotExcluded(key)) continue;
        TString path = folder + "/" + name;
        if (isFolder) {
            if (lowerName == ".svn" || lowerName == ".cvs") continue;
            ScanFolder(path, prefix.IsEmpty() ? TString() : prefix + name + "/");
        } else {
            State().pathMap[key] = TFileLocation::Disk(path);
        }
    }
}

void InitFileSystem() {
    InitFileLayerLocks();
    bool glimmer;
    TString userFolder, commonFolder;
    {
        TMutexLock lock(GetPathMapMutex());
        glimmer = State().glimmer;
        userFolder = TString(State().userFolder.c_str());
        commonFolder = TString(State().commonFolder.c_str());
    }

    TDiskFileData manifest;
    if (manifest.Open(TFileLocation::Disk(glimmer ? kGlimmerManifestName : kManifestName), kFileRead)) {
        int32_t size = manifest.GetSize();
        if (size < kManifestMaxBytes) {
            std::vector<char> text(static_cast<size_t>(size) + 1, 0);
            if (manifest.Read(text.data(), size) == size) ApplyManifest(text.data());
        }
        manifest.Close();
    }

    ScanFolder(kAssetsFolder, TString());

    TString activex;
    if (ReadFileLayerSetting("activex", &activex) && activex == "1") return;
    if (!userFolder.IsEmpty()) ScanFolder(userFolder, "user:");
    if (!commonFolder.IsEmpty()) ScanFolder(commonFolder, "common:");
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
    const char* rest = match >= 0 ? text + std::strlen(prefixed[match].prefix) : nullptr;
    // Nothing outside the data folders is reached through their names.
    if (rest && !IsPathInside(rest)) return TFileLocation();

    auto found = state.pathMap.find(key);
    if (found != state.pathMap.end() && !found->second.IsEmpty()) return found->second;

    if (forReading && !IsNotExcluded(key)) return TFileLocation();

    if (rest) {
        TString folder((state.*prefixed[match].folder).c_str());
        if (folder.IsEmpty()) return TFileLocation();
        TFileLocation location = TFileLocation::Disk(folder + "/" + RealPathPart(rest));
        if (forReading && !FileAccessible(location.path, kAccessReadWrite)) return TFileLocation();
        state.pathMap[key] = location;
        return location;
    }

    const char* k = key.c_str();
    if (StartsWith(k, kAssetsFolder) && (k[6] == '/' || k[6] == '\\'))
        return ResolveLocation(TString(text + 7), false);

    return TFileLocation();
}

TString ResolvePath(const TString& name, bool forReading) {
    TFileLocation location = ResolveLocation(name, forReading);
    return location.kind == TFileLocation::kDisk ? location.path : TString();
}

bool IsAssetTreeName(const TString& name) {
    const char* text = name.c_str();
    return text[0] != '\0' && text[0] != '@' && text[0] != '&' && std::strchr(text, ':') == nullptr;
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
    if (it != map.end() && !name.IsEmpty() && it->first == name) ++it;
    for (; it != map.end(); ++it) {
        const char* key = it->first.c_str();
        if (std::strncmp(key, lowerFolder.c_str(), folderBytes) != 0) return false;
        // The character after the folder text is its separator (or the
        // first of a prefixed name); only what follows it may hold no '/'.
        size_t keyBytes = std::strlen(key);
        if (!withSubfolders && std::strchr(key + std::min(folderBytes + 1, keyBytes), '/')) continue;
        name = TString(key);
        return true;
    }
    return false;
}

} // namespace ZB50
