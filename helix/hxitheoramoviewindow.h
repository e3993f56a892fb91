#pragma once

// The movie window: plays a movie with its sound track.

#include "helix/hxiwindowbase.h"

class hxITheoraMovieWindow : public hxIWindowBase {
public:
    // True before a movie starts and after it ends.
    virtual bool finishedGet() const = 0;
    // Plays the movie (fill: stretched to the window) and its sound track.
    virtual void movieStart(const hxStr& fileName, bool fill) = 0;
};
