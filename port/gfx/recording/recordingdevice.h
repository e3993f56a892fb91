#pragma once
// A graphics device for unit tests: it keeps every state exactly as the real device
// does (same checks, same defaults, same loss rules) but draws nothing, and records
// every call in order. Tests can refuse chosen calls, lose the device, and pick a
// capability profile.
//
// What it renders: Clear fills the viewport's area of the target (back buffer or
// render-target texture) with the colour, so read-backs and render-target locks see
// it; draws only record.

#include "port/gfx/device.h"
#include "port/gfx/devicestate.h"
#include "port/gfx/texturestore.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace port::gfx::recording {

// One recorded call: its name, its numeric arguments in order (textures and
// surfaces by their serial number, 0 for none; matrices, lights and vertex data are
// left out) and what it answered.
struct Call {
    std::string name;
    std::vector<std::int64_t> args;
    Result result = result::kOk;
    std::string Text() const; // "SetRenderState(27, 1) = 0x0"
};

struct Profile {
    std::string adapterDescription = "Recording device";
    int maxTextureSize = 4096;
    bool pow2TexturesOnly = false;
    bool squareTexturesOnly = false;
    bool renderTargetAlpha = true;  // A8R8G8B8 render targets (X8R8G8B8 always)
    bool only16BitTextures = false; // textures only in R5G6B5, X1R5G5B5, A1R5G5B5, A4R4G4B4, X4R4G4B4
    bool toonProgram = true;
    std::uint32_t maxPrimitiveCount = 0xFFFFF;

    static Profile Default() { return {}; }
    static Profile Pow2Only();
    static Profile SquareOnly(); // powers of two and square
    static Profile NoRenderTargetAlpha();
    static Profile SixteenBit();
};

class RecordingDevice final : public Device {
public:
    explicit RecordingDevice(Profile profile = Profile::Default(), int width = 1024, int height = 768);
    ~RecordingDevice() override;

    // --- Inspection
    std::vector<Call> Calls() const;
    std::vector<Call> CallsNamed(std::string_view name) const;
    std::size_t Count(std::string_view name) const;
    void ClearCalls();
    // The vertices every accepted draw since the last ClearCalls worked through, in
    // order, each as its stride of bytes; an indexed draw's in index order.
    std::vector<std::uint8_t> DrawnVertices() const;
    // The next `times` calls of that name (every one when times < 0) fail with the
    // code and change nothing. Texture and surface operations count too ("LockRect").
    void Refuse(const std::string& name, Result code = result::kInvalidCall, int times = -1);
    void AllowAll();
    const Profile& GetProfile() const { return profile_; }
    bool IsLost() const { return lost_; }
    bool InScene() const { return inScene_; }
    // Default-pool textures and depth surfaces alive and not dropped.
    int LiveDefaultPoolResources() const;
    int CursorX() const { return cursorX_; }
    int CursorY() const { return cursorY_; }
    bool CursorShown() const { return cursorShown_; }
    // Serial number the call records use for a texture or surface (0 for none).
    static std::int64_t SerialOf(const BaseTexture* texture);
    static std::int64_t SerialOf(const Surface* surface);

    // --- Device
    const Caps& GetCaps() const override { return caps_; }
    bool CheckDeviceFormat(std::uint32_t usage, std::uint32_t resourceType,
                           std::uint32_t format) const override;
    Result TestCooperativeLevel() override;
    void SimulateLoss() override;
    Result Reset(const PresentParameters& params) override;
    PresentParameters GetPresentParameters() const override { return pp_; }
    Result BeginScene() override;
    Result EndScene() override;
    Result Present() override;
    Result Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) override;
    Result GetBackBuffer(std::shared_ptr<Surface>& surface) override;
    Result GetRenderTarget(int index, std::shared_ptr<Surface>& surface) override;
    Result SetRenderTarget(int index, const std::shared_ptr<Surface>& surface) override;
    Result CreateDepthStencilSurface(int width, int height, std::uint32_t format,
                                     std::shared_ptr<Surface>& surface) override;
    Result GetDepthStencilSurface(std::shared_ptr<Surface>& surface) override;
    Result SetDepthStencilSurface(const std::shared_ptr<Surface>& surface) override;
    Result ReadRenderTarget(const std::shared_ptr<Surface>& surface, Image& image) override;
    Result SetViewport(const Viewport& viewport) override;
    Result GetViewport(Viewport& viewport) override;
    Result SetScissorRect(const Rect& rect) override;
    Result GetScissorRect(Rect& rect) override;
    Result SetTransform(std::uint32_t type, const Matrix& matrix) override;
    Result GetTransform(std::uint32_t type, Matrix& matrix) override;
    Result SetRenderState(std::uint32_t state, std::uint32_t value) override;
    Result GetRenderState(std::uint32_t state, std::uint32_t& value) override;
    Result SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override;
    Result GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t& value) override;
    Result SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) override;
    Result GetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t& value) override;
    Result SetLight(std::uint32_t index, const Light& light) override;
    Result GetLight(std::uint32_t index, Light& light) override;
    Result LightEnable(std::uint32_t index, bool enable) override;
    Result GetLightEnable(std::uint32_t index, bool& enable) override;
    Result SetMaterial(const Material& material) override;
    Result GetMaterial(Material& material) override;
    Result CreateTexture(int width, int height, int levels, std::uint32_t usage, std::uint32_t format,
                         std::uint32_t pool, std::shared_ptr<Texture>& texture) override;
    Result CreateCubeTexture(int edge, int levels, std::uint32_t usage, std::uint32_t format,
                             std::uint32_t pool, std::shared_ptr<CubeTexture>& texture) override;
    Result SetTexture(std::uint32_t stage, const std::shared_ptr<BaseTexture>& texture) override;
    Result GetTexture(std::uint32_t stage, std::shared_ptr<BaseTexture>& texture) override;
    Result SetProgram(std::uint32_t program) override;
    Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override;
    Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override;
    Result SetFVF(std::uint32_t fvf) override;
    Result GetFVF(std::uint32_t& fvf) override;
    Result DrawPrimitiveUP(std::uint32_t primitiveType, std::uint32_t primitiveCount, const void* vertices,
                           std::uint32_t stride) override;
    Result DrawIndexedPrimitiveUP(std::uint32_t primitiveType, std::uint32_t minIndex,
                                  std::uint32_t vertexCount, std::uint32_t primitiveCount,
                                  const std::uint16_t* indices, const void* vertices,
                                  std::uint32_t stride) override;
    Result SetCursorProperties(int hotX, int hotY, const std::shared_ptr<Surface>& surface) override;
    void SetCursorPosition(int x, int y) override;
    bool ShowCursor(bool show) override;

    // Shared with the fake's textures: records a call and answers a refusal if one is armed.
    struct Log;

private:
    template <class F> Result Record(const char* name, std::vector<std::int64_t> args, F&& body);
    void DropDefaultPool();
    int TargetWidth() const;
    int TargetHeight() const;
    Result Draw(std::uint32_t type, std::uint32_t count, const void* vertices, std::uint32_t stride,
                const std::uint16_t* indices, std::uint32_t vertexEnd);

    Profile profile_;
    Caps caps_;
    std::shared_ptr<Log> log_;
    DeviceState st_;
    PresentParameters pp_;
    bool lost_ = false;
    bool inScene_ = false;
    std::vector<std::uint32_t> backPixels_;
    std::shared_ptr<Surface> backBuffer_, backDepth_, target_, depth_;
    std::vector<std::weak_ptr<TextureStore>> defaultStores_;
    std::vector<std::weak_ptr<Surface>> depthSurfaces_;
    int cursorX_ = 0, cursorY_ = 0;
    bool cursorShown_ = true;
    std::vector<std::uint8_t> drawnVertices_;
};

} // namespace port::gfx::recording
