#pragma once

// The record behind an animated texture: the frames cut from the sheet, the
// timelines, and the readers of the two animation file formats (XML and the
// older binary ".anm") that fill it.

#include "engine/graphics/keyframedanimation.h"
#include "engine/platform/asset.h"
#include "engine/platform/matrix.h"
#include "engine/platform/rect.h"
#include "engine/platform/tstring.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace ZB50 {

class TTexture;
class TSurfaceTexture;

// A transform whose first number is this means the frame has none.
constexpr float kNoFrameTransform = -10000000.0f;
constexpr int kFrameTransformCount = 6;
// Timeline made when a file names none.
constexpr const char* kDefaultTimelineName = "main";
// Animation files (".xml" and ".anm") larger than this are refused unread.
constexpr std::size_t kAnimationFileMaxBytes = std::size_t(4) << 20;
constexpr int32_t kDefaultTimelineFrameTime = 50;

struct TFrameAnchor {
    TString name;
    int32_t x = 0;
    int32_t y = 0;
};

struct TAnimationFrame {
    TString name;
    int32_t x = 0;
    int32_t y = 0;
    int32_t w = 0;
    int32_t h = 0;
    int32_t registrationX = 0;
    int32_t registrationY = 0;
    int32_t anchorCount = 0;
    std::vector<TFrameAnchor> anchors;
    // a, b, c, d, e, f: rows (a, b, 0), (c, d, 0), (e, f, 1).
    float transform[kFrameTransformCount] = {kNoFrameTransform, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
    float alpha = 1.0f;

    bool HasTransform() const { return transform[0] != kNoFrameTransform; }
    TMat3 GetTransformMatrix() const;
    // (x, y, x + w, y + h); the far edges saturate instead of overflowing.
    TRect GetRect() const;
};

struct TAnimatedTextureData {
    TString animationName;
    TString source;
    TString fullName; // options included
    TString imageName;
    TString maskName;
    TString folder;
    TString script;
    int32_t maxFrameWidth = 0;
    int32_t maxFrameHeight = 0;
    int32_t frameCount = 0;
    int32_t currentFrame = 0; // -1 for none
    int32_t sheetRegistrationX = 0;
    int32_t sheetRegistrationY = 0;
    int32_t sheetWidth = 0;
    int32_t sheetHeight = 0;
    std::vector<TAnimationFrame> frames;
    std::vector<std::shared_ptr<TTexture>> frameTextures;
    bool alpha = false;
    bool noRotate = false;
    bool keepSurface = false;
    TAssetPtr companion;
    std::shared_ptr<TSurfaceTexture> sheet;
    std::map<TString, TKeyFramedAnimationPtr> timelines;

    // Finds the file behind the full name and reads it; a non-empty image or
    // mask name replaces the file's, and the full name's options are appended
    // to the image name. The timelines link to owner.
    bool LoadAnimation(const TString& givenImage, const TString& givenMask,
                       const std::weak_ptr<TAsset>& owner);
    bool ReadAnimationXml(const TString& file, const std::weak_ptr<TAsset>& owner);
    // Counts and lengths are checked against the bytes left, so a lying or
    // truncated file fails instead of reading past its end.
    bool ReadOldAnimation(const TString& file, const std::weak_ptr<TAsset>& owner);
    // "main" at 50 ms per frame through every frame in order.
    void MakeDefaultTimeline(const std::weak_ptr<TAsset>& owner);
};

// The "animreadoldscript" setting is read once per process; tests forget the
// kept value so the next read sees their setting.
void ForgetAnimationSettings();

} // namespace ZB50
