#pragma once
// The graphics device the renderer draws through. It offers the operations of a
// fixed-function Direct3D 9 device that the renderer uses, addressed by the same
// numbers (port/gfx/states.h) and answering the same result codes
// (port/gfx/result.h), with C++ ownership in place of COM reference counts.
//
// Implementations: port/gfx/gl (OpenGL 2.1 compatibility, the real one) and
// port/gfx/recording (a fake that records calls, for unit tests).
//
// Conventions kept by every implementation:
// - Matrices are row-vector matrices (v' = v x M), translation in row 3; the
//   projection maps depth to [0, 1].
// - Pixel and vertex colours are 32-bit 0xAARRGGBB words, i.e. bytes B, G, R, A in memory.
// - Pixel (0, 0) is the top-left one for viewports, scissor rectangles, texture
//   rows (render targets included) and read-backs.
// - Pixel centres lie on integer coordinates: a quad whose corners sit half a pixel
//   up and left of pixel edges covers those pixels exactly.
// - Device calls come from the thread that made the device (the main thread), except
//   texture locks: Texture::LockRect and UnlockRect may run on any thread for
//   textures that are not render targets, as long as the caller keeps them from
//   overlapping a frame (the renderer's mutex does). Their pixels reach the device
//   when the texture is next used on the main thread.
// - Loss: after SimulateLoss the device is lost. Everything in the default pool
//   (pool::kDefault textures, depth surfaces) is dropped at once: its storage is
//   gone and it answers kDeviceLost from then on, so it must be made again after
//   Reset. Managed textures keep their pixels. Reset restores every state to its
//   default.

#include "port/gfx/result.h"
#include "port/gfx/states.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace port::gfx {

// Row-vector 4x4 matrix; its memory layout is OpenGL's column-major one.
struct Matrix {
    float m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    friend bool operator==(const Matrix&, const Matrix&) = default;
};
Matrix Multiply(const Matrix& a, const Matrix& b); // a x b

struct ColorValue {
    float r = 0, g = 0, b = 0, a = 0;
    friend bool operator==(const ColorValue&, const ColorValue&) = default;
};

struct Vector3 {
    float x = 0, y = 0, z = 0;
    friend bool operator==(const Vector3&, const Vector3&) = default;
};

// A light in world space. Directional lights shine along direction.
struct Light {
    std::uint32_t type = light::kDirectional;
    ColorValue diffuse{1, 1, 1, 0};
    ColorValue specular;
    ColorValue ambient;
    Vector3 position;
    Vector3 direction{0, 0, 1};
    float range = 0;
    float falloff = 0;
    float attenuation0 = 0, attenuation1 = 0, attenuation2 = 0;
    float theta = 0; // inner cone angle, radians
    float phi = 0;   // outer cone angle, radians
    friend bool operator==(const Light&, const Light&) = default;
};

// 17 floats: four colours and the specular power.
struct Material {
    ColorValue diffuse, ambient, specular, emissive;
    float power = 0;
    friend bool operator==(const Material&, const Material&) = default;
};

// Pixels of the current render target; depth maps [0, 1] to [minZ, maxZ].
struct Viewport {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    float minZ = 0, maxZ = 1;
    friend bool operator==(const Viewport&, const Viewport&) = default;
};

struct Rect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct Caps {
    std::string adapterDescription; // searched by the renderer for known adapter quirks
    std::string driverVersion;
    int maxTextureWidth = 0, maxTextureHeight = 0;
    bool pow2TexturesOnly = false;
    bool squareTexturesOnly = false;
    std::uint32_t maxPrimitiveCount = 0;
    int maxSimultaneousTextures = 0;
    int maxActiveLights = 0;
    bool alphaCompareGreaterEqual = false;
    bool separateAlphaBlend = false;
    bool dynamicTextures = false;
    bool scissorTest = false;
    bool hardwareCursor = false;
    // Shader versions in the Direct3D encoding (0xFFFF0104 is pixel shader 1.4,
    // 0xFFFE0101 vertex shader 1.1); what program::kToon stands in for.
    std::uint32_t pixelShaderVersion = 0;
    std::uint32_t vertexShaderVersion = 0;
    std::uint32_t backBufferFormat = format::kX8R8G8B8;
    // Capability bit sets as Direct3D 9 numbers them, for the hardware report
    // (FillCapBits derives them from the fields above).
    std::uint32_t stretchRectFilterCaps = 0;
    std::uint32_t textureAddressCaps = 0;
    std::uint32_t primitiveMiscCaps = 0;
    std::uint32_t rasterCaps = 0;
    std::uint32_t devCaps = 0;
    std::uint32_t fvfCaps = 0;
};

// Sets the bit sets of what every device here does (point and linear
// filtering, wrap/mirror/clamp/border addressing, culling, depth test,
// hardware transform) and of the features the fields report.
void FillCapBits(Caps& caps);

struct SurfaceDesc {
    std::uint32_t format = format::kUnknown;
    std::uint32_t usage = 0;
    std::uint32_t pool = pool::kDefault;
    int width = 0, height = 0;
};

// Level memory handed out by a lock: rows top to bottom, pitch in bytes.
struct LockedRect {
    int pitch = 0;
    void* bits = nullptr;
};

// A read-back: width x height pixels 0xAARRGGBB, row 0 at the top.
struct Image {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
};

struct PresentParameters {
    int backBufferWidth = 0, backBufferHeight = 0;
};

// Bytes per pixel of a format (0 for formats without one, e.g. depth formats).
int FormatBytesPerPixel(std::uint32_t format);
// Vertex size of a flexible vertex format (0 when the bits are not ones the device knows).
std::uint32_t FvfStride(std::uint32_t fvf);
// Vertices that primitiveCount primitives of a type use (0 for unknown types).
std::uint32_t VerticesForPrimitives(std::uint32_t primitiveType, std::uint32_t primitiveCount);
// Levels of a full mipmap chain down to 1 x 1.
int FullMipChainLevels(int width, int height);

// A render target or depth-stencil surface: the back buffer, its depth buffer, a
// level of a render-target texture, or a depth surface of its own.
class Surface {
public:
    virtual ~Surface() = default;
    virtual SurfaceDesc GetDesc() const = 0;
};

class BaseTexture {
public:
    virtual ~BaseTexture() = default;
    virtual std::uint32_t GetType() const = 0; // resource::kTexture or resource::kCubeTexture
    // Levels in the texture: 1 for textures made with usage::kAutoGenMipMap.
    virtual int GetLevelCount() const = 0;
    // Uploads pending pixels now rather than at the next draw (main thread).
    virtual void PreLoad() = 0;
};

class Texture : public BaseTexture {
public:
    virtual Result GetLevelDesc(int level, SurfaceDesc& desc) const = 0;
    // Hands out the level's pixels in the texture's format. flags: lock::kReadOnly
    // (unlock uploads nothing), lock::kDiscard. A level can be locked once at a time.
    // Render-target textures lock on the main thread only; the lock then holds what
    // was drawn into them.
    virtual Result LockRect(int level, LockedRect& locked, std::uint32_t flags) = 0;
    virtual Result UnlockRect(int level) = 0;
    // The level as a surface, for SetRenderTarget (render targets) and the cursor.
    virtual Result GetSurfaceLevel(int level, std::shared_ptr<Surface>& surface) = 0;
};

class CubeTexture : public BaseTexture {
public:
    virtual Result GetLevelDesc(int level, SurfaceDesc& desc) const = 0;
    virtual Result LockRect(std::uint32_t face, int level, LockedRect& locked, std::uint32_t flags) = 0;
    virtual Result UnlockRect(std::uint32_t face, int level) = 0;
};

class Device {
public:
    virtual ~Device() = default;

    // --- Capabilities and formats
    virtual const Caps& GetCaps() const = 0;
    // Whether a resource of a type (resource::) can have the format with the usage
    // bits (usage::, including the two query bits).
    virtual bool CheckDeviceFormat(std::uint32_t usage, std::uint32_t resourceType,
                                   std::uint32_t format) const = 0;

    // --- Loss and reset
    // kOk, kDeviceLost (lost, cannot reset yet) or kDeviceNotReset (lost, Reset now).
    virtual Result TestCooperativeLevel() = 0;
    // Loses the device as a display change would (see the top of this file). Used by
    // the window framework around display re-creation and full-screen switches, and
    // by tests.
    virtual void SimulateLoss() = 0;
    // Ends a loss (or resizes the back buffer): every state back to its default, the
    // back buffer the target again, and the default pool dropped as by a loss.
    virtual Result Reset(const PresentParameters& params) = 0;
    virtual PresentParameters GetPresentParameters() const = 0;

    // --- Frame
    virtual Result BeginScene() = 0; // kDeviceLost while lost
    virtual Result EndScene() = 0;
    virtual Result Present() = 0; // shows the back buffer; kDeviceLost while lost
    // Clears the current viewport's area of the target (clear::kTarget), the depth
    // buffer (clear::kZBuffer) and the stencil (clear::kStencil). The scissor
    // rectangle and the colour and depth write states do not limit it.
    virtual Result Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) = 0;

    // --- Render targets and depth surfaces
    virtual Result GetBackBuffer(std::shared_ptr<Surface>& surface) = 0;
    // Only target 0 exists. Setting a target also sets the viewport and the scissor
    // rectangle to the target's full size.
    virtual Result GetRenderTarget(int index, std::shared_ptr<Surface>& surface) = 0;
    virtual Result SetRenderTarget(int index, const std::shared_ptr<Surface>& surface) = 0;
    // A depth surface of its own, formats D16, D24S8, D24X8, D32 (default pool).
    virtual Result CreateDepthStencilSurface(int width, int height, std::uint32_t format,
                                             std::shared_ptr<Surface>& surface) = 0;
    // Starts as the back buffer's depth buffer; under a texture render target that
    // one is a device-owned buffer at least the back buffer's size. A depth surface of
    // its own only takes effect under texture targets (OpenGL cannot give the window
    // another depth buffer); with the back buffer as target the window's is used.
    virtual Result GetDepthStencilSurface(std::shared_ptr<Surface>& surface) = 0;
    virtual Result SetDepthStencilSurface(const std::shared_ptr<Surface>& surface) = 0;
    // Reads a render target (the back buffer or a render-target texture level) as
    // 0xAARRGGBB pixels, row 0 at the top; the back buffer reads with alpha 255.
    virtual Result ReadRenderTarget(const std::shared_ptr<Surface>& surface, Image& image) = 0;

    // --- Viewport and scissor (pixels of the current target, top-left origin)
    virtual Result SetViewport(const Viewport& viewport) = 0; // kInvalidCall outside the target
    virtual Result GetViewport(Viewport& viewport) = 0;
    virtual Result SetScissorRect(const Rect& rect) = 0;
    virtual Result GetScissorRect(Rect& rect) = 0;

    // --- Transforms: ts::kWorld, ts::kView, ts::kProjection, ts::kTexture0 + stage
    virtual Result SetTransform(std::uint32_t type, const Matrix& matrix) = 0;
    virtual Result GetTransform(std::uint32_t type, Matrix& matrix) = 0;

    // --- States (unknown numbers, stages or samplers answer kInvalidCall)
    virtual Result SetRenderState(std::uint32_t state, std::uint32_t value) = 0;
    virtual Result GetRenderState(std::uint32_t state, std::uint32_t& value) = 0;
    virtual Result SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) = 0;
    virtual Result GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t& value) = 0;
    virtual Result SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) = 0;
    virtual Result GetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t& value) = 0;

    // --- Lights (indices 0 .. kMaxLights - 1) and material
    virtual Result SetLight(std::uint32_t index, const Light& light) = 0; // bad type: kInvalidCall
    virtual Result GetLight(std::uint32_t index, Light& light) = 0;
    // Enabling a light never set makes it the default Light.
    virtual Result LightEnable(std::uint32_t index, bool enable) = 0;
    virtual Result GetLightEnable(std::uint32_t index, bool& enable) = 0;
    virtual Result SetMaterial(const Material& material) = 0;
    virtual Result GetMaterial(Material& material) = 0;

    // --- Textures
    // levels 0 makes the full chain. usage: usage::kRenderTarget (default pool),
    // kDynamic, kAutoGenMipMap. pool: pool::.
    virtual Result CreateTexture(int width, int height, int levels, std::uint32_t usage, std::uint32_t format,
                                 std::uint32_t pool, std::shared_ptr<Texture>& texture) = 0;
    virtual Result CreateCubeTexture(int edge, int levels, std::uint32_t usage, std::uint32_t format,
                                     std::uint32_t pool, std::shared_ptr<CubeTexture>& texture) = 0;
    // A stage without a texture passes the vertex colour through.
    virtual Result SetTexture(std::uint32_t stage, const std::shared_ptr<BaseTexture>& texture) = 0;
    virtual Result GetTexture(std::uint32_t stage, std::shared_ptr<BaseTexture>& texture) = 0;

    // --- Programs in place of compiled shaders (program::)
    virtual Result SetProgram(std::uint32_t program) = 0;
    virtual Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) = 0;
    virtual Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) = 0;

    // --- Drawing from memory
    virtual Result SetFVF(std::uint32_t fvf) = 0; // fvf:: bits; unknown bits: kInvalidCall
    virtual Result GetFVF(std::uint32_t& fvf) = 0;
    virtual Result DrawPrimitiveUP(std::uint32_t primitiveType, std::uint32_t primitiveCount,
                                   const void* vertices, std::uint32_t stride) = 0;
    virtual Result DrawIndexedPrimitiveUP(std::uint32_t primitiveType, std::uint32_t minIndex,
                                          std::uint32_t vertexCount, std::uint32_t primitiveCount,
                                          const std::uint16_t* indices, const void* vertices,
                                          std::uint32_t stride) = 0;

    // --- Hardware cursor: an A8R8G8B8 texture level with its hot spot
    virtual Result SetCursorProperties(int hotX, int hotY, const std::shared_ptr<Surface>& surface) = 0;
    virtual void SetCursorPosition(int x, int y) = 0;
    virtual bool ShowCursor(bool show) = 0; // answers the previous state
};

} // namespace port::gfx
