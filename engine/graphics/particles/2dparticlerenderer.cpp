/*
 * Turns live particles into textured quads and draws them in batches. Render walks the collection,
 * BuildQuad makes four corners from a record, and the corners gather in the shared vertex store
 * until DrawBatch sends them out. A batch ends when the store is full, when an animated texture
 * must change frame, or when the walk is over. EnsureBuffers has to run before quads are written,
 * since it may replace the store with one of another size or layout. The store has no lock, so
 * renderers must not draw at the same time.
 */
#include "engine/graphics/particles/2dparticlerenderer.h"

#include "engine/graphics/particles/particlecollection.h"
#include "engine/graphics/particles/particletexture.h"
#include "engine/graphics/renderer.h"
#include "engine/platform/color.h"
#include "engine/platform/settings.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace ZB50 {

namespace {

constexpr float kHalf = 0.5f;
constexpr float kMaxByte = 255.0f;

// kx and ky are offsets from the quad's centre as fractions of its size; u and v are the matching
// texture coordinates.
struct TCorner {
    float kx, ky, u, v;
};
// kQuadCorners refers to these entries by position, so reordering them breaks both the triangles
// and the texture mapping.
constexpr TCorner kCorners[kIndexedVerticesPerParticle] = {
    {-kHalf, -kHalf, 0.0f, 0.0f},
    {kHalf, -kHalf, 1.0f, 0.0f},
    {-kHalf, kHalf, 0.0f, 1.0f},
    {kHalf, kHalf, 1.0f, 1.0f},
};
// The two triangles of a quad, as corners; also the plain layout's vertex order.
constexpr int kQuadCorners[kIndicesPerParticle] = {0, 1, 2, 1, 3, 2};

// The store shared by every 2D particle renderer.
std::unique_ptr<TVertexColored[]> gVertices;
std::unique_ptr<std::uint16_t[]> gIndices;
// Counted in vertices, not particles: room for 20 particles is 80 in the indexed layout and 120 in
// the plain one.
std::int32_t gCapacity = 0;
// The layout the store was last built for; a renderer using the other one has to rebuild it.
bool gPlainLayout = false;
int gLiveRenderers = 0;

// Run as Lua when a particle system starts. The order and widths must match T2dParticleMember: 2 +
// 2 + 1 + 4 + 1 gives the ten floats that BuildQuad and Render index.
constexpr const char kInitString[] = "pPosition = Allocate(2);\n"
                                     "pUp = Allocate(2);\n"
                                     "pScale = Allocate(1);\n"
                                     "pColor = Allocate(4);\n"
                                     "pFrame = Allocate(1);\n";

// The negated test sends NaN to 0 along with negatives, before the cast could meet them. An alpha
// of 200 becomes 100 at factor 0.5 and stops at 255 at factor 1.5.
std::uint8_t ScaledAlpha(std::uint8_t alpha, float factor) {
    const float scaled = static_cast<float>(alpha) * factor;
    if (!(scaled > 0.0f)) return 0;
    return static_cast<std::uint8_t>(std::min(scaled, kMaxByte));
}

} // namespace

T2dParticleRenderer::T2dParticleRenderer() {
    mPlainVertices = GetSetting("brokenindexedverts", "").ToInt() != 0;
    ++gLiveRenderers;
}

// The last renderer to go frees the store, and the capacity drops with it so that a later renderer
// allocates afresh.
T2dParticleRenderer::~T2dParticleRenderer() {
    if (--gLiveRenderers == 0) {
        gVertices.reset();
        gIndices.reset();
        gCapacity = 0;
    }
}

std::int32_t T2dParticleRenderer::GetSharedCapacity() {
    return gCapacity;
}

TString T2dParticleRenderer::GetInitString() const {
    return kInitString;
}

// The range test comes before the cast because converting NaN or an oversized float to an integer
// is undefined; such values select mode 0.
void T2dParticleRenderer::SetOption(const TString& name, const float* values) {
    if (values == nullptr || name != TString("blendmode")) return;
    const float mode = values[0];
    mBlendMode = mode > -2147483648.0f && mode < 2147483648.0f ? static_cast<std::int32_t>(mode) : 0;
}

// A null texture leaves the former size in place.
void T2dParticleRenderer::SetTexture(const std::shared_ptr<TTexture>& texture) {
    mTexture = texture;
    if (mTexture != nullptr) mTextureSize = ParticleTextureSize(mTexture);
}

// Grows to twice the request, up to one batch: 10 particles give room for 20, and 5000 give 8192.
// At that limit the indexed layout has 32768 vertices, so the highest index, 32767, fits 16 bits.
void T2dParticleRenderer::EnsureBuffers(std::int32_t particles) {
    const std::int32_t perParticle = mPlainVertices ? kPlainVerticesPerParticle : kIndexedVerticesPerParticle;
    const std::int32_t batch = std::clamp(particles, 0, kMaxParticlesPerBatch);
    if (gCapacity >= perParticle * batch && gPlainLayout == mPlainVertices && gVertices != nullptr) return;
    const std::int32_t room = std::min(batch * 2, kMaxParticlesPerBatch);
    if (room == 0) return;
    gVertices.reset(new (std::nothrow) TVertexColored[static_cast<std::size_t>(room * perParticle)]());
    // Indices and capacity are dropped before the allocation is checked, so a failure leaves an
    // empty store instead of a capacity that describes the old one.
    gIndices.reset();
    gCapacity = 0;
    if (gVertices == nullptr) return;
    for (std::int32_t q = 0; q < room; ++q) {
        TVertexColored* quad = gVertices.get() + static_cast<std::size_t>(q * perParticle);
        for (std::int32_t k = 0; k < perParticle; ++k) {
            const TCorner& c = kCorners[mPlainVertices ? kQuadCorners[k] : k];
            quad[k].u = c.u;
            quad[k].v = c.v;
        }
    }
    // Each quad's indices are the corner list moved on by four: quad 1 gets 4, 5, 6, 5, 7, 6.
    if (!mPlainVertices) {
        gIndices.reset(new (std::nothrow)
                           std::uint16_t[static_cast<std::size_t>(room * kIndicesPerParticle)]);
        // Vertices without indices could not be drawn in this layout, so both go.
        if (gIndices == nullptr) {
            gVertices.reset();
            return;
        }
        for (std::int32_t q = 0; q < room; ++q)
            for (int i = 0; i < kIndicesPerParticle; ++i)
                gIndices[static_cast<std::size_t>(q * kIndicesPerParticle + i)] =
                    static_cast<std::uint16_t>(q * kIndexedVerticesPerParticle + kQuadCorners[i]);
    }
    gPlainLayout = mPlainVertices;
    gCapacity = room * perParticle;
}

// The up vector turns the quad and, as it is not normalised, its length also scales it. With up
// (0, -1) the corners are unturned: a 32 by 16 texture at scale 2 puts corner 0 at (cx - 32, cy -
// 16).
void T2dParticleRenderer::BuildQuad(TVertexColored out[4], const float* p, const TVec3& origin,
                                    float alphaFactor, const TVec2& textureSize) {
    const float scale = p[kParticleScale];
    const float sx = textureSize.x * scale;
    const float sy = textureSize.y * scale;
    const float cx = p[kParticlePositionX] + origin.x;
    const float cy = p[kParticlePositionY] + origin.y;
    const float ux = p[kParticleUpX];
    const float uy = p[kParticleUpY];
    TPackedColor color(TColor(p[kParticleRed], p[kParticleGreen], p[kParticleBlue], p[kParticleAlpha]));
    color.SetAlpha(ScaledAlpha(color.Alpha(), alphaFactor));
    for (int k = 0; k < kIndexedVerticesPerParticle; ++k) {
        const TCorner& c = kCorners[k];
        out[k].x = cx - uy * sx * c.kx - ux * sy * c.ky;
        out[k].y = cy - uy * sy * c.ky + ux * sx * c.kx;
        out[k].z = origin.z;
        out[k].color = color.value;
        out[k].u = c.u;
        out[k].v = c.v;
    }
}

// Draws from the start of the store. A count of zero is allowed, so Render can flush without
// checking whether anything was written.
void T2dParticleRenderer::DrawBatch(std::int32_t particles) {
    if (particles <= 0) return;
    TRenderer* renderer = TRenderer::GetInstance();
    TVertexSet set;
    if (mPlainVertices) {
        set.InitFormat2(gVertices.get(), particles * kPlainVerticesPerParticle);
        renderer->DrawVertices(kPrimTriangleList, set);
    } else {
        set.InitFormat2(gVertices.get(), particles * kIndexedVerticesPerParticle);
        renderer->DrawIndexedVertices(kPrimTriangleList, set, gIndices.get(),
                                      particles * kIndicesPerParticle);
    }
}

void T2dParticleRenderer::Render(const TVec3& origin, float alphaFactor, const TParticleCollection& particles,
                                 std::int32_t capacity) {
    if (capacity <= 0) return;
    TRenderer* renderer = TRenderer::GetInstance();
    std::shared_ptr<TBasicEffect> effect = renderer->GetBasicEffect();
    if (effect == nullptr) return;
    effect->SetTexture(ParticleTextureHandle(mTexture));
    effect->SetBlendMode(mBlendMode);
    EnsureBuffers(capacity);
    const std::int32_t perParticle = mPlainVertices ? kPlainVerticesPerParticle : kIndexedVerticesPerParticle;
    // May be more than this system needs, since another renderer may have grown the store.
    const std::int32_t batchRoom = gCapacity / perParticle;
    if (gVertices == nullptr || batchRoom == 0) {
        effect->SetBlendMode(0);
        return;
    }

    const TVec3 quadOrigin(origin.x - kHalf, origin.y - kHalf, origin.z);
    const bool animated = IsAnimatedParticleTexture(mTexture);
    TPoint offset0;
    TRect rect0;
    // Frame 0 is the reference from which the other frames are placed.
    if (animated) {
        offset0 = ParticleFrameOffset(mTexture, 0);
        rect0 = ParticleFrameRect(mTexture, 0);
    }
    // Needed beside lastFrame because 0 is a valid frame: the first particle must select its frame
    // even when that is 0.
    bool haveFrame = false;
    std::int32_t lastFrame = 0;
    TVec2 shift;
    std::int32_t written = 0;
    TVertexColored quad[kIndexedVerticesPerParticle];
    for (std::int32_t i = particles.FirstLive(); i != TParticleCollection::kNone; i = particles.NextLive(i)) {
        const float* p = particles.GetRecord(i);
        TVec3 at = quadOrigin;
        if (animated) {
            const float f = p[kParticleFrame];
            const std::int32_t frame =
                f > -2147483648.0f && f < 2147483648.0f ? static_cast<std::int32_t>(f) : 0;
            if (!haveFrame || frame != lastFrame) {
                // Quads gathered so far belong to the former frame and must be drawn before the
                // texture changes. Frames 3, 3, 5 give two draws.
                DrawBatch(written);
                written = 0;
                SetParticleTextureFrame(mTexture, frame);
                const TPoint offset = ParticleFrameOffset(mTexture, frame);
                shift =
                    TVec2(static_cast<float>(offset0.x - offset.x), static_cast<float>(offset0.y - offset.y));
                mTextureSize = ParticleTextureSize(mTexture);
                lastFrame = frame;
                haveFrame = true;
            }
            const float scale = p[kParticleScale];
            const float w0 = static_cast<float>(rect0.right - rect0.left);
            const float h0 = static_cast<float>(rect0.bottom - rect0.top);
            // Moves the centre so that an unturned quad's top left corner stays at frame 0's
            // corner plus the shift. At scale 1, a shift of 3 and a width of 30 against 20 move
            // the centre by 3 + 5 = 8.
            at = TVec3(origin.x - kHalf + scale * shift.x + scale * (mTextureSize.x - w0) * kHalf,
                       origin.y - kHalf + scale * shift.y + scale * (mTextureSize.y - h0) * kHalf, 1.0f);
        }
        // A full store is drawn and then refilled from its start.
        if (written == batchRoom) {
            DrawBatch(written);
            written = 0;
        }
        BuildQuad(quad, p, at, alphaFactor, mTextureSize);
        TVertexColored* out = gVertices.get() + static_cast<std::size_t>(written * perParticle);
        // Without indices the two shared corners are written twice, making six vertices from four.
        if (mPlainVertices) {
            for (int k = 0; k < kPlainVerticesPerParticle; ++k)
                out[k] = quad[kQuadCorners[k]];
        } else {
            std::memcpy(out, quad, sizeof quad);
        }
        ++written;
    }
    DrawBatch(written);
    effect->SetBlendMode(0);
}

} // namespace ZB50
