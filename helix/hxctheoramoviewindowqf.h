#pragma once

// The framework's movie window, what layout scripts get for
// "TheoraMovieWindow": the game's movie window that also starts the movie's
// sound track, "<name without extension>Audio.ogg", streamed in the music
// group, whether or not the movie opened. The track plays on by itself; the
// window never stops it. It is always a self object: implGet is empty.

#include "helix/hxcwindowbaseqf.h"
#include "helix/hxitheoramoviewindow.h"
#include "helix/ttheoramoviewindow.h"

class hxCTheoraMovieWindowQF : public hxCWindowBaseQF<hxITheoraMovieWindow, TTheoraMovieWindow,
                                                      hxIComponentWrapper<TTheoraMovieWindow>> {
public:
    hxCTheoraMovieWindowQF();
    ~hxCTheoraMovieWindowQF() override;

    // The creator of the class; its address is the class id.
    static ZB50::TWindow* Create();
    static ZB50::TClassId GetClassId();
    // The track of a movie: the name cut at its extension, plus "Audio.ogg".
    static ZB50::TString TrackNameGet(const ZB50::TString& movieName);

    // Engine face.
    const char* GetClassName() const override;
    bool IsKindOf(ZB50::TClassId id) const override;
    bool InheritsFrom(ZB50::TClassId id) const override;
    void Init(ZB50::TWindowStyle* style) override;

    // hxIWindowBase identity.
    hxStr classNameGet() const override;
    bool isKindOf(ZB50::TClassId id) const override;
    bool inheritsFrom(ZB50::TClassId id) const override;

    // hxITheoraMovieWindow.
    bool finishedGet() const override;
    // Ignored while a movie plays.
    void movieStart(const hxStr& fileName, bool fill) override;

private:
    void trackStart(const ZB50::TString& movieName);
};
