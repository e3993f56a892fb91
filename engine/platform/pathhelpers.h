#pragma once

// The file system's helpers on real paths: access checks, absolute paths and
// the folders the engine keeps its data in. Paths are UTF-8 with '/'.

#include "engine/platform/tstring.h"

namespace ZB50 {

// Access modes of FileAccessible.
constexpr int kAccessRead = 4;
constexpr int kAccessReadWrite = 6;

// The maker's folder when the setting "publisher" is absent.
constexpr char kDefaultPublisher[] = "Quintfold";

// The access check on a real path; a missing file is not accessible.
bool FileAccessible(const TString& path, int mode);
bool FileAccessibleByName(const char* path, int mode);

// Whether a real path exists (file or folder), and whether it is a folder.
bool PathExists(const TString& path);
bool PathIsFolder(const TString& path);
// Creates one folder (not its parents); true when it was made or already is one.
bool CreateFolder(const TString& path);

// The absolute form of a path; empty when it cannot be made.
TString FullPathOfString(const TString& path);
TString FullPathOf(const char* path);

// Builds and creates <data home>/<publisher>/<folderName>/ in the buffer,
// with a trailing '/'. The data home is $XDG_DATA_HOME or ~/.local/share
// (for the common folder too: there is no shared writable one); the
// publisher is the setting "publisher" ("Quintfold" when absent, nothing
// when empty). Returns 0; -1 when there is no data home; or, touching
// neither the buffer nor the disk, the size needed (terminator included)
// when the buffer is too small.
int GetUserDataFolder(bool common, const TString& folderName, char* buffer, int size);

// The desktop folder with a trailing '/', created when missing; 0, or -1
// when there is none or the buffer is too small.
int GetSpecialFolder(char* buffer, int size);

} // namespace ZB50
