/*
 * Cuts an asset name at its first "?" and handles the two halves apart. Adding or removing options
 * parses them into a set, changes the set, then joins it back onto the stripped name, so the
 * result does not depend on the order the options came in. The file search is separate and uses
 * the name as given, so a caller strips the options first.
 */
#include "engine/platform/assetnames.h"

#include "engine/platform/filesystem.h"

#include <cstring>

namespace ZB50 {

const char* const kStandardAssetExtensions[kStandardAssetExtensionCount] = {
    ".xml", ".anm", ".jpg", ".jp2", ".png", ".spx", ".ogg", ".mesh", ".lua", ".y3d", ".dae", ".pvr"};

namespace {

// Splits text at every "," and "?", keeping empty pieces; empty text gives none.
void SplitOptions(const char* text, TAssetOptions& options) {
    // Without this test the loop would enter one empty option for a name that merely ends in "?".
    if (*text == 0) return;
    const char* piece = text;
    for (const char* p = text;; ++p) {
        // The terminator counts as a separator so that the last piece is entered too: "a,b?c"
        // gives a, b and c.
        if (*p == ',' || *p == '?' || *p == 0) {
            options.insert(TString(piece, static_cast<int32_t>(p - piece)));
            if (*p == 0) return;
            piece = p + 1;
        }
    }
}

} // namespace

TString StripAssetOptions(const TString& name) {
    const char* text = name.c_str();
    const char* mark = std::strchr(text, '?');
    return mark ? TString(text, static_cast<int32_t>(mark - text)) : name;
}

void ParseAssetOptions(const TString& name, TAssetOptions& options) {
    const char* mark = std::strchr(name.c_str(), '?');
    if (mark) SplitOptions(mark + 1, options);
}

TString JoinAssetOptions(const TAssetOptions& options) {
    TString joined;
    for (const TString& option : options) {
        // After an empty first option joined already holds "?", so the next one still gets a
        // comma.
        joined += joined.IsEmpty() ? TString("?") : TString(",");
        joined += option;
    }
    return joined;
}

TString AddAssetOption(const TString& name, const TString& option) {
    TAssetOptions options;
    ParseAssetOptions(name, options);
    SplitOptions(option.c_str(), options);
    return StripAssetOptions(name) + JoinAssetOptions(options);
}

TString RemoveAssetOption(const TString& name, const TString& option) {
    TAssetOptions options, removed;
    ParseAssetOptions(name, options);
    SplitOptions(option.c_str(), removed);
    // Erasing an absent option does nothing: "a?x,y" without "y,z" becomes "a?x".
    for (const TString& r : removed)
        options.erase(r);
    return StripAssetOptions(name) + JoinAssetOptions(options);
}

TString FindAssetFile(const TString& name) {
    if (FileExists(name)) return name;
    // The extension is appended, not swapped, and the table's order decides: with logo.jpg and
    // logo.png both present, "logo" finds logo.jpg.
    for (const char* extension : kStandardAssetExtensions) {
        TString candidate = name + TString(extension);
        if (FileExists(candidate)) return candidate;
    }
    return TString();
}

} // namespace ZB50
