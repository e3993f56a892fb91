#pragma once

// The Flash movie host behind the window script's movie functions
// ("_StartMovie", "_IsMoviePlaying", "IsMovieReady", "StopMovie",
// "_GetMovieVariable", "_SetMovieVariable"). No Flash control exists on this
// platform: IsFlashInstalled is false, so every start fails before anything
// changes (no window, the cursor as it was) and the scripts take their
// fallback path. What a control would be given, and how its answers read,
// are the pure functions below.

#include "engine/platform/tstring.h"

#include <cstdint>

namespace ZB50 {

class TScriptMovieHost;
class TStringTable;

// Oldest control major version accepted, without and with FlashVars; the
// setting "flashmajorversion" may only raise it.
constexpr int kFlashMinVersion = 4;
constexpr int kFlashMinVersionWithVars = 6;
constexpr char kFlashVersionSetting[] = "flashmajorversion";
// The control's "FlashVersion" word holds the major version in bits 16 to 23.
constexpr int kFlashMajorShift = 16;
constexpr uint32_t kFlashMajorMask = 0xff;
// String-table labels with this prefix give FlashVars named after the rest.
constexpr char kFlashLabelPrefix[] = "FLASH_";
constexpr int kFlashLabelPrefixLength = 6;
// What the control reports for a variable the movie does not have.
constexpr char kFlashUndefined[] = "undefined";

// "name=value" pairs joined by "&": one per label the table selects for
// Flash, in its order, each value its text URL-encoded.
TString BuildFlashVars(TStringTable& table);
// The oldest major version a start accepts.
int MinimumFlashVersion(bool useFlashVars, const TString& versionSetting);
int FlashMajorVersion(uint32_t versionWord);
// What "GetVariable" reads as: the default when the call failed, gave
// nothing, or gave "undefined".
TString MovieVariableOrDefault(bool called, const TString& result, const TString& defaultValue);

class TFlashHost {
public:
    explicit TFlashHost(const TString& movieName);
    ~TFlashHost();
    TFlashHost(const TFlashHost&) = delete;
    TFlashHost& operator=(const TFlashHost&) = delete;

    // True when the movie plays; never here (see IsFlashInstalled).
    bool StartMovie(bool loop, bool useFlashVars, bool interactive);
    bool IsPlaying();
    bool IsMovieReady() const { return true; }
    TString GetMovieVariable(const TString& name, const TString& defaultValue);
    bool SetMovieVariable(const TString& name, const TString& value);
    void StopMovie();
    // No control can be hosted on this platform.
    static bool IsFlashInstalled() { return false; }
    // From the platform's string table; empty without one.
    TString BuildFlashVars() const;

    const TString& GetMovieName() const { return mMovieName; }

private:
    TString mMovieName;
};

// A new movie host for the window script, over a TFlashHost.
TScriptMovieHost* CreateFlashMovieHost();

} // namespace ZB50
