#pragma once

// The engine's 2D scene-graph node: a texture drawn with the sprite's own draw
// spec relative to its parent, and an ordered list of child sprites. Children
// are sorted by layer; negative layers draw under the sprite's own texture.
// Clicks are decided by HitTest, which draws the sprite into one shared 4x4
// render target with the point on pixel (1, 1) and reads the alpha there.
// Sprites live on the main thread only.

#include "engine/graphics/texture.h"
#include "engine/platform/classid.h"
#include "engine/platform/qflist.h"
#include "engine/platform/rect.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

// The rectangle of a sprite with nothing to show.
constexpr int32_t kEmptyRectExtent = 10000000;
// Blend mode that writes the drawn alpha into the target (the hit test's).
constexpr int32_t kBlendModeCopyAlpha = 6;
// Side of the shared hit-test render target; the point lands on (1, 1).
constexpr int kHitTargetSize = 4;
// With "16bitmode" thresholds above this are rounded down to a multiple of 16.
constexpr int32_t kHitThreshold16Bit = 240;

class TSprite;
using TSpritePtr = std::shared_ptr<TSprite>;

class TSprite : public std::enable_shared_from_this<TSprite> {
public:
    explicit TSprite(int32_t layer);
    virtual ~TSprite();
    TSprite(const TSprite&) = delete;
    TSprite& operator=(const TSprite&) = delete;

    // A new sprite; a non-empty texture is set through SetTexture.
    static TSpritePtr Create(int32_t layer, const TTexturePtr& texture = {});
    static TClassId GetClassId();

    virtual const char* GetClassName() const { return "TSprite"; }
    virtual bool IsKindOf(TClassId id) const { return id == GetClassId(); }
    virtual bool InheritsFrom(TClassId id) const { return IsKindOf(id); }
    // depth: 0 the sprite alone, n children n levels down, negative all levels.
    virtual void Draw(const TDrawSpec& parentSpec, int32_t depth);
    // True when the child was in this sprite's list.
    virtual bool RemoveChild(const TSprite* child);
    // Bounds in the coordinates parentSpec maps into; right and bottom exclusive.
    virtual TRect GetRect(const TDrawSpec& parentSpec, int32_t depth);
    // A negative threshold tests the rectangle alone.
    virtual bool HitTest(const TPoint& point, const TDrawSpec& parentSpec, int32_t alphaThreshold,
                         int32_t depth);
    virtual void SetTexture(const TTexturePtr& texture);
    virtual void SortChildren();
    virtual void DrawSelf(const TDrawSpec& spec);

    void AddChild(const TSpritePtr& child, bool noSort = false);
    void RemoveAllChildren();
    void SetLayer(int32_t layer, bool noSort = false);
    int32_t GetLayer() const { return layer; }
    TSprite* GetParent() const { return parent; }
    bool IsVisible() const { return visible; }
    void SetVisible(bool on) { visible = on; }
    const TTexturePtr& GetTexture() const { return texture; }
    // The sprite's own spec, relative to its parent; callers edit it in place.
    TDrawSpec& GetSpec() { return spec; }
    const TDrawSpec& GetSpec() const { return spec; }
    const TQfLinkList<TSpritePtr>& GetChildren() const { return *children; }

    // Constructed and not yet destroyed sprites of every kind.
    static int32_t GetLiveCount();
    // The shared hit-test target while it exists (tests).
    static const TTexturePtr& GetHitTarget();

protected:
    // The corners of the own texture's quad under the combined spec; false
    // without a texture.
    virtual bool GetTextureCorners(const TDrawSpec& combined, TVec2 corners[4]);

private:
    static void PublishCount();

    TSprite* parent = nullptr;
    bool visible = true;
    int32_t layer;
    TTexturePtr texture;
    TDrawSpec spec;
    std::unique_ptr<TQfLinkList<TSpritePtr>> children;
};

// The identity spec the framework draws and hit-tests sprites with.
TDrawSpec IdentityDrawSpec();
// The alpha a hit needs: 16-bit targets keep four bits of alpha, so
// thresholds above 240 are rounded down to a multiple of 16 there.
int32_t EffectiveHitThreshold(int32_t threshold, bool sixteenBit);

} // namespace ZB50
