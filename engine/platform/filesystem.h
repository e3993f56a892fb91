#pragma once

// The virtual file system: every file is reached by a virtual name.
//
//   images/menu/back.png   a file of the asset tree or a pack entry
//   assets/images/...      the same ("assets\" too)
//   user:saves/slot1.dat   below the user data folder
//   common:x, desktop:x    below the common data folder, the desktop
//   buffer:                an in-memory text file (TFile only)
//   ::assets/settings.xml  an existing file relative to the working folder
//
// One process-wide path map leads from lower-case names to typed locations;
// it is filled by the start-up scan of "assets" and the two data folders, by
// pack mounts, by memory registrations and by cached "user:", "common:" and
// "desktop:" resolutions. A manifest set ("final.txt") hides names from
// reading. Keys are lower-case; real paths keep their case.
//
// Lock order: the path-map mutex before the manifest's and the pack list's.

#include "engine/platform/filedata.h"
#include "engine/platform/mutex.h"
#include "engine/platform/tstring.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ZB50 {

// A manifest this long or longer is not read.
constexpr int32_t kManifestMaxBytes = 100000;

// The settings the file layer reads: "activex" (here), "publisher" (the user
// data folder) and "stringtest" (string tables). The settings map plugs in
// here; until then every key reads as absent.
using TSettingReader = std::function<bool(const TString& key, TString* value)>;
void SetFileLayerSettingReader(TSettingReader reader);
// False when the key is absent.
bool ReadFileLayerSetting(const TString& key, TString* value);

// Creates the path-map and manifest mutexes once; every operation here calls it.
void InitFileLayerLocks();
TMutex& GetPathMapMutex();

// The user, common and desktop folders: real paths without a trailing '/'.
void SetPlatformPaths(const TString& userFolder, const TString& commonFolder, const TString& desktopFolder);
TString GetUserFolder();
TString GetCommonFolder();
TString GetDesktopFolder();
// Reads the manifest from "glimmer.txt" instead of "final.txt".
void SetGlimmerManifest(bool on);

// Reads the manifest, scans "assets" (relative to the working folder), then,
// unless the setting "activex" is "1", the user and the common folder. Memory
// files registered before it stay unless a scanned file takes their name.
void InitFileSystem();
// The asset tree's folder ("assets"), relative to the working folder.
TString GetAssetFolder();
void ClearPathMap();
// Forgets everything: path map, manifest, packs, folders, Glimmer flag.
void ResetFileLayer();

// The location of a virtual name; empty when it has none. forReading is set
// for reads and existence tests: it hides manifest names and requires
// prefixed names to exist. "::" names are always disk files, never cached.
// A prefixed name never reaches outside its folder: one that would through a
// link (or a link that leads nowhere) has no location.
TFileLocation ResolveLocation(const TString& name, bool forReading);
// The real path of a name that leads to a disk file; "" for anything else
// (pack entries and memory ranges have no path).
TString ResolvePath(const TString& name, bool forReading = true);
// The real path where a "user:", "common:" or "desktop:" name's file
// belongs, whatever stands there now: the folders on the way stay inside, the
// last step is not asked where it leads (for an owner that opens its file
// without following a link and sets aside one it finds). "" otherwise.
TString ResolvePlace(const TString& name);
bool FileExists(const TString& name);
bool FileExistsByName(const char* name);

// Enters a name for a memory range; a null address removes the name.
void RegisterMemoryFile(const TString& name, const void* address, uint32_t size);

// Walks the path map: name is the previous result (empty to start) and
// receives the next key in the folder; false at the end. Without subfolders
// only keys directly in the folder are given.
bool ListFolderFiles(const TString& folder, TString& name, bool withSubfolders = false);

// A scan enters no folder this many levels below the one scanned, and stops
// after this many entries; either ends with one log line.
constexpr int kMostScanDepth = 64;
constexpr size_t kMostScanEntries = 500000;

// Start-up steps, public for the platform and tests. A scan visits each
// folder once (by device and inode) and follows a link to a folder only
// inside the scanned folder: loops and links to "/" end there. In a data
// folder (a prefix given) a link to a file is followed only inside too.
void ScanFolder(const TString& folder, const TString& prefix, size_t mostEntries = kMostScanEntries);
void ApplyManifest(const char* text);
bool IsNotExcluded(const TString& name);
// Enters key (lower-cased) with a location, replacing an earlier one.
void SetPathMapEntry(const TString& key, const TFileLocation& location);

// True for a relative path with no ".." component ('/' or '\' between them).
bool IsPathInside(const char* path);
TString LowerCaseName(const TString& name);

} // namespace ZB50
