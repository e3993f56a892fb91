#include "helix/hxctheoramoviewindowqf.h"

#include "engine/ui/windowstyle.h"
#include "helix/hxcaudiomanagerqf.h"
#include "helix/hxgetters.h"

#include <new>

using namespace ZB50;

namespace {

constexpr const char kTrackSuffix[] = "Audio.ogg";

} // namespace

hxCTheoraMovieWindowQF::hxCTheoraMovieWindowQF() = default;

hxCTheoraMovieWindowQF::~hxCTheoraMovieWindowQF() = default;

TWindow* hxCTheoraMovieWindowQF::Create() {
    return new (std::nothrow) hxCTheoraMovieWindowQF();
}

TClassId hxCTheoraMovieWindowQF::GetClassId() {
    return MakeClassId(&hxCTheoraMovieWindowQF::Create);
}

TString hxCTheoraMovieWindowQF::TrackNameGet(const TString& movieName) {
    // The file's own name is cut at its first dot ("intro.en.ogv" gives
    // "intro"); dots in the folders are not looked at.
    const int32_t slash = movieName.FindChar('/', kFindReverse);
    const int32_t dot = movieName.FindChar('.', 0, slash + 1);
    const TString stem = dot >= 0 ? movieName.Mid(0, dot) : movieName;
    return stem + TString(kTrackSuffix);
}

const char* hxCTheoraMovieWindowQF::GetClassName() const {
    return "hxCTheoraMovieWindowQF";
}

bool hxCTheoraMovieWindowQF::IsKindOf(TClassId id) const {
    return id == GetClassId() || id == hxITheoraMovieWindow::classIdGet() ||
           id == hxIWindowBase::classIdGet() || TTheoraMovieWindow::IsKindOf(id);
}

bool hxCTheoraMovieWindowQF::InheritsFrom(TClassId id) const {
    return IsKindOf(id);
}

// The track starts whether the pictures opened or not: a movie that cannot be
// shown is still heard.
void hxCTheoraMovieWindowQF::Init(TWindowStyle* style) {
    TTheoraMovieWindow::Init(style);
    if (style != nullptr) trackStart(style->GetString("moviename", TString()));
}

hxStr hxCTheoraMovieWindowQF::classNameGet() const {
    return GetClassName();
}

bool hxCTheoraMovieWindowQF::isKindOf(TClassId id) const {
    return IsKindOf(id);
}

bool hxCTheoraMovieWindowQF::inheritsFrom(TClassId id) const {
    return IsKindOf(id);
}

bool hxCTheoraMovieWindowQF::finishedGet() const {
    return IsFinished();
}

void hxCTheoraMovieWindowQF::movieStart(const hxStr& fileName, bool fill) {
    // A second start while a movie plays is ignored, its track too: it would
    // play a second copy over the first.
    if (!IsFinished()) return;
    Play(fileName, fill);
    trackStart(fileName);
}

void hxCTheoraMovieWindowQF::trackStart(const TString& movieName) {
    if (hxCAudioManagerQF* audio = hxAudioManagerGet())
        audio->soundPlay(TrackNameGet(movieName), false, true, kAudioGroupMusic);
}
