#pragma once

// The movie window: plays a movie with its sound track.

#include "helix/hxiwindowbase.h"

class hxITheoraMovieWindow : public hxIWindowBase {
public:
    // Makes nothing; its address is the interface's class id.
    static hxITheoraMovieWindow* Create() { return nullptr; }
    static ZB50::TClassId classIdGet() { return ZB50::MakeClassId(&hxITheoraMovieWindow::Create); }

    // True before a movie starts and after it ends.
    virtual bool finishedGet() const = 0;
    // Plays the movie (fill: stretched to the window) and its sound track.
    virtual void movieStart(const hxStr& fileName, bool fill) = 0;
};
