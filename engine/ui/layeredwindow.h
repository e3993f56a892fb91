#pragma once

// A window that shows one of several numbered layers of its children at a
// time (buttons keep their states as layers). Children added while a layer
// is current belong to that layer; with kAllLayers current, to every layer.

#include "engine/platform/qflist.h"
#include "engine/ui/window.h"

#include <cstdint>
#include <memory>

namespace ZB50 {

constexpr int32_t kAllLayers = -1;

class TLayeredWindow : public TWindow {
public:
    explicit TLayeredWindow(uint32_t layerCount);
    ~TLayeredWindow() override;

    ZB_CLASS_IDENTITY(TLayeredWindow, TWindow)

    bool AddChild(TWindow* child, bool activate) override;
    // True when some layer held the child.
    bool RemoveChild(TWindow* child) override;

    // Hides every child, then shows the windows of that layer (layer 0 for
    // kAllLayers). Indexes outside kAllLayers .. count - 1 are ignored.
    void SelectLayer(int32_t index);
    int32_t GetCurrentLayer() const { return mCurrent; }
    uint32_t GetLayerCount() const { return mCount; }
    bool IsInLayer(TWindow* child, int32_t layer) const;

private:
    int32_t mCurrent = 0;
    uint32_t mCount;
    std::unique_ptr<TQfLinkList<TWindow*>[]> mLayers;
};

} // namespace ZB50
