#pragma once

// Draws each particle as a 2D quad in screen space, turned by the particle's
// up vector, through the renderer's basic effect. Its members (always the
// first ten floats of a particle) are position (2), up (2), scale (1),
// colour (4) and animation frame (1).
//
// All 2D particle renderers share one vertex store and one index list, grown
// to twice the need; texture coordinates and indices are written at growth,
// drawing rewrites only positions and colours. Quads go out in batches of at
// most kMaxParticlesPerBatch so that 16-bit indices never overflow, and in one
// batch per run of particles on the same animation frame.

#include "engine/graphics/particles/particlerenderer.h"
#include "engine/graphics/vertexset.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

inline constexpr std::int32_t kParticleDefaultCount = 10;
inline constexpr std::int32_t kMaxParticlesPerBatch = 8192;
inline constexpr std::int32_t kIndexedVerticesPerParticle = 4;
inline constexpr std::int32_t kPlainVerticesPerParticle = 6;
inline constexpr std::int32_t kIndicesPerParticle = 6;

// Member offsets in a particle record.
enum T2dParticleMember : std::int32_t {
    kParticlePositionX = 0,
    kParticlePositionY = 1,
    kParticleUpX = 2,
    kParticleUpY = 3,
    kParticleScale = 4,
    kParticleRed = 5,
    kParticleGreen = 6,
    kParticleBlue = 7,
    kParticleAlpha = 8,
    kParticleFrame = 9,
};

class T2dParticleRenderer : public TParticleRenderer {
public:
    T2dParticleRenderer();
    ~T2dParticleRenderer() override;
    T2dParticleRenderer(const T2dParticleRenderer&) = delete;
    T2dParticleRenderer& operator=(const T2dParticleRenderer&) = delete;

    void Render(const TVec3& origin, float alphaFactor, const TParticleCollection& particles,
                std::int32_t capacity) override;
    void SetTexture(const std::shared_ptr<TTexture>& texture) override;
    // "blendmode": the first value, truncated; other names are ignored.
    void SetOption(const TString& name, const float* values) override;
    const float* GetDefaults() const override { return mDefaults; }
    std::int32_t GetDefaultCount() const override { return kParticleDefaultCount; }
    TString GetInitString() const override;

    std::int32_t GetBlendMode() const { return mBlendMode; }
    TVec2 GetTextureSize() const { return mTextureSize; }
    bool UsesPlainVertices() const { return mPlainVertices; }

    // Writes the quad of one particle record: four vertices (corners (-0.5, -0.5), (0.5, -0.5),
    // (-0.5, 0.5), (0.5, 0.5)) around the record's position plus the origin.
    static void BuildQuad(TVertexColored out[4], const float* record, const TVec3& origin, float alphaFactor,
                          const TVec2& textureSize);
    // Makes room in the shared store for n particles (at most one batch).
    void EnsureBuffers(std::int32_t particles);
    // The shared store's vertex capacity (0 while no renderer has drawn).
    static std::int32_t GetSharedCapacity();

private:
    void DrawBatch(std::int32_t particles);

    std::int32_t mBlendMode = 0;
    TVec2 mTextureSize{1.0f, 1.0f};
    float mDefaults[kParticleDefaultCount] = {0.0f, 0.0f, 0.0f, -1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.0f};
    std::shared_ptr<TTexture> mTexture;
    bool mPlainVertices = false;
};

} // namespace ZB50
