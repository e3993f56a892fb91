#pragma once

// A window that plays the pictures of a Theora movie: one decode per timer
// tick, converted into a dynamic texture and drawn at the movie's own size,
// centred, or stretched over the window. The sound track is the caller's.

#include "engine/graphics/texture.h"
#include "engine/graphics/theoradecoder.h"
#include "engine/ui/window.h"

#include <cstdint>

namespace ZB50 {

// The layout size meaning "the parent's full extent": a movie of this size fills
// the window.
constexpr int kVideoFillSize = 160000;
constexpr int kVideoDefaultSize = 80000;

class TVideoWindow : public TWindow {
public:
    TVideoWindow() = default;
    ~TVideoWindow() override;

    // Creator; its address is the class id.
    static TWindow* Create();
    ZB_CREATABLE_CLASS_IDENTITY(TVideoWindow, TWindow)

    // Style keys "moviename" and "size"; a name starts the movie.
    void Init(TWindowStyle* style) override;
    void Draw() override;
    // Shows the frame the movie's clock has reached; false once it has ended.
    bool OnTimer() override;
    // Once, when a movie has ended.
    virtual void OnMovieEnd() {}

    // Ignored while a movie plays.
    void Play(const TString& name, bool fill);

    bool IsFinished() const { return mFinished; }
    bool IsFillWindow() const { return mFillWindow; }
    const TString& GetMovieName() const { return mMovieName; }
    const TTexturePtr& GetTexture() const { return mTexture; }

private:
    // Time on the timer's clock since the movie started.
    int32_t Elapsed();
    bool Upload();

    TString mMovieName;
    bool mFillWindow = false;
    bool mFinished = true;
    TTexturePtr mTexture;
    TTheoraDecoder mStream;
    int32_t mStartTime = 0;
};

} // namespace ZB50
