#pragma once

// The renderer adapter over the engine renderer singleton (stateless), and
// the guards that end a 2D block only when their owner began it.

#include "helix/hxirenderer.h"

class hxCRendererQF : public hxIRenderer {
public:
    void perspectiveSet(float nearPlane, float farPlane, float fieldOfView, float aspect) override;
    void zBufferClear(float depth) override;
    void lightSet(int32_t index, const ZB50::TLight* light) override;
    void worldMatrixSet(hxIMat4& matrix) override;
    void viewMatrixSet(hxIMat4& matrix) override;
    void ambientSet(const hxCColour& colour) override;
    bool drawingGet() override;
    bool begin3d() override;
    void end3d() override;
    bool begin2d() override;
    void end2d() override;
    bool drawBegin() override;
    // Ends the frame with the statistics overlay.
    void drawEnd() override;
};

// The owner sets begun after a begin2d that answered true; release (or the
// guard's end) then ends that block, and does nothing otherwise.
class hxEnd2dIfBegun {
public:
    hxEnd2dIfBegun() = default;
    ~hxEnd2dIfBegun() { release(); }
    hxEnd2dIfBegun(const hxEnd2dIfBegun&) = delete;
    hxEnd2dIfBegun& operator=(const hxEnd2dIfBegun&) = delete;
    void release();

    bool begun = false;
};

// The same straight on the engine renderer.
class End2dIfBegun {
public:
    End2dIfBegun() = default;
    ~End2dIfBegun() { release(); }
    End2dIfBegun(const End2dIfBegun&) = delete;
    End2dIfBegun& operator=(const End2dIfBegun&) = delete;
    void release();

    bool begun = false;
};
