#pragma once

// The game's movie window: a video window that takes its dialog's keyboard
// focus and closes the dialog when the movie ends. A movie that does not
// open never ends: its dialog stays until the game closes it (a Skip button,
// Escape, or the level that watches finishedGet). Only a modal dialog other
// than the root screen is closed.

#include "engine/graphics/videowindow.h"
#include "engine/ui/windowclass.h"

class TTheoraMovieWindow : public ZB50::TVideoWindow {
    ZB_WINDOW_CLASS(TTheoraMovieWindow, TVideoWindow)

public:
    TTheoraMovieWindow() = default;
    ~TTheoraMovieWindow() override;

    // The video window's "moviename" and "size", then the focus of the
    // modal dialog it is in (none outside one).
    void Init(ZB50::TWindowStyle* style) override;
    // Takes the hosting dialog off the modal stack and destroys it (with this
    // window) after the current event.
    void OnMovieEnd() override;
};
