/*
 * Plays a movie inside a window. Play opens the decoder, creates a texture of the frame's size and
 * arms the timer; each tick asks the decoder for the frame due by now, uploads it when it is new
 * and arms the next tick. Draw shows the texture as a quad. The texture doubles as the playing
 * flag: while it is set, Play does nothing, and without it neither ticks nor drawing have any
 * effect.
 */
#include "engine/graphics/videowindow.h"

#include "engine/graphics/basiceffect.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/vertexset.h"
#include "engine/ui/animtask.h"
#include "engine/ui/windowmanager.h"
#include "engine/ui/windowstyle.h"

#include <algorithm>
#include <cmath>

namespace ZB50 {

namespace {

void Redraw() {
    if (TWindowManager* manager = TWindowManager::GetInstance()) manager->Invalidate();
}

} // namespace

TVideoWindow::~TVideoWindow() = default;

TWindow* TVideoWindow::Create() {
    return new TVideoWindow();
}

void TVideoWindow::Init(TWindowStyle* style) {
    TWindow::Init(style);
    if (style == nullptr) return;
    const TString name = style->GetString("moviename", TString());
    const bool fill = style->GetInt("size", kVideoDefaultSize) == kVideoFillSize;
    mFillWindow = fill;
    if (!name.IsEmpty()) Play(name, fill);
}

void TVideoWindow::Play(const TString& name, bool fill) {
    if (mTexture) return;
    mMovieName = name;
    // Open clears whatever a failed or finished movie left behind.
    const float rate = mStream.Open(name);
    if (rate <= 0.0f) return;
    mTexture = TTexture::Create(mStream.GetFrameWidth(), mStream.GetFrameHeight(), false, kBlankDynamic);
    if (!mTexture) {
        mStream.Close();
        return;
    }
    // The first tick is due at once; later ones at the movie's own frame times.
    SetTimer(0, kTimerFromNow);
    TWindowAnim* task = GetTimerTask();
    // Elapsed subtracts this from the same task's time, so both readings come from one clock.
    mStartTime = task != nullptr ? task->GetTime() : 0;
    mFillWindow = fill;
    mFinished = false;
}

// Milliseconds since Play, 0 without a timer task. The unsigned subtraction survives a wrap: a
// start of 0xFFFFFFF0 and a time of 0x10 give 32.
int32_t TVideoWindow::Elapsed() {
    TWindowAnim* task = GetTimerTask();
    // Wrap-safe: engine times are 32-bit milliseconds.
    return task != nullptr ? static_cast<int32_t>(static_cast<uint32_t>(task->GetTime()) -
                                                  static_cast<uint32_t>(mStartTime))
                           : 0;
}

bool TVideoWindow::OnTimer() {
    if (!mTexture) return false;
    const int32_t elapsed = Elapsed();
    switch (mStream.Advance(elapsed)) {
    case TTheoraDecoder::TFrame::kNew:
        Upload();
        break;
    case TTheoraDecoder::TFrame::kSame:
        break;
    case TTheoraDecoder::TFrame::kEnd:
    case TTheoraDecoder::TFrame::kIdle:
        // Released before OnMovieEnd, because Play refuses to start while a texture is held.
        // mFinished is set before it too, so that a movie started there can clear it again.
        mTexture.reset();
        mFinished = true;
        OnMovieEnd();
        Redraw();
        // A movie started by OnMovieEnd keeps the timer it just armed.
        return mTexture != nullptr;
    }
    // The next tick at the next frame's time, so the period never drifts.
    const int64_t wait = mStream.GetNextFrameTime() - elapsed;
    // At 25 fps a tick at 95 ms has consumed frames 0 to 2; frame 3 is due at 120 ms, so the wait
    // is 25 ms. A frame already due gets 1 ms, and kMaxLatenessMs caps long waits.
    SetTimer(static_cast<int32_t>(std::clamp<int64_t>(wait, 1, kMaxLatenessMs)), kTimerFromNow);
    return true;
}

bool TVideoWindow::Upload() {
    std::uint32_t* pixels = nullptr;
    int pitch = 0;
    if (!mTexture->Lock(pixels, pitch, kLockWriteAll)) return false;
    // The pitch goes on as a count of pixels, which ConvertFrame multiplies by 4. Unlock follows
    // even when nothing was converted, as the lock was taken.
    const bool converted = mStream.ConvertFrame(reinterpret_cast<uint8_t*>(pixels), pitch);
    mTexture->Unlock();
    Redraw();
    return converted;
}

void TVideoWindow::Draw() {
    if (!mTexture) return;
    TRenderer* renderer = TRenderer::GetInstance();
    if (renderer == nullptr) return;
    // Remembered so that End2d is called only if this Begin2d reported success.
    const bool began = renderer->Begin2d();
    const float frameW = static_cast<float>(mStream.GetFrameWidth());
    const float frameH = static_cast<float>(mStream.GetFrameHeight());
    const float w = mFillWindow ? static_cast<float>(GetWidth()) : frameW;
    const float h = mFillWindow ? static_cast<float>(GetHeight()) : frameH;
    float x = 0.0f, y = 0.0f;
    if (!mFillWindow) {
        // Rounded down to a whole pixel: a 640-wide frame in an 801-wide window starts at 80. A
        // frame larger than the window starts at 0 and extends past the right or bottom edge.
        x = std::max(0.0f, std::floor((static_cast<float>(GetWidth()) - frameW) / 2.0f));
        y = std::max(0.0f, std::floor((static_cast<float>(GetHeight()) - frameH) / 2.0f));
    }
    TVec2 corners[4] = {{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}};
    const TVec2 uv[2] = {{0.0f, 0.0f}, {1.0f, 1.0f}};
    TVertexColored quad[4];
    BuildTransformedQuad(TVec2(), quad, corners, uv, TMat3(), 1.0f, TColor(1.0f, 1.0f, 1.0f, 1.0f));
    if (auto effect = renderer->GetBasicEffect()) {
        effect->SetTexture(mTexture);
        effect->SetAddressMode(kAddressClamp, kAddressClamp);
    }
    TVertexSet set;
    set.InitFormat2(quad, 4);
    renderer->DrawVertices(kPrimTriangleFan, set);
    if (began) renderer->End2d();
}

} // namespace ZB50
