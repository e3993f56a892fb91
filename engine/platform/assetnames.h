#pragma once

// Asset names: a file name (extension optional), an optional item part from
// "<" naming an item of a container file, then options after the first "?",
// separated by "," or "?". These helpers read and rewrite the options part
// and find the file behind a name.

#include "engine/platform/tstring.h"

#include <set>

namespace ZB50 {

using TAssetOptions = std::set<TString>;

// Tried in this order after the name as given.
constexpr int kStandardAssetExtensionCount = 12;
extern const char* const kStandardAssetExtensions[kStandardAssetExtensionCount];

// The name before its first "?" (the whole name without one).
TString StripAssetOptions(const TString& name);
// Adds every option of the name (empty pieces included) to the set; a name
// whose "?" ends it has none.
void ParseAssetOptions(const TString& name, TAssetOptions& options);
// "" for no options, else "?" and the options in set order joined by ",".
TString JoinAssetOptions(const TAssetOptions& options);
// The stripped name with the union of its options and the given ones (which
// may be several, joined by ","); options come back sorted, once each.
TString AddAssetOption(const TString& name, const TString& option);
// The same with the given options taken out; no options left, no "?".
TString RemoveAssetOption(const TString& name, const TString& option);

// The name when that file exists, else the first name plus a standard
// extension that exists, else "".
TString FindAssetFile(const TString& name);

} // namespace ZB50
