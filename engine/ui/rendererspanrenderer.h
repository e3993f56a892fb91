#pragma once

// Draws glyph spans through the renderer as pixel-exact quads of
// pre-transformed vertices (OpenGL has no Direct3D line rules to calibrate
// against). Going through the renderer's 2D effect and draw cache keeps its
// state caches true to the device, so whatever is drawn after text starts
// from the states it expects.
//
// The rasterizer's cost is mostly setting up each quad, and a text is
// thousands of them: a text whose quads lie on whole pixels is painted into
// an image instead (a layer more wherever spans share pixels) and drawn as
// one textured quad a layer, the same pixels. The images are kept by their
// pixels, so a text drawn again as it was reuses its own, and one whose
// string, colour or place changed paints a new one.

#include "engine/ui/qfminivecdraw.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace ZB50 {

class TSurfaceTexture;

class TRendererSpanRenderer : public TSpanRenderer {
public:
    // The renderer's 2D effect draws without a texture from now on.
    void PrepareUntextured() override;
    // Kept as quads until FinishSpans, so that a glyph's rows join across
    // the drawer's batches.
    void DrawSpanLines(const TSpanVertex* vertices, int count, const TSpanOffsets& offsets) override;
    // Inside a 2D block of the renderer; outside one the renderer refuses.
    void FinishSpans() override;

    // Texts drawn as one image each, kept for the texts drawn again.
    std::size_t GetImageCount() const { return mImages.size(); }

private:
    // A text's spans painted once, in layers where spans share pixels: what
    // its quads would have blended in.
    struct TImage {
        std::vector<std::shared_ptr<TSurfaceTexture>> layers;
        int width = 0;
        int height = 0;
        std::vector<std::uint32_t> pixels; // the layers one after the other
        std::uint64_t lastUse = 0;
    };

    void StartRow(float y);
    // Paints the held quads into an image and draws it as one quad; false
    // (nothing drawn) when they do not make one.
    bool DrawAsImage(std::size_t quads);
    const TImage* FindOrMakeImage(int width, int height, int layers);

    std::vector<TSpanVertex> mQuads; // four corners a quad, in drawing order
    std::vector<std::uint16_t> mIndices;
    // The row the last span lay on, the quads its spans made or grew, and
    // the quads of the row above it that may still grow by a row.
    float mRow = 0.0f;
    std::vector<std::uint32_t> mRowQuads;
    std::vector<std::uint32_t> mOpenQuads;
    // The texts' images by a hash of their pixels, and the one being painted.
    std::unordered_map<std::uint64_t, TImage> mImages;
    std::uint64_t mTexts = 0;
    std::size_t mKeptPixels = 0;
    bool mNoImages = false; // the device's textures cannot hold them
    std::vector<std::uint32_t> mCanvas;
    std::vector<std::int8_t> mTopLayer; // a pixel's last layer, -1 none
    std::vector<std::int8_t> mQuadLayers;
};

} // namespace ZB50
