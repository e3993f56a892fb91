/*
 * Answers the window script's movie calls on a platform with no Flash control. The calls go
 * through TFlashMovieHost, which makes a TFlashHost for each start and passes the rest on to it;
 * that host refuses the start, reports nothing playing and answers a variable with the caller's
 * default. The free functions work out what a control would be given and how its answers read.
 */
#include "engine/telemetry/flashhost.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/platform.h"
#include "engine/platform/stringtable.h"
#include "engine/telemetry/simplehttp.h"
#include "engine/ui/scriptservices.h"

#include <cstring>
#include <memory>
#include <vector>

namespace ZB50 {

TString BuildFlashVars(TStringTable& table) {
    std::vector<TString> labels;
    table.CollectFlashStrings(labels);
    TString vars;
    for (const TString& label : labels) {
        // Points into the label's own text, past the prefix if there is one; the lookup below
        // still needs the whole label. FLASH_TITLE with the text Play gives TITLE=Play.
        const char* name = label.c_str();
        if (std::strncmp(name, kFlashLabelPrefix, kFlashLabelPrefixLength) == 0)
            name += kFlashLabelPrefixLength;
        if (!vars.IsEmpty()) vars += TString("&");
        vars += TString(name);
        vars += TString("=");
        vars += UrlEncode(table.GetString(label));
    }
    return vars;
}

int MinimumFlashVersion(bool useFlashVars, const TString& versionSetting) {
    const int minimum = useFlashVars ? kFlashMinVersionWithVars : kFlashMinVersion;
    if (versionSetting.IsEmpty()) return minimum;
    const int asked = versionSetting.ToInt();
    // With FlashVars the floor is 6, so a setting of 5 still gives 6 and one of 8 gives 8.
    return asked > minimum ? asked : minimum;
}

int FlashMajorVersion(uint32_t versionWord) {
    // The word 0x00090073 gives 9: the shift drops the low 16 bits and the mask those above bit
    // 23.
    return static_cast<int>((versionWord >> kFlashMajorShift) & kFlashMajorMask);
}

TString MovieVariableOrDefault(bool called, const TString& result, const TString& defaultValue) {
    if (!called || result.IsEmpty() || std::strcmp(result.c_str(), kFlashUndefined) == 0) return defaultValue;
    return result;
}

TFlashHost::TFlashHost(const TString& movieName) : mMovieName(movieName) {}

TFlashHost::~TFlashHost() {
    StopMovie();
}

bool TFlashHost::StartMovie(bool, bool, bool) {
    // No control can be hosted (IsFlashInstalled), so the start fails before
    // it hides the cursor or makes a window: there is nothing to undo.
    LogLine(FormatTyped("TFlashHost: cannot play %s: no Flash control is installed", mMovieName));
    return false;
}

bool TFlashHost::IsPlaying() {
    return false;
}

TString TFlashHost::GetMovieVariable(const TString&, const TString& defaultValue) {
    // No control answers the call.
    return MovieVariableOrDefault(false, TString(), defaultValue);
}

bool TFlashHost::SetMovieVariable(const TString&, const TString&) {
    return false;
}

void TFlashHost::StopMovie() {}

TString TFlashHost::BuildFlashVars() const {
    TPlatform* platform = TPlatform::GetInstance();
    TStringTable* table = platform != nullptr ? platform->GetStringTable() : nullptr;
    // The qualifier is needed: the member of the same name hides the free function here.
    return table != nullptr ? ZB50::BuildFlashVars(*table) : TString();
}

namespace {

// The window script starts a host with the movie; "translate" asks for the
// FlashVars and "allowInput" for an interactive movie. Scripts never loop.
class TFlashMovieHost final : public TScriptMovieHost {
public:
    bool Start(const TString& movie, bool translate, bool allowInput) override {
        // A second start replaces the host, and the old one's destructor stops its movie. The new
        // host stays after a failed start, so IsReady then answers true while IsPlaying answers
        // false.
        mHost = std::make_unique<TFlashHost>(movie);
        return mHost->StartMovie(false, translate, allowInput);
    }
    bool IsPlaying() override { return mHost != nullptr && mHost->IsPlaying(); }
    bool IsReady() override { return mHost != nullptr && mHost->IsMovieReady(); }
    void Stop() override {
        if (mHost != nullptr) mHost->StopMovie();
    }
    TString GetVariable(const TString& name, const TString& defaultValue) override {
        return mHost != nullptr ? mHost->GetMovieVariable(name, defaultValue) : defaultValue;
    }
    bool SetVariable(const TString& name, const TString& value) override {
        return mHost != nullptr && mHost->SetMovieVariable(name, value);
    }

private:
    std::unique_ptr<TFlashHost> mHost;
};

} // namespace

TScriptMovieHost* CreateFlashMovieHost() {
    // Nothing here keeps the pointer, so the caller owns the host.
    return new TFlashMovieHost();
}

} // namespace ZB50
