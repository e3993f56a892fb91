/*
 * Carries out a fixed-function drawing interface on OpenGL. Setter calls mostly just store values
 * in a shadow state, st_, and raise dirty flags; GL hears of them when Draw or Clear runs
 * PrepareTarget and the Apply methods, which send what is marked as changed and lower the flags.
 * Frames run BeginScene, draws, EndScene, Present, and a simulated loss drops the default-pool
 * resources until Reset. Textures, surfaces and the device share one Shared object that holds the
 * GL functions. Back buffers are bottom-up in GL while render-target textures keep row 0 at the
 * top, so viewport, scissor, culling and projection depend on the kind of target.
 */
#include "port/gfx/gl/gldevice.h"

#include "port/gfx/devicestate.h"
#include "port/gfx/gl/gltexture.h"
#include "port/gfx/gl/toonprogram.h"
#include "port/os/picturefit.h"

#include <SDL.h>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace port::gfx::gl {
namespace {

// Draws come from user memory, so the only limit is the one the renderer batches to.
constexpr std::uint32_t kMaxPrimitiveCount = 0xFFFFF;
// 180 divided by pi. ApplyLights needs it because spot cones arrive in radians and OpenGL takes
// the cutoff in degrees.
constexpr float kRadiansToDegrees = 57.29577951308232f;

// Values outside the listed cases, not just blend::kOne, come out as GL_ONE, so an unknown factor
// still gives GL a valid enum.
GLenum BlendFactor(std::uint32_t b) {
    switch (b) {
    case blend::kZero:
        return GL_ZERO;
    case blend::kSrcColor:
        return GL_SRC_COLOR;
    case blend::kInvSrcColor:
        return GL_ONE_MINUS_SRC_COLOR;
    case blend::kSrcAlpha:
        return GL_SRC_ALPHA;
    case blend::kInvSrcAlpha:
        return GL_ONE_MINUS_SRC_ALPHA;
    case blend::kDestAlpha:
        return GL_DST_ALPHA;
    case blend::kInvDestAlpha:
        return GL_ONE_MINUS_DST_ALPHA;
    case blend::kDestColor:
        return GL_DST_COLOR;
    case blend::kInvDestColor:
        return GL_ONE_MINUS_DST_COLOR;
    default:
        return GL_ONE;
    }
}

// Anything not listed compares as GL_ALWAYS, which lets the fragment through instead of raising a
// GL error.
GLenum CompareFunc(std::uint32_t c) {
    switch (c) {
    case cmp::kNever:
        return GL_NEVER;
    case cmp::kLess:
        return GL_LESS;
    case cmp::kEqual:
        return GL_EQUAL;
    case cmp::kLessEqual:
        return GL_LEQUAL;
    case cmp::kGreater:
        return GL_GREATER;
    case cmp::kNotEqual:
        return GL_NOTEQUAL;
    case cmp::kGreaterEqual:
        return GL_GEQUAL;
    default:
        return GL_ALWAYS;
    }
}

// Failure is GLenum(-1) and not 0, because GL_POINTS is itself 0. Draw tests for that value before
// it touches any other state.
GLenum PrimitiveMode(std::uint32_t type) {
    switch (type) {
    case prim::kPointList:
        return GL_POINTS;
    case prim::kLineList:
        return GL_LINES;
    case prim::kLineStrip:
        return GL_LINE_STRIP;
    case prim::kTriangleList:
        return GL_TRIANGLES;
    case prim::kTriangleStrip:
        return GL_TRIANGLE_STRIP;
    case prim::kTriangleFan:
        return GL_TRIANGLE_FAN;
    default:
        return GLenum(-1);
    }
}

// Splits a packed 0xAARRGGBB colour into r, g, b, a order, the order OpenGL takes. For example
// 0x80FF0000 gives 1, 0, 0 and 128 / 255, about 0.502.
void Unpack(std::uint32_t c, float out[4]) {
    out[0] = float((c >> 16) & 0xFF) / 255.0f;
    out[1] = float((c >> 8) & 0xFF) / 255.0f;
    out[2] = float(c & 0xFF) / 255.0f;
    out[3] = float(c >> 24) / 255.0f;
}

// Hands OpenGL the address of the first component, and GL then reads four floats from there. This
// holds only while ColorValue keeps r, g, b and a as adjacent floats in that order.
const float* Floats(const ColorValue& c) {
    return &c.r;
}

// Finds the shared texture implementation behind either texture class. The pointer is borrowed and
// lives only as long as the texture does. Null means no texture or a class this device did not
// make, and callers treat both as an unusable stage.
TextureCore* CoreOf(const std::shared_ptr<BaseTexture>& t) {
    if (!t) return nullptr;
    if (auto* t2 = dynamic_cast<GlTexture*>(t.get())) return t2->core.get();
    if (auto* tc = dynamic_cast<GlCubeTexture*>(t.get())) return tc->core.get();
    return nullptr;
}

// The mask strips the modifier flags, which CombineOperand handles on its own. Whatever is not
// diffuse, texture or texture factor reads the result of the stage before; on unit 0 OpenGL
// defines that as the primary colour.
GLenum CombineSource(std::uint32_t arg) {
    switch (arg & ta::kSelectMask) {
    case ta::kDiffuse:
        return GL_PRIMARY_COLOR;
    case ta::kTexture:
        return GL_TEXTURE;
    case ta::kTFactor:
        return GL_CONSTANT;
    default:
        return GL_PREVIOUS;
    }
}

// The alpha combiner accepts only the alpha operands, so alpha forces them whatever the flags say.
// For a colour argument, the replicate flag picks the same operands, which spreads the alpha value
// over red, green and blue.
GLenum CombineOperand(std::uint32_t arg, bool alpha) {
    const bool complement = arg & ta::kComplement;
    if (alpha || (arg & ta::kAlphaReplicate)) return complement ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
    return complement ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// The device itself. It shadows the GL state it has set, so GL calls that change bindings, masks
// or enables behind its back must be followed by the matching dirty flag, or by InvalidateAll when
// much has changed. Its methods talk to the current context and do no locking.
class GlDevice final : public Device {
public:
    GlDevice(std::shared_ptr<Shared> shared, SDL_Window* window, int width, int height);
    ~GlDevice() override;
    bool Init(std::string& error);

    const Caps& GetCaps() const override { return caps_; }
    bool CheckDeviceFormat(std::uint32_t usage, std::uint32_t resourceType,
                           std::uint32_t format) const override;

    // Once lost_ is set, this answers "not reset" right away, telling the caller that Reset may be
    // tried. Only a successful Reset clears the flag.
    Result TestCooperativeLevel() override { return lost_ ? result::kDeviceNotReset : result::kOk; }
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
    Result GetTransform(std::uint32_t type, Matrix& matrix) override {
        return st_.GetTransform(type, matrix);
    }

    Result SetRenderState(std::uint32_t state, std::uint32_t value) override;
    Result GetRenderState(std::uint32_t state, std::uint32_t& value) override {
        return st_.GetRenderState(state, value);
    }
    Result SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) override;
    Result GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t& value) override {
        return st_.GetTextureStageState(stage, type, value);
    }
    // Raises no dirty flag, because ApplyStages and ApplyToonTextures hand the sampler states to
    // the texture on each draw that uses it.
    Result SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) override {
        return st_.SetSamplerState(sampler, type, value);
    }
    Result GetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t& value) override {
        return st_.GetSamplerState(sampler, type, value);
    }

    Result SetLight(std::uint32_t index, const Light& light) override;
    Result GetLight(std::uint32_t index, Light& light) override { return st_.GetLight(index, light); }
    Result LightEnable(std::uint32_t index, bool enable) override;
    Result GetLightEnable(std::uint32_t index, bool& enable) override {
        return st_.GetLightEnable(index, enable);
    }
    Result SetMaterial(const Material& material) override;
    Result GetMaterial(Material& material) override {
        material = st_.material;
        return result::kOk;
    }

    Result CreateTexture(int width, int height, int levels, std::uint32_t usage, std::uint32_t format,
                         std::uint32_t pool, std::shared_ptr<Texture>& texture) override;
    Result CreateCubeTexture(int edge, int levels, std::uint32_t usage, std::uint32_t format,
                             std::uint32_t pool, std::shared_ptr<CubeTexture>& texture) override;
    Result SetTexture(std::uint32_t stage, const std::shared_ptr<BaseTexture>& texture) override;
    Result GetTexture(std::uint32_t stage, std::shared_ptr<BaseTexture>& texture) override;

    Result SetProgram(std::uint32_t program) override;
    // Shader constants need no dirty flag either: Draw passes both constant arrays to the toon
    // program each time it uses it.
    Result SetVertexShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override {
        return st_.SetVertexConstants(start, data, count);
    }
    Result SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) override {
        return st_.SetPixelConstants(start, data, count);
    }

    Result SetFVF(std::uint32_t fvf) override;
    Result GetFVF(std::uint32_t& fvf) override {
        fvf = st_.fvf;
        return result::kOk;
    }
    Result DrawPrimitiveUP(std::uint32_t primitiveType, std::uint32_t primitiveCount, const void* vertices,
                           std::uint32_t stride) override;
    Result DrawIndexedPrimitiveUP(std::uint32_t primitiveType, std::uint32_t minIndex,
                                  std::uint32_t vertexCount, std::uint32_t primitiveCount,
                                  const std::uint16_t* indices, const void* vertices,
                                  std::uint32_t stride) override;

    Result SetCursorProperties(int hotX, int hotY, const std::shared_ptr<Surface>& surface) override;
    void SetCursorPosition(int x, int y) override;
    bool ShowCursor(bool show) override;

    const FrameCounts& LastCounts() const { return lastCounts_; }
    void SetPixelCounting(bool on);

private:
    // Tells the top-down targets from the bottom-up back buffer. It reads target_ without a check,
    // which works because the constructor, DropDefaultPool and SetRenderTarget never leave target_
    // null.
    bool TargetIsTexture() const { return target_->kind == GlSurface::Kind::kTextureLevel; }
    int TargetWidth() const { return target_->desc.width; }
    int TargetHeight() const { return target_->desc.height; }
    void InvalidateAll();
    void DropDefaultPool();
    // The back buffer is drawn off screen when the window's surface has another
    // size, and Present scales it onto the surface.
    void FitBackBufferToSurface();
    void ReleaseSceneBuffers();
    GLuint BackBufferFramebuffer() const { return sceneFbo_; }
    void Track(const std::shared_ptr<TextureCore>& core);
    Result PrepareTarget();
    void ApplyViewportAndScissor();
    void ApplyRenderStates();
    void ApplyMaterial();
    void ApplyLights();
    void ApplyTransforms(bool pretransformed);
    void ApplyStages();
    void ApplyCombine(int unit);
    void ApplyToonTextures();
    void SetVertexArrays(const std::uint8_t* data, std::uint32_t stride, bool pretransformed, bool toon);
    Matrix ClipFix() const;
    void NoteRendered();
    bool TexelsLandOnPixels(const std::uint8_t* vertices, std::uint32_t stride, std::uint32_t vertexCount,
                            bool pretransformed) const;
    bool TexelsPassUnchanged(const std::uint8_t* vertices, std::uint32_t stride, std::uint32_t vertexCount,
                             bool pretransformed) const;
    bool BlendCannotChangeAPixel(const std::uint8_t* vertices, std::uint32_t stride, std::uint32_t vertexCount,
                                 bool pretransformed) const;
    void WaitForPreviousFrame();
    void EndPixelCount();
    Result Draw(std::uint32_t type, std::uint32_t count, const void* vertices, std::uint32_t stride,
                const std::uint16_t* indices, std::uint32_t vertexEnd);

    // Must stay declared before gl_. Members are initialised in declaration order, and gl_ is a
    // reference into the object this pointer holds.
    std::shared_ptr<Shared> shared_;
    const Functions& gl_;
    SDL_Window* window_;
    DeviceState st_;
    PresentParameters pp_;
    Caps caps_;
    bool lost_ = false;
    bool inScene_ = false;
    // target_ is never null. depth_ may be: that means no depth buffer, and Clear then refuses
    // depth and stencil flags. Both start out as the back buffer's pair and return to it on loss
    // and Reset.
    std::shared_ptr<GlSurface> backBuffer_, backDepth_, target_, depth_;
    // The one framebuffer object for drawing into textures. PrepareTarget swaps its attachments
    // whenever the target or the depth surface changes.
    GLuint fbo_ = 0;
    GLuint sceneFbo_ = 0, sceneColour_ = 0, sceneDepth_ = 0; // the off-screen back buffer, when in use
    int sceneWidth_ = 0, sceneHeight_ = 0;
    // Stands in for the back buffer's depth while a texture is the target; see PrepareTarget. It
    // is freed on loss and Reset and made again on demand.
    GLuint implicitDepth_ = 0;
    int implicitWidth_ = 0, implicitHeight_ = 0;
    // Remembers how the last PrepareTarget ended, so that draws to a target that failed go on
    // failing without another attempt until targetDirty_ is raised.
    bool targetOk_ = true;
    GLint stencilClearValue_ = 0; // the last value the stencil was cleared to
    ToonProgram toon_;
    bool toonFailed_ = false; // set once a build failed or cannot work: never tried again
    SDL_Cursor* cursor_ = nullptr;
    // Weak pointers, so that keeping track of a resource for DropDefaultPool does not keep it
    // alive after the caller has let go of it.
    std::vector<std::weak_ptr<TextureCore>> defaultPool_;
    std::vector<std::weak_ptr<GlSurface>> depthSurfaces_;
    // Holds the rewritten vertices of pre-transformed draws. It is a member so that its memory is
    // reused from draw to draw; its contents are good only for the draw being issued.
    std::vector<std::uint8_t> scratch_;

    // A raised flag means GL may no longer match st_. They start raised, so the first draw sends
    // everything.
    bool targetDirty_ = true, viewportDirty_ = true, statesDirty_ = true, transformsDirty_ = true;
    bool blendIdle_ = false; // the draw's fragments all have alpha 1: blend and alpha test left off
    bool plainCopy_ = false; // ...and its colours are white: stage 0 hands out the texel as it is
    bool texelsOnPixels_ = false; // stage 0's texels land one to one on pixel centres: no filtering needed
    bool lightsDirty_ = true, materialDirty_ = true, stagesDirty_ = true;
    // The value -1 means unknown and matches neither mode, which forces ApplyTransforms to load
    // its matrices.
    int projectionMode_ = -1; // 0 transformed vertices, 1 pre-transformed
    bool programActive_ = false;
    bool fences_ = false;        // the context has sync objects (OpenGL 3.2)
    GLsync frameFence_ = nullptr; // the end of the last frame presented
    FrameCounts counts_, lastCounts_;
    bool countPixels_ = false;
    bool queryActive_ = false;
    GLuint pixelQuery_ = 0;
    // The texture target enabled on each unit, with 0 for a unit that is switched off. An entry
    // counts only while unitKnown_ is true for the same unit.
    std::array<GLenum, kMaxTextureStages> unitTarget_{};
    std::array<bool, kMaxTextureStages> unitKnown_{};
};

// gl_ is taken from shared_, not from the parameter, which has been moved from by then. The two
// surfaces describe the back buffer and its depth but own no GL object here; GL set-up waits for
// Init, which can report failure.
GlDevice::GlDevice(std::shared_ptr<Shared> shared, SDL_Window* window, int width, int height)
    : shared_(std::move(shared)), gl_(shared_->gl), window_(window) {
    pp_ = PresentParameters{width, height};
    backBuffer_ = std::make_shared<GlSurface>(
        GlSurface::Kind::kBackBuffer,
        SurfaceDesc{format::kX8R8G8B8, usage::kRenderTarget, pool::kDefault, width, height});
    backDepth_ = std::make_shared<GlSurface>(
        GlSurface::Kind::kBackDepth,
        SurfaceDesc{format::kD24S8, usage::kDepthStencil, pool::kDefault, width, height});
    target_ = backBuffer_;
    depth_ = backDepth_;
    st_.SetDefaults(width, height);
}

// The context must still be current here, since the deletes go straight to it. Handles are checked
// for zero because Init can fail before it has made any, and CreateDevice then destroys the device
// in that half-built state.
GlDevice::~GlDevice() {
    if (cursor_) SDL_FreeCursor(cursor_);
    if (frameFence_) gl_.DeleteSync(frameFence_);
    if (pixelQuery_) gl_.DeleteQueries(1, &pixelQuery_);
    shared_->Collect();
    toon_.Release(gl_);
    if (fbo_) {
        gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl_.DeleteFramebuffers(1, &fbo_);
    }
    if (implicitDepth_) gl_.DeleteRenderbuffers(1, &implicitDepth_);
    ReleaseSceneBuffers();
    // Resources that outlive the device must not touch the context any more.
    shared_->Kill();
}

// Has to succeed before the device is used. It reads the limits of the context, fills in caps_,
// and sets up the GL state that no later call changes. On false, error holds the reason.
bool GlDevice::Init(std::string& error) {
    GLint maxSize = 0, units = 0;
    gl_.GetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    gl_.GetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // ApplyToonTextures binds on units 0, 2 and 3, so unit 3 has to exist.
    if (units < 4) {
        error = "OpenGL offers fewer than 4 texture units";
        return false;
    }
    // GetString can return null. An empty string then makes the sscanf calls below match nothing,
    // which leaves the version numbers at 0 and the optional features off.
    auto str = [&](GLenum e) {
        const GLubyte* s = gl_.GetString(e);
        return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
    };
    caps_.adapterDescription = str(GL_RENDERER);
    caps_.driverVersion = str(GL_VERSION);
    int major = 0, minor = 0;
    std::sscanf(caps_.driverVersion.c_str(), "%d.%d", &major, &minor);
    // The version is tested as well as the pointer, because a loader may return an address for a
    // function the context does not support. Version 3.1 gives false, 3.2 and 4.6 give true. When
    // false, WaitForPreviousFrame uses Finish instead.
    fences_ = gl_.FenceSync != nullptr && (major > 3 || (major == 3 && minor >= 2));
    caps_.maxTextureWidth = caps_.maxTextureHeight = maxSize;
    caps_.maxPrimitiveCount = kMaxPrimitiveCount;
    caps_.maxSimultaneousTextures = std::min(units, kMaxTextureStages);
    caps_.maxActiveLights = kMaxLights;
    caps_.alphaCompareGreaterEqual = true;
    caps_.separateAlphaBlend = true;
    caps_.dynamicTextures = true;
    caps_.scissorTest = true;
    caps_.hardwareCursor = true;
    // The toon program is built on its first use: most runs never draw a
    // toon-shaded model, and a build costs the driver a compile at start-up.
    int glslMajor = 0, glslMinor = 0;
    std::sscanf(str(GL_SHADING_LANGUAGE_VERSION).c_str(), "%d.%d", &glslMajor, &glslMinor);
    if (glslMajor > 1 || (glslMajor == 1 && glslMinor >= 20)) {
        caps_.pixelShaderVersion = 0xFFFF0104;
        caps_.vertexShaderVersion = 0xFFFE0101;
    } else {
        // With this set beforehand, SetProgram turns the toon program down without trying a build
        // that could not succeed.
        toonFailed_ = true;
        SDL_Log("gfx: toon shading unavailable: GLSL %d.%d", glslMajor, glslMinor);
    }
    FillCapBits(caps_);

    // Settings no state changes.
    gl_.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gl_.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // Highlights are worked out from the eye's real position instead of from a viewer infinitely
    // far away.
    gl_.LightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, GL_TRUE);
    // Keeps the specular part out of the texture stages and adds it after them, so a dark texel
    // does not swallow a highlight.
    gl_.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
    gl_.FrontFace(GL_CCW);
    // OpenGL's own default takes a flat-shaded primitive's colour from its last vertex. With this,
    // triangle (a, b, c) takes it from a. The function is optional, hence the check.
    if (gl_.ProvokingVertex) gl_.ProvokingVertex(GL_FIRST_VERTEX_CONVENTION);
    gl_.GenFramebuffers(1, &fbo_);
    InvalidateAll();
    return true;
}

// Surfaces can only be asked about as depth buffers, and textures never as depth buffers.
// Rendering to a texture, or blending into it, is offered for the two 32-bit formats alone,
// although GlFormatOf may know more formats for plain sampling.
bool GlDevice::CheckDeviceFormat(std::uint32_t use, std::uint32_t type, std::uint32_t fmt) const {
    if (type == resource::kSurface)
        return (use & usage::kDepthStencil) &&
               (fmt == format::kD16 || fmt == format::kD24S8 || fmt == format::kD24X8 || fmt == format::kD32);
    if (type != resource::kTexture && type != resource::kCubeTexture) return false;
    if (use & usage::kDepthStencil) return false;
    GlFormat gf;
    if (!GlFormatOf(fmt, gf)) return false;
    const bool renderable = fmt == format::kA8R8G8B8 || fmt == format::kX8R8G8B8;
    if ((use & (usage::kRenderTarget | usage::kQueryPostPixelShaderBlending)) && !renderable) return false;
    return true;
}

// Forgets what is known about the GL context without changing st_, so the next draw sends the
// stored state again. Clearing unitKnown_ matters as much as the flags: without it ApplyStages
// would trust its record of which units are enabled.
void GlDevice::InvalidateAll() {
    targetDirty_ = viewportDirty_ = statesDirty_ = transformsDirty_ = true;
    lightsDirty_ = materialDirty_ = stagesDirty_ = true;
    projectionMode_ = -1;
    unitKnown_.fill(false);
    gl_.UseProgram(0);
    programActive_ = false;
}

// Only default-pool textures are lost with the device, so others are not listed. Dead entries are
// swept out before each addition, which stops the list from growing with every texture ever made.
void GlDevice::Track(const std::shared_ptr<TextureCore>& core) {
    if (core->store.Pool() != pool::kDefault) return;
    std::erase_if(defaultPool_, [](const auto& w) { return w.expired(); });
    defaultPool_.push_back(core);
}

// Takes away the GL storage of default-pool resources while the caller may still hold the objects.
// Textures are told through DropForLoss. Depth surfaces lose their renderbuffer and are marked
// dropped, so SetDepthStencilSurface refuses them from then on. Target and depth go back to the
// back buffer's pair, since the ones in use may just have been emptied.
void GlDevice::DropDefaultPool() {
    for (auto& w : defaultPool_)
        if (auto core = w.lock()) core->DropForLoss();
    defaultPool_.clear();
    for (auto& w : depthSurfaces_)
        if (auto s = w.lock()) {
            if (s->renderbuffer) shared_->BuryRenderbuffer(s->renderbuffer);
            s->renderbuffer = 0;
            s->dropped = true;
        }
    depthSurfaces_.clear();
    if (implicitDepth_) gl_.DeleteRenderbuffers(1, &implicitDepth_);
    implicitDepth_ = 0;
    implicitWidth_ = implicitHeight_ = 0;
    target_ = backBuffer_;
    depth_ = backDepth_;
    targetDirty_ = true;
}

// Puts the device in the lost state until Reset. BeginScene and Present then report the loss,
// while EndScene, Clear and valid draws return success and do nothing, so a caller halfway through
// a frame can finish it.
void GlDevice::SimulateLoss() {
    lost_ = true;
    inScene_ = false;
    DropDefaultPool();
}

// Works on a lost device and on a healthy one. The size is checked first, so a refused call
// changes nothing. After that, default-pool resources are gone and st_ is back at its defaults, so
// the caller must create and set them again.
Result GlDevice::Reset(const PresentParameters& params) {
    if (params.backBufferWidth <= 0 || params.backBufferHeight <= 0) return result::kInvalidCall;
    DropDefaultPool();
    pp_ = params;
    // The surface objects are updated in place instead of being replaced, so pointers handed out
    // by GetBackBuffer stay valid and show the new size.
    backBuffer_->desc.width = backDepth_->desc.width = params.backBufferWidth;
    backBuffer_->desc.height = backDepth_->desc.height = params.backBufferHeight;
    st_.SetDefaults(params.backBufferWidth, params.backBufferHeight);
    lost_ = false;
    inScene_ = false;
    shared_->Collect();
    // The two sizes are not used here. FitBackBufferToSurface, called next, asks for the surface
    // size itself.
    int w = 0, h = 0;
    port::os::MeasureFrameSurface(window_, w, h); // the display was just set up anew
    FitBackBufferToSurface();
    // Comes last because fitting the back buffer binds framebuffers and may change the scissor,
    // colour mask and clear colour.
    InvalidateAll();
    return result::kOk;
}

// Does nothing when there is no off-screen buffer, so callers need not check. Afterwards sceneFbo_
// is 0, which is also OpenGL's name for the window's framebuffer, so back-buffer drawing then goes
// straight to the window.
void GlDevice::ReleaseSceneBuffers() {
    if (sceneFbo_ == 0) return;
    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gl_.DeleteFramebuffers(1, &sceneFbo_);
    const GLuint buffers[] = {sceneColour_, sceneDepth_};
    gl_.DeleteRenderbuffers(2, buffers);
    sceneFbo_ = sceneColour_ = sceneDepth_ = 0;
    sceneWidth_ = sceneHeight_ = 0;
    targetDirty_ = true;
}

// Chooses between drawing to the window and drawing off screen. A back buffer of 800 by 600 on a
// surface of 800 by 600 is drawn directly; on a surface of 1920 by 1080 it gets its own
// framebuffer. A surface without a size, as may happen to a hidden window, counts as direct.
void GlDevice::FitBackBufferToSurface() {
    int w = 0, h = 0;
    port::os::FrameSurfaceSize(window_, w, h);
    const int bw = pp_.backBufferWidth, bh = pp_.backBufferHeight;
    if (w <= 0 || h <= 0 || (w == bw && h == bh)) {
        ReleaseSceneBuffers();
        return;
    }
    // Only the back buffer's size matters here. When the surface alone changes, Present just
    // scales to the new size, so the buffers and the picture in them are kept.
    if (sceneFbo_ != 0 && sceneWidth_ == bw && sceneHeight_ == bh) return;
    ReleaseSceneBuffers();
    gl_.GenFramebuffers(1, &sceneFbo_);
    GLuint buffers[2] = {};
    gl_.GenRenderbuffers(2, buffers);
    sceneColour_ = buffers[0];
    sceneDepth_ = buffers[1];
    gl_.BindRenderbuffer(GL_RENDERBUFFER, sceneColour_);
    gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, bw, bh);
    gl_.BindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
    gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, bw, bh);
    gl_.BindRenderbuffer(GL_RENDERBUFFER, 0);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, sceneColour_);
    // One packed depth and stencil renderbuffer serves both attachment points.
    gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth_);
    gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, sceneDepth_);
    const bool complete = gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    targetDirty_ = true;
    if (!complete) {
        // Drawing straight to the surface still shows a (cropped) picture.
        SDL_Log("gfx: off-screen back buffer incomplete; drawing to the window directly");
        ReleaseSceneBuffers();
        return;
    }
    // The size is recorded only once the framebuffer is known to be complete, so the early return
    // above cannot accept a half-made one.
    sceneWidth_ = bw;
    sceneHeight_ = bh;
    // Start black, like a fresh window.
    gl_.BindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
    // A GL clear obeys the scissor and the colour mask, and either could still be set from an
    // earlier draw and leave part of the buffer undefined. The flags raised below have them sent
    // again.
    gl_.Disable(GL_SCISSOR_TEST);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.ClearColor(0, 0, 0, 1);
    gl_.Clear(GL_COLOR_BUFFER_BIT);
    gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
    statesDirty_ = viewportDirty_ = true;
}

// Scenes do not nest: a second call without EndScene is refused. The back buffer is fitted here,
// before any draw of the scene, because draws are accepted only after inScene_ is set.
Result GlDevice::BeginScene() {
    if (lost_) return result::kDeviceLost;
    if (inScene_) return result::kInvalidCall;
    shared_->Collect();
    // The surface may have changed size since the last frame (a full-screen switch
    // settles late); the framework measured it as this frame started.
    FitBackBufferToSurface();
    inScene_ = true;
    return result::kOk;
}

// Succeeds on a lost device even with no scene open, because SimulateLoss has already closed the
// scene that the caller is about to end.
Result GlDevice::EndScene() {
    if (lost_) return result::kOk;
    if (!inScene_) return result::kInvalidCall;
    inScene_ = false;
    return result::kOk;
}

// Must come after EndScene. The pixel query is ended first so that its result lands in this
// frame's counts, which are then moved to lastCounts_ and cleared for the next frame.
Result GlDevice::Present() {
    if (lost_) return result::kDeviceLost;
    if (inScene_) return result::kInvalidCall;
    EndPixelCount();
    lastCounts_ = counts_;
    counts_ = {};
    if (sceneFbo_ != 0) {
        int w = 0, h = 0;
        port::os::FrameSurfaceSize(window_, w, h);
        const port::os::PictureFit fit(pp_.backBufferWidth, pp_.backBufferHeight, w, h);
        // Black bars around the whole picture, scaled to fit.
        gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
        gl_.Disable(GL_SCISSOR_TEST);
        gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        gl_.ClearColor(0, 0, 0, 1);
        gl_.Clear(GL_COLOR_BUFFER_BIT);
        // The earlier bind set both the read and the draw side to the window. This moves only the
        // read side, so the blit goes from the off-screen buffer to the window.
        gl_.BindFramebuffer(GL_READ_FRAMEBUFFER, sceneFbo_);
        // With h 1080, a fit Y of 40 and a fitted height of 900, bottom is 140: the picture ends
        // at row 1040 and 40 rows stay black above it.
        const int bottom = h - fit.Y() - fit.Height(); // OpenGL counts rows from the bottom
        // Pixels are copied as they are when the fitted width equals the back buffer's, and
        // smoothed when the picture is scaled.
        gl_.BlitFramebuffer(0, 0, pp_.backBufferWidth, pp_.backBufferHeight, fit.X(), bottom,
                            fit.X() + fit.Width(), bottom + fit.Height(), GL_COLOR_BUFFER_BIT,
                            fit.Width() == pp_.backBufferWidth ? GL_NEAREST : GL_LINEAR);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
        // The bars and the blit went around the shadow state, so binding, masks, scissor and
        // viewport have to be sent again.
        targetDirty_ = statesDirty_ = viewportDirty_ = true;
    }
    if (window_) SDL_GL_SwapWindow(window_);
    WaitForPreviousFrame();
    shared_->Collect();
    return result::kOk;
}

// The query object is made on first use and kept when counting is switched off. Switching on only
// takes effect at the next draw, which begins the query; switching off ends a running query and
// keeps its pixels.
void GlDevice::SetPixelCounting(bool on) {
    if (on && pixelQuery_ == 0) gl_.GenQueries(1, &pixelQuery_);
    if (!on) EndPixelCount();
    countPixels_ = on;
}

// Asking for the result waits until the GPU has finished the counted draws, so pixel counting
// slows the frames it measures. The sum is added to, not stored, because counting may be stopped
// and started again within one frame.
void GlDevice::EndPixelCount() {
    if (!queryActive_) return;
    gl_.EndQuery(GL_SAMPLES_PASSED);
    queryActive_ = false;
    GLuint pixels = 0;
    gl_.GetQueryObjectuiv(pixelQuery_, GL_QUERY_RESULT, &pixels);
    counts_.pixels += pixels;
}

// A swap need not wait for the rasteriser (an off-screen surface never does), so
// frames could queue up faster than they are drawn, each holding its binned
// vertices: memory would grow and frame rates lie. One frame may be in flight
// while the next is built; beyond that Present waits.
void GlDevice::WaitForPreviousFrame() {
    // Without sync objects the device waits for all its work to finish, so here no frame stays in
    // flight.
    if (!fences_) {
        gl_.Finish();
        return;
    }
    if (frameFence_) {
        constexpr GLuint64 kPatienceNs = 2'000'000'000; // a frame never takes this long; give up rather than hang
        // The flush bit makes sure the fence has been sent to the GPU; an unsent one could never
        // be signalled. The limit is 2 seconds, and the result is not looked at: after a timeout
        // the loop simply goes on with a new fence.
        gl_.ClientWaitSync(frameFence_, GL_SYNC_FLUSH_COMMANDS_BIT, kPatienceNs);
        gl_.DeleteSync(frameFence_);
    }
    // Marks the end of the frame just presented. The next Present waits for this mark, which is
    // what allows one frame of overlap.
    frameFence_ = gl_.FenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
}

// Allowed outside a scene, unlike a draw. Empty or unknown flags are refused, as is clearing depth
// or stencil with no depth surface set. The masks and scissor are changed directly in GL, so the
// flags are raised again at the end.
Result GlDevice::Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) {
    if (lost_) return result::kOk;
    if (flags == 0 || (flags & ~(clear::kTarget | clear::kZBuffer | clear::kStencil)))
        return result::kInvalidCall;
    if ((flags & (clear::kZBuffer | clear::kStencil)) && !depth_) return result::kInvalidCall;
    if (Failed(PrepareTarget())) return result::kInvalidCall;
    ApplyViewportAndScissor();
    // The clear covers the viewport whatever the scissor and write masks say.
    const Viewport& v = st_.viewport;
    // Turns the viewport's top edge into OpenGL's bottom-up row. On a back buffer 600 high, a
    // viewport at y 100 with height 200 starts at row 300; on a texture target it stays at 100.
    const int y = TargetIsTexture() ? int(v.y) : TargetHeight() - int(v.y) - int(v.height);
    gl_.Enable(GL_SCISSOR_TEST);
    gl_.Scissor(GLint(v.x), y, GLsizei(v.width), GLsizei(v.height));
    // Clearing obeys the write masks, so a depth mask left off by the last draw would turn the
    // depth clear into nothing.
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    gl_.DepthMask(GL_TRUE);
    gl_.StencilMask(0xFFFFFFFF);
    GLbitfield bits = 0;
    if (flags & clear::kTarget) {
        float c[4];
        Unpack(color, c);
        gl_.ClearColor(c[0], c[1], c[2], c[3]);
        bits |= GL_COLOR_BUFFER_BIT;
    }
    if (flags & clear::kZBuffer) {
        gl_.ClearDepth(std::clamp(z, 0.0f, 1.0f));
        bits |= GL_DEPTH_BUFFER_BIT;
    }
    // Kept so that a later clear of depth alone writes the same stencil value again and leaves the
    // stencil as the caller last set it. Only the low 8 bits count: 0x1FF is stored as 0xFF.
    if (flags & clear::kStencil) stencilClearValue_ = GLint(stencil & 0xFF);
    // No draw tests or writes the stencil (the device has no stencil states), so
    // its contents are never seen: cleared with the depth, the rasteriser fills
    // both in one pass instead of keeping the stencil bits of every pixel.
    if (flags & (clear::kZBuffer | clear::kStencil)) {
        gl_.ClearStencil(stencilClearValue_);
        bits |= GL_STENCIL_BUFFER_BIT;
    }
    gl_.Clear(bits);
    statesDirty_ = viewportDirty_ = true; // scissor and depth mask
    NoteRendered();
    return result::kOk;
}

Result GlDevice::GetBackBuffer(std::shared_ptr<Surface>& surface) {
    surface = backBuffer_;
    return result::kOk;
}

Result GlDevice::GetRenderTarget(int index, std::shared_ptr<Surface>& surface) {
    if (index != 0) return result::kInvalidCall;
    surface = target_;
    return result::kOk;
}

// Accepts the back buffer or a level of a render-target texture. Null is refused too, since a
// target must always be set. Viewport and scissor are reset to the whole new target, so callers
// must set their own after this call, not before. The depth surface stays as it is.
Result GlDevice::SetRenderTarget(int index, const std::shared_ptr<Surface>& surface) {
    auto s = std::dynamic_pointer_cast<GlSurface>(surface);
    if (index != 0 || !s) return result::kInvalidCall;
    if (s->kind == GlSurface::Kind::kTextureLevel) {
        if (!s->texture->core->IsRenderTarget()) return result::kInvalidCall;
        if (s->texture->core->store.Dropped()) return result::kDeviceLost;
    } else if (s->kind != GlSurface::Kind::kBackBuffer) {
        return result::kInvalidCall;
    }
    target_ = s;
    targetDirty_ = true;
    st_.viewport = Viewport{0, 0, std::uint32_t(TargetWidth()), std::uint32_t(TargetHeight()), 0, 1};
    st_.scissor = Rect{0, 0, TargetWidth(), TargetHeight()};
    // Both the scissor's orientation and the half-pixel shift in ClipFix depend on the target and
    // its size.
    viewportDirty_ = transformsDirty_ = true;
    return result::kOk;
}

Result GlDevice::CreateDepthStencilSurface(int width, int height, std::uint32_t fmt,
                                           std::shared_ptr<Surface>& surface) {
    if (lost_) return result::kDeviceLost;
    if (width <= 0 || height <= 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight)
        return result::kInvalidCall;
    GLenum internal;
    switch (fmt) {
    case format::kD16:
        internal = GL_DEPTH_COMPONENT16;
        break;
    case format::kD24X8:
        internal = GL_DEPTH_COMPONENT24;
        break;
    case format::kD24S8:
        internal = GL_DEPTH24_STENCIL8;
        break;
    case format::kD32:
        internal = GL_DEPTH_COMPONENT32;
        break;
    default:
        return result::kInvalidCall;
    }
    // GL errors stay queued until they are read. Draining them first makes sure that the check
    // after the allocation reports on this allocation alone.
    while (gl_.GetError() != GL_NO_ERROR) {
    }
    auto s = std::make_shared<GlSurface>(
        GlSurface::Kind::kDepth, SurfaceDesc{fmt, usage::kDepthStencil, pool::kDefault, width, height});
    s->shared = shared_;
    gl_.GenRenderbuffers(1, &s->renderbuffer);
    gl_.BindRenderbuffer(GL_RENDERBUFFER, s->renderbuffer);
    gl_.RenderbufferStorage(GL_RENDERBUFFER, internal, width, height);
    gl_.BindRenderbuffer(GL_RENDERBUFFER, 0);
    const GLenum err = gl_.GetError();
    if (err != GL_NO_ERROR) return err == GL_OUT_OF_MEMORY ? result::kOutOfVideoMemory : result::kInvalidCall;
    // Listed by weak pointer so that DropDefaultPool can find the surface and take its
    // renderbuffer on loss.
    std::erase_if(depthSurfaces_, [](const auto& w) { return w.expired(); });
    depthSurfaces_.push_back(s);
    surface = std::move(s);
    return result::kOk;
}

Result GlDevice::GetDepthStencilSurface(std::shared_ptr<Surface>& surface) {
    surface = depth_;
    return depth_ ? result::kOk : result::kNotFound;
}

// Null means drawing without a depth buffer. A surface of another kind, or one dropped by a loss,
// is refused and the current one stays in place.
Result GlDevice::SetDepthStencilSurface(const std::shared_ptr<Surface>& surface) {
    if (!surface) {
        depth_.reset();
    } else {
        auto s = std::dynamic_pointer_cast<GlSurface>(surface);
        if (!s || (s->kind != GlSurface::Kind::kDepth && s->kind != GlSurface::Kind::kBackDepth))
            return result::kInvalidCall;
        if (s->dropped) return result::kDeviceLost;
        depth_ = s;
    }
    targetDirty_ = true;
    return result::kOk;
}

// Copies a target's pixels into image as 0xAARRGGBB words, top row first. It accepts the back
// buffer or a render-target texture level and waits for the GPU to finish drawing to it.
Result GlDevice::ReadRenderTarget(const std::shared_ptr<Surface>& surface, Image& image) {
    if (lost_) return result::kDeviceLost;
    auto s = std::dynamic_pointer_cast<GlSurface>(surface);
    if (!s) return result::kInvalidCall;
    if (s->kind == GlSurface::Kind::kBackBuffer) {
        const int w = pp_.backBufferWidth, h = pp_.backBufferHeight;
        // Read into a separate buffer first, since the rows have to be turned over on their way
        // into image. With h 600, row 0 of the image comes from row 599 here.
        std::vector<std::uint32_t> rows(std::size_t(w) * h);
        gl_.BindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        // The window's framebuffer is read from GL_BACK, and a framebuffer object from one of its
        // colour attachments; each name is invalid for the other kind.
        gl_.ReadBuffer(sceneFbo_ != 0 ? GL_COLOR_ATTACHMENT0 : GL_BACK);
        gl_.ReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, rows.data());
        // The target may be a texture at this point, and its framebuffer is no longer the bound
        // one.
        targetDirty_ = true;
        image.width = w;
        image.height = h;
        image.pixels.resize(rows.size());
        // OpenGL reads bottom-up; the back buffer has no alpha of its own.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.pixels[std::size_t(y) * w + x] = rows[std::size_t(h - 1 - y) * w + x] | 0xFF000000u;
        return result::kOk;
    }
    if (s->kind != GlSurface::Kind::kTextureLevel || !s->texture->core->IsRenderTarget())
        return result::kInvalidCall;
    TextureCore& core = *s->texture->core;
    // GetTexImage reads the texture bound to the active unit, so the unit has to be chosen before
    // Prepare.
    gl_.ActiveTexture(GL_TEXTURE0);
    if (!core.Prepare()) return result::kDeviceLost;
    image.width = core.store.Width(s->level);
    image.height = core.store.Height(s->level);
    image.pixels.resize(std::size_t(image.width) * image.height);
    // Render-target textures keep row 0 at the top, so no flip.
    gl_.GetTexImage(GL_TEXTURE_2D, s->level, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, image.pixels.data());
    // This format has no alpha of its own, so its top byte is undefined and is forced to opaque.
    if (core.store.Format() == format::kX8R8G8B8)
        for (auto& p : image.pixels)
            p |= 0xFF000000u;
    return result::kOk;
}

// Checked against the current target, so the target has to be set first. The transforms are marked
// because ClipFix and the screen projection are both computed from the viewport.
Result GlDevice::SetViewport(const Viewport& viewport) {
    if (!DeviceState::ViewportFits(viewport, TargetWidth(), TargetHeight())) return result::kInvalidCall;
    st_.viewport = viewport;
    viewportDirty_ = transformsDirty_ = true;
    return result::kOk;
}

Result GlDevice::GetViewport(Viewport& viewport) {
    viewport = st_.viewport;
    return result::kOk;
}

// An empty rectangle is allowed, an inverted one is not. A rectangle reaching outside the target
// is stored as given and clipped only in ApplyViewportAndScissor.
Result GlDevice::SetScissorRect(const Rect& rect) {
    if (rect.left > rect.right || rect.top > rect.bottom) return result::kInvalidCall;
    st_.scissor = rect;
    viewportDirty_ = true;
    return result::kOk;
}

Result GlDevice::GetScissorRect(Rect& rect) {
    rect = st_.scissor;
    return result::kOk;
}

// OpenGL transforms a light at the moment it is set, so a new view means the lights must be sent
// again. Texture matrices are loaded by ApplyCombine, hence the stage flag for those.
Result GlDevice::SetTransform(std::uint32_t type, const Matrix& matrix) {
    const Result r = st_.SetTransform(type, matrix);
    if (Failed(r)) return r;
    transformsDirty_ = true;
    if (type == ts::kView) lightsDirty_ = true;
    if (type >= ts::kTexture0) stagesDirty_ = true;
    return r;
}

// Some states are used outside ApplyRenderStates and need a second flag: ApplyCombine sends the
// texture factor, and ApplyMaterial looks at the specular and lighting switches. A new reader of a
// render state in another Apply method needs its flag raised here.
Result GlDevice::SetRenderState(std::uint32_t state, std::uint32_t value) {
    const Result r = st_.SetRenderState(state, value);
    if (Failed(r)) return r;
    statesDirty_ = true;
    if (state == rs::kTextureFactor) stagesDirty_ = true;
    if (state == rs::kSpecularEnable || state == rs::kLighting) materialDirty_ = true;
    return r;
}

Result GlDevice::SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
    const Result r = st_.SetTextureStageState(stage, type, value);
    if (Succeeded(r)) stagesDirty_ = true;
    return r;
}

Result GlDevice::SetLight(std::uint32_t index, const Light& light) {
    const Result r = st_.SetLight(index, light);
    if (Succeeded(r)) lightsDirty_ = true;
    return r;
}

Result GlDevice::LightEnable(std::uint32_t index, bool enable) {
    const Result r = st_.LightEnable(index, enable);
    if (Succeeded(r)) lightsDirty_ = true;
    return r;
}

Result GlDevice::SetMaterial(const Material& material) {
    st_.material = material;
    materialDirty_ = true;
    return result::kOk;
}

// CheckTextureRequest validates the request and works out the real number of mip levels, so
// resolved must be used from there on and not levels. A lost device still creates textures outside
// the default pool. On failure the output pointer is left alone.
Result GlDevice::CreateTexture(int width, int height, int levels, std::uint32_t use, std::uint32_t fmt,
                               std::uint32_t where, std::shared_ptr<Texture>& texture) {
    int resolved = 0;
    const Result r =
        CheckTextureRequest(*this, resource::kTexture, width, height, levels, use, fmt, where, resolved);
    if (Failed(r)) return r;
    if (lost_ && where == pool::kDefault) return result::kDeviceLost;
    auto core = std::make_shared<TextureCore>(shared_, width, height, resolved, 1, fmt, use, where);
    Track(core);
    texture = std::make_shared<GlTexture>(std::move(core));
    return result::kOk;
}

Result GlDevice::CreateCubeTexture(int edge, int levels, std::uint32_t use, std::uint32_t fmt,
                                   std::uint32_t where, std::shared_ptr<CubeTexture>& texture) {
    // Cube maps cannot be drawn to here: PrepareTarget attaches only plain 2D texture levels.
    if (use & usage::kRenderTarget) return result::kInvalidCall;
    int resolved = 0;
    const Result r =
        CheckTextureRequest(*this, resource::kCubeTexture, edge, edge, levels, use, fmt, where, resolved);
    if (Failed(r)) return r;
    if (lost_ && where == pool::kDefault) return result::kDeviceLost;
    auto core =
        std::make_shared<TextureCore>(shared_, edge, edge, resolved, int(cube::kFaceCount), fmt, use, where);
    Track(core);
    texture = std::make_shared<GlCubeTexture>(std::move(core));
    return result::kOk;
}

// Null empties the stage. The state holds a shared pointer, so a set texture stays alive until it
// is replaced, even if the caller lets go of it. GL is not touched until the next draw.
Result GlDevice::SetTexture(std::uint32_t stage, const std::shared_ptr<BaseTexture>& texture) {
    if (stage >= kMaxTextureStages) return result::kInvalidCall;
    if (texture) {
        TextureCore* core = CoreOf(texture);
        if (!core || !core->Bindable()) return result::kInvalidCall;
    }
    st_.textures[stage] = texture;
    stagesDirty_ = true;
    return result::kOk;
}

Result GlDevice::GetTexture(std::uint32_t stage, std::shared_ptr<BaseTexture>& texture) {
    if (stage >= kMaxTextureStages) return result::kInvalidCall;
    texture = st_.textures[stage];
    return result::kOk;
}

// Builds the toon program the first time it is asked for. A failed build is logged once and
// remembered, so later requests return at once, and the program selected before stays selected.
// The switch in GL itself happens in Draw.
Result GlDevice::SetProgram(std::uint32_t program) {
    if (program == program::kToon && !toon_.Valid()) {
        std::string error;
        if (toonFailed_ || !toon_.Build(gl_, error)) {
            if (!toonFailed_) SDL_Log("gfx: toon shading unavailable: %s", error.c_str());
            toonFailed_ = true;
            return result::kNotAvailable;
        }
    }
    return st_.SetProgram(program);
}

Result GlDevice::SetFVF(std::uint32_t fvf) {
    const std::uint32_t old = st_.fvf;
    const Result r = st_.SetFVF(fvf);
    // The vertex format decides whether lighting is on and whether vertex colours replace the
    // material's diffuse, so both groups depend on it. An unchanged format raises nothing, which
    // keeps repeated calls cheap.
    if (Succeeded(r) && old != fvf) statesDirty_ = materialDirty_ = true;
    return r;
}

// Binds the framebuffer for the current target and must run before any drawing or clearing. With
// the flag down it only repeats the last outcome. For a texture target it attaches the level and a
// matching depth buffer to fbo_.
Result GlDevice::PrepareTarget() {
    if (!targetDirty_) return targetOk_ ? result::kOk : result::kInvalidCall;
    targetDirty_ = false;
    targetOk_ = true;
    viewportDirty_ = statesDirty_ = transformsDirty_ = true; // orientation depends on the target
    if (!TargetIsTexture()) {
        gl_.BindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
        return result::kOk;
    }
    TextureCore& core = *target_->texture->core;
    gl_.ActiveTexture(GL_TEXTURE0);
    if (!core.Prepare()) {
        targetOk_ = false;
        gl_.BindFramebuffer(GL_FRAMEBUFFER, 0);
        return result::kInvalidCall;
    }
    gl_.BindFramebuffer(GL_FRAMEBUFFER, fbo_);
    gl_.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, core.Name(),
                             target_->level);
    // Zero stays in place when no depth surface is set, and attaching renderbuffer 0 detaches
    // whatever the last target used.
    GLuint depth = 0;
    bool stencil = false;
    if (depth_ && depth_->kind == GlSurface::Kind::kDepth) {
        depth = depth_->renderbuffer;
        // Of the formats CreateDepthStencilSurface makes, only this one has stencil bits.
        // Attaching another to the stencil point would make the framebuffer incomplete.
        stencil = depth_->desc.format == format::kD24S8;
    } else if (depth_) {
        // The back buffer's depth cannot be attached to a framebuffer object, so the
        // device keeps one of its own, at least as large as the back buffer.
        const int w = std::max(pp_.backBufferWidth, TargetWidth());
        const int h = std::max(pp_.backBufferHeight, TargetHeight());
        // Allocated again when either side is too small, since drawing is limited to the area that
        // the attachments have in common. The old depth contents are lost when that happens.
        if (!implicitDepth_ || w > implicitWidth_ || h > implicitHeight_) {
            if (!implicitDepth_) gl_.GenRenderbuffers(1, &implicitDepth_);
            gl_.BindRenderbuffer(GL_RENDERBUFFER, implicitDepth_);
            gl_.RenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, w, h);
            gl_.BindRenderbuffer(GL_RENDERBUFFER, 0);
            implicitWidth_ = w;
            implicitHeight_ = h;
        }
        depth = implicitDepth_;
        stencil = true;
    }
    gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depth);
    gl_.FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencil ? depth : 0);
    if (gl_.CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        SDL_Log("gfx: render-target texture framebuffer incomplete");
        targetOk_ = false;
        return result::kInvalidCall;
    }
    return result::kOk;
}

// Sends both rectangles, counting rows from the bottom for the back buffer and from the top for a
// texture.
void GlDevice::ApplyViewportAndScissor() {
    if (!viewportDirty_) return;
    viewportDirty_ = false;
    const int tw = TargetWidth(), th = TargetHeight();
    const bool topDown = TargetIsTexture();
    const Viewport& v = st_.viewport;
    gl_.Viewport(GLint(v.x), topDown ? GLint(v.y) : th - GLint(v.y) - GLint(v.height), GLsizei(v.width),
                 GLsizei(v.height));
    gl_.DepthRange(v.minZ, v.maxZ);
    const Rect& r = st_.scissor;
    // Clamping right against left keeps the size from going negative, which GL would reject. On a
    // target 800 wide, 700 to 900 becomes 700 to 800, and 900 to 1000 becomes an empty strip at
    // 800, so nothing is drawn.
    const int left = std::clamp(r.left, 0, tw), right = std::clamp(r.right, left, tw);
    const int top = std::clamp(r.top, 0, th), bottom = std::clamp(r.bottom, top, th);
    gl_.Scissor(left, topDown ? top : th - bottom, right - left, bottom - top);
}

// Sends the whole group whenever anything in it changed. The result depends also on blendIdle_,
// the vertex format and the kind of target, so changing any of these must raise statesDirty_, as
// Draw, SetFVF and PrepareTarget do.
void GlDevice::ApplyRenderStates() {
    if (!statesDirty_) return;
    statesDirty_ = false;
    const auto& r = st_.renderStates;
    if (r[rs::kAlphaBlendEnable] && !blendIdle_) {
        gl_.Enable(GL_BLEND);
        const GLenum src = BlendFactor(r[rs::kSrcBlend]), dst = BlendFactor(r[rs::kDestBlend]);
        // Without the separate switch, alpha is blended with the same factors as colour.
        if (r[rs::kSeparateAlphaBlendEnable])
            gl_.BlendFuncSeparate(src, dst, BlendFactor(r[rs::kSrcBlendAlpha]),
                                  BlendFactor(r[rs::kDestBlendAlpha]));
        else
            gl_.BlendFuncSeparate(src, dst, src, dst);
    } else {
        gl_.Disable(GL_BLEND);
    }
    if (r[rs::kAlphaTestEnable] && !blendIdle_) {
        gl_.Enable(GL_ALPHA_TEST);
        // Only the low 8 bits of the reference count, so 128 becomes about 0.502.
        gl_.AlphaFunc(CompareFunc(r[rs::kAlphaFunc]), float(r[rs::kAlphaRef] & 0xFF) / 255.0f);
    } else {
        gl_.Disable(GL_ALPHA_TEST);
    }
    // With the depth test disabled OpenGL writes no depth either, whatever the depth mask below
    // says.
    if (r[rs::kZEnable]) {
        gl_.Enable(GL_DEPTH_TEST);
        gl_.DepthFunc(CompareFunc(r[rs::kZFunc]));
    } else {
        gl_.Disable(GL_DEPTH_TEST);
    }
    gl_.DepthMask(r[rs::kZWriteEnable] ? GL_TRUE : GL_FALSE);
    gl_.ColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // The back buffer is seen upside down by OpenGL, which turns windings around;
    // texture targets are drawn flipped back, so there they keep theirs.
    const std::uint32_t cullMode = r[rs::kCullMode];
    if (cullMode == cull::kClockwise || cullMode == cull::kCounterClockwise) {
        gl_.Enable(GL_CULL_FACE);
        // Counter-clockwise is the front face in GL, so GL_BACK drops clockwise triangles.
        // Clockwise culling on the back buffer gives true and GL_BACK; on a texture target the
        // same mode gives false and GL_FRONT.
        const bool dropGlClockwise = (cullMode == cull::kClockwise) != TargetIsTexture();
        gl_.CullFace(dropGlClockwise ? GL_BACK : GL_FRONT);
    } else {
        gl_.Disable(GL_CULL_FACE);
    }
    const std::uint32_t fillMode = r[rs::kFillMode];
    gl_.PolygonMode(GL_FRONT_AND_BACK, fillMode == fill::kPoint       ? GL_POINT
                                       : fillMode == fill::kWireframe ? GL_LINE
                                                                      : GL_FILL);
    gl_.ShadeModel(r[rs::kShadeMode] == shade::kFlat ? GL_FLAT : GL_SMOOTH);
    if (r[rs::kScissorTestEnable])
        gl_.Enable(GL_SCISSOR_TEST);
    else
        gl_.Disable(GL_SCISSOR_TEST);
    if (r[rs::kAntialiasedLineEnable])
        gl_.Enable(GL_LINE_SMOOTH);
    else
        gl_.Disable(GL_LINE_SMOOTH);
    // Pre-transformed vertices are never lit, whatever the lighting state says.
    const bool lighting = r[rs::kLighting] && !(st_.fvf & fvf::kXyzRhw);
    if (lighting)
        gl_.Enable(GL_LIGHTING);
    else
        gl_.Disable(GL_LIGHTING);
    float ambient[4];
    Unpack(r[rs::kAmbient], ambient);
    gl_.LightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
}

void GlDevice::ApplyMaterial() {
    if (!materialDirty_) return;
    materialDirty_ = false;
    const bool lighting = st_.renderStates[rs::kLighting] && !(st_.fvf & fvf::kXyzRhw);
    // Lit vertices that carry a colour use it as their diffuse colour.
    if (lighting && (st_.fvf & fvf::kDiffuse)) {
        // The tracked property is chosen before tracking is enabled. In the other order the
        // current colour would first be written into whichever property was tracked before, by
        // default ambient as well as diffuse.
        gl_.ColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        gl_.Enable(GL_COLOR_MATERIAL);
    } else {
        // Must be off before the values below are sent: while tracking is on, GL ignores a diffuse
        // value set through Materialfv.
        gl_.Disable(GL_COLOR_MATERIAL);
    }
    const Material& m = st_.material;
    const ColorValue none;
    gl_.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, Floats(m.ambient));
    gl_.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, Floats(m.diffuse));
    // OpenGL has no switch for specular light alone, so it is turned off by sending an untouched
    // ColorValue.
    gl_.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR,
                   Floats(st_.renderStates[rs::kSpecularEnable] ? m.specular : none));
    gl_.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, Floats(m.emissive));
    // A shininess outside 0 to 128 is a GL error and would leave the previous material's value in
    // force.
    gl_.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(m.power, 0.0f, 128.0f));
}

void GlDevice::ApplyLights() {
    // Called with the view as the modelview, so positions and directions are world space.
    for (int i = 0; i < kMaxLights; ++i) {
        const GLenum id = GL_LIGHT0 + i;
        // A disabled light's values are not sent. LightEnable raises lightsDirty_, so they go out
        // when it is switched on.
        if (!st_.lightEnabled[i]) {
            gl_.Disable(id);
            continue;
        }
        const Light& l = st_.lights[i];
        gl_.Enable(id);
        gl_.Lightfv(id, GL_AMBIENT, Floats(l.ambient));
        gl_.Lightfv(id, GL_DIFFUSE, Floats(l.diffuse));
        gl_.Lightfv(id, GL_SPECULAR, Floats(l.specular));
        if (l.type == light::kDirectional) {
            // OpenGL wants the direction towards the light.
            const float pos[4] = {-l.direction.x, -l.direction.y, -l.direction.z, 0};
            gl_.Lightfv(id, GL_POSITION, pos);
            gl_.Lightf(id, GL_CONSTANT_ATTENUATION, 1);
            gl_.Lightf(id, GL_LINEAR_ATTENUATION, 0);
            gl_.Lightf(id, GL_QUADRATIC_ATTENUATION, 0);
        } else {
            const float pos[4] = {l.position.x, l.position.y, l.position.z, 1};
            gl_.Lightfv(id, GL_POSITION, pos);
            // OpenGL divides the light by the sum of these terms, so three zeros would divide by
            // zero. They are taken to mean no falloff, by way of a constant term of 1.
            const bool none = l.attenuation0 == 0 && l.attenuation1 == 0 && l.attenuation2 == 0;
            gl_.Lightf(id, GL_CONSTANT_ATTENUATION, none ? 1 : l.attenuation0);
            gl_.Lightf(id, GL_LINEAR_ATTENUATION, l.attenuation1);
            gl_.Lightf(id, GL_QUADRATIC_ATTENUATION, l.attenuation2);
        }
        if (l.type == light::kSpot) {
            const float dir[3] = {l.direction.x, l.direction.y, l.direction.z};
            gl_.Lightfv(id, GL_SPOT_DIRECTION, dir);
            // phi is the full angle of the cone, and OpenGL wants half of it. A phi of 1.0472
            // radians, or 60 degrees, gives a cutoff of 30. Values above 90, other than 180, are
            // GL errors, hence the clamp.
            gl_.Lightf(id, GL_SPOT_CUTOFF, std::clamp(l.phi * 0.5f * kRadiansToDegrees, 0.0f, 90.0f));
            gl_.Lightf(id, GL_SPOT_EXPONENT, std::clamp(l.falloff, 0.0f, 128.0f));
        } else {
            // A cutoff of 180 means no cone at all. It has to be sent each time, because the same
            // GL light may have been a spot before.
            gl_.Lightf(id, GL_SPOT_CUTOFF, 180);
        }
    }
}

Matrix GlDevice::ClipFix() const {
    // Moves clip space half a pixel right and down (pixel centres on integers), turns
    // y over for the bottom-up back buffer's counterpart, and maps depth [0, 1] to [-1, 1].
    const float w = float(std::max<std::uint32_t>(st_.viewport.width, 1));
    const float h = float(std::max<std::uint32_t>(st_.viewport.height, 1));
    const float s = TargetIsTexture() ? -1.0f : 1.0f;
    Matrix f;
    f.m[0][0] = 1;
    f.m[1][1] = s;
    f.m[2][2] = 2;
    // Clip space spans 2 units across the viewport, so 1 / w is half a pixel: with w 800 a pixel
    // is 2 / 800 and the shift 1 / 800. Being in the translation row it is multiplied by the
    // vertex's own w, so it survives the perspective divide unchanged.
    f.m[3][0] = 1 / w;
    f.m[3][1] = -s / h;
    f.m[3][2] = -1;
    f.m[3][3] = 1;
    return f;
}

void GlDevice::ApplyTransforms(bool pretransformed) {
    const int mode = pretransformed ? 1 : 0;
    // Pending lights alone do not force a reload for a pre-transformed draw, which has no use for
    // them; lightsDirty_ stays up for the next lit one. The mode test catches a switch between the
    // two kinds of vertices, which share the same GL matrices.
    if (!transformsDirty_ && !(lightsDirty_ && !pretransformed) && mode == projectionMode_) return;
    const Matrix fix = ClipFix();
    gl_.MatrixMode(GL_PROJECTION);
    if (pretransformed) {
        // Screen positions: an orthographic projection of the viewport.
        const Viewport& v = st_.viewport;
        const float w = float(std::max<std::uint32_t>(v.width, 1)),
                    h = float(std::max<std::uint32_t>(v.height, 1));
        Matrix o;
        // Maps viewport pixels to clip space with y pointing down. For a viewport at 0, 0 of 800
        // by 600, x 0 gives -1, x 400 gives 0, y 0 gives 1 and y 600 gives -1. Depth passes
        // through, and ClipFix then rescales it.
        o.m[0][0] = 2 / w;
        o.m[1][1] = -2 / h;
        o.m[2][2] = 1;
        o.m[3][0] = -2 * float(v.x) / w - 1;
        o.m[3][1] = 1 + 2 * float(v.y) / h;
        const Matrix m = Multiply(o, fix);
        gl_.LoadMatrixf(&m.m[0][0]);
    } else {
        // Vectors are rows here, so the left matrix acts first. Such a matrix has the same layout
        // in memory as the column-vector matrix OpenGL expects, so it is loaded without a
        // transpose.
        const Matrix m = Multiply(st_.projection, fix);
        gl_.LoadMatrixf(&m.m[0][0]);
    }
    gl_.MatrixMode(GL_MODELVIEW);
    if (pretransformed) {
        gl_.LoadIdentity();
    } else {
        // The lights have to go out before the world matrix is loaded, or GL would move them along
        // with the object being drawn.
        if (lightsDirty_) {
            gl_.LoadMatrixf(&st_.view.m[0][0]);
            ApplyLights();
            lightsDirty_ = false;
        }
        const Matrix m = Multiply(st_.world, st_.view);
        gl_.LoadMatrixf(&m.m[0][0]);
    }
    projectionMode_ = mode;
    transformsDirty_ = false;
}

// Sets the combiner and texture matrix of the active texture unit, so ApplyStages must have made
// this unit active first. It leaves the matrix mode on GL_MODELVIEW, which ApplyTransforms sets
// too.
void GlDevice::ApplyCombine(int unit) {
    const auto& s = st_.stageStates[unit];
    if (unit == 0 && plainCopy_) {
        // The texel times white is the texel: the rasteriser copies such draws.
        gl_.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
        gl_.MatrixMode(GL_TEXTURE);
        gl_.LoadIdentity();
        gl_.MatrixMode(GL_MODELVIEW);
        return;
    }
    float factor[4];
    Unpack(st_.renderStates[rs::kTextureFactor], factor);
    gl_.TexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
    gl_.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
    // Fills in either the colour or the alpha half of the combiner. Operations with no case of
    // their own, plain modulate among them, multiply the two arguments.
    auto setup = [&](std::uint32_t op, std::uint32_t arg1, std::uint32_t arg2, bool alpha) {
        const GLenum combine = alpha ? GL_COMBINE_ALPHA : GL_COMBINE_RGB;
        const GLenum src0 = alpha ? GL_SOURCE0_ALPHA : GL_SOURCE0_RGB,
                     src1 = alpha ? GL_SOURCE1_ALPHA : GL_SOURCE1_RGB;
        const GLenum opd0 = alpha ? GL_OPERAND0_ALPHA : GL_OPERAND0_RGB;
        const GLenum opd1 = alpha ? GL_OPERAND1_ALPHA : GL_OPERAND1_RGB;
        GLenum func = GL_MODULATE;
        float scale = 1;
        std::uint32_t a0 = arg1, a1 = arg2;
        switch (op) {
        case top::kSelectArg1:
            func = GL_REPLACE;
            break;
        case top::kSelectArg2:
            func = GL_REPLACE;
            // GL_REPLACE reads source 0 only, so selecting the second argument means moving it
            // there.
            a0 = arg2;
            break;
        case top::kDisable: // alpha only: keep what came in
            func = GL_REPLACE;
            a0 = ta::kCurrent;
            break;
        // The combiner multiplies first and scales afterwards, then clamps to 1: 0.5 times 0.6
        // gives 0.6 with a scale of 2. The scale is sent for every operation, so a 2 left by an
        // earlier one cannot linger.
        case top::kModulate2x:
            scale = 2;
            break;
        case top::kModulate4x:
            scale = 4;
            break;
        case top::kAdd:
            func = GL_ADD;
            break;
        default:
            break;
        }
        gl_.TexEnvi(GL_TEXTURE_ENV, combine, GLint(func));
        gl_.TexEnvi(GL_TEXTURE_ENV, src0, GLint(CombineSource(a0)));
        gl_.TexEnvi(GL_TEXTURE_ENV, opd0, GLint(CombineOperand(a0, alpha)));
        gl_.TexEnvi(GL_TEXTURE_ENV, src1, GLint(CombineSource(a1)));
        gl_.TexEnvi(GL_TEXTURE_ENV, opd1, GLint(CombineOperand(a1, alpha)));
        gl_.TexEnvfv(GL_TEXTURE_ENV, alpha ? GL_ALPHA_SCALE : GL_RGB_SCALE, &scale);
    };
    setup(s[tss::kColorOp], s[tss::kColorArg1], s[tss::kColorArg2], false);
    setup(s[tss::kAlphaOp], s[tss::kAlphaArg1], s[tss::kAlphaArg2], true);
    // Two coordinates (u, v, 1, 0) in the device's convention; OpenGL feeds (s, t, 0, 1).
    gl_.MatrixMode(GL_TEXTURE);
    if (s[tss::kTextureTransformFlags] == ttff::kCount2) {
        Matrix swap;
        swap.m[2][2] = 0;
        swap.m[2][3] = 1;
        swap.m[3][2] = 1;
        swap.m[3][3] = 0;
        const Matrix m = Multiply(swap, st_.textureTransforms[unit]);
        gl_.LoadMatrixf(&m.m[0][0]);
    } else {
        gl_.LoadIdentity();
    }
    gl_.MatrixMode(GL_MODELVIEW);
}

// Walks the units on each draw. The first stage whose colour operation is disabled ends the chain,
// and the stages after it are switched off even if they have textures. Textures are prepared again
// for each draw, while combiners are sent only when something changed.
void GlDevice::ApplyStages() {
    bool chain = true;
    for (int s = 0; s < kMaxTextureStages; ++s) {
        if (st_.stageStates[s][tss::kColorOp] == top::kDisable) chain = false;
        TextureCore* core = chain ? CoreOf(st_.textures[s]) : nullptr;
        // A unit already known to be off needs no GL calls, which is the usual case past the end
        // of the chain.
        if (!chain && unitKnown_[s] && unitTarget_[s] == 0) continue;
        gl_.ActiveTexture(GL_TEXTURE0 + s);
        GLenum target = 0;
        // A stage without a usable texture is left off, which passes the colour through.
        if (core && core->Prepare()) {
            target = core->Target();
            if (s == 0 && texelsOnPixels_) {
                // Changes a copy, so the caller's own filter settings stay in st_ and return with
                // the next draw that needs them.
                auto point = st_.samplerStates[s];
                point[samp::kMinFilter] = point[samp::kMagFilter] = filter::kPoint;
                core->ApplySampler(point);
            } else {
                core->ApplySampler(st_.samplerStates[s]);
            }
        }
        // OpenGL prefers a cube map over a 2D texture when both are enabled on a unit, so the
        // other target is always switched off. The record avoids repeating these calls from draw
        // to draw.
        if (!unitKnown_[s] || unitTarget_[s] != target) {
            if (target == GL_TEXTURE_2D) {
                gl_.Disable(GL_TEXTURE_CUBE_MAP);
                gl_.Enable(GL_TEXTURE_2D);
            } else if (target == GL_TEXTURE_CUBE_MAP) {
                gl_.Disable(GL_TEXTURE_2D);
                gl_.Enable(GL_TEXTURE_CUBE_MAP);
            } else {
                gl_.Disable(GL_TEXTURE_2D);
                gl_.Disable(GL_TEXTURE_CUBE_MAP);
            }
            unitTarget_[s] = target;
            unitKnown_[s] = true;
            // Needed even when stagesDirty_ is down: changes made while the unit was off were
            // never sent, yet the flag has been lowered since.
            if (target) ApplyCombine(s);
        } else if (target && stagesDirty_) {
            ApplyCombine(s);
        }
    }
    stagesDirty_ = false;
}

// Shaders sample whatever is bound, whether or not the unit is enabled, so no enables are set
// here. A missing texture must be unbound from both targets, or the program would go on sampling
// the one from an earlier draw.
void GlDevice::ApplyToonTextures() {
    for (int s : {0, 2, 3}) {
        gl_.ActiveTexture(GL_TEXTURE0 + s);
        TextureCore* core = CoreOf(st_.textures[s]);
        if (core && core->Prepare()) {
            core->ApplySampler(st_.samplerStates[s]);
        } else {
            gl_.BindTexture(GL_TEXTURE_2D, 0);
            gl_.BindTexture(GL_TEXTURE_CUBE_MAP, 0);
        }
    }
}

// Points GL at interleaved vertices in the order position, normal, colour, texture coordinates.
// With position, normal and colour present, the coordinates start at 12 + 12 + 4 = 28. The
// pointers refer to the caller's memory or to scratch_, so they count only for the draw that
// follows. ApplyStages must have run before, because unitTarget_ decides which units get
// coordinates.
void GlDevice::SetVertexArrays(const std::uint8_t* data, std::uint32_t stride, bool pretransformed,
                               bool toon) {
    const std::uint32_t f = st_.fvf;
    std::uint32_t offset = 0;
    gl_.EnableClientState(GL_VERTEX_ARRAY);
    gl_.VertexPointer(pretransformed ? 4 : 3, GL_FLOAT, GLsizei(stride), data);
    offset += pretransformed ? 16 : 12;
    if (f & fvf::kNormal) {
        gl_.EnableClientState(GL_NORMAL_ARRAY);
        gl_.NormalPointer(GL_FLOAT, GLsizei(stride), data + offset);
        offset += 12;
    } else {
        gl_.DisableClientState(GL_NORMAL_ARRAY);
        // Without an array GL uses its current normal, which could be left over from anything. A
        // zero normal gives no diffuse light from any direction.
        gl_.Normal3f(0, 0, 0);
    }
    if (f & fvf::kDiffuse) {
        gl_.EnableClientState(GL_COLOR_ARRAY);
        // GL_BGRA as the size reads the bytes blue, green, red, alpha, which is how a 0xAARRGGBB
        // word lies in little-endian memory.
        gl_.ColorPointer(GL_BGRA, GL_UNSIGNED_BYTE, GLsizei(stride), data + offset);
        offset += 4;
    } else {
        gl_.DisableClientState(GL_COLOR_ARRAY);
        // Must be set each time: drawing with a colour array leaves GL's current colour undefined.
        gl_.Color4f(1, 1, 1, 1);
    }
    for (int u = 0; u < kMaxTextureStages; ++u) {
        const bool used = (f & fvf::kTex1) && (toon ? u == 0 : unitTarget_[u] != 0);
        gl_.ClientActiveTexture(GL_TEXTURE0 + u);
        if (used) {
            gl_.EnableClientState(GL_TEXTURE_COORD_ARRAY);
            // There is one set of coordinates in the vertex, and the active units share it.
            gl_.TexCoordPointer(2, GL_FLOAT, GLsizei(stride), data + offset);
        } else {
            gl_.DisableClientState(GL_TEXTURE_COORD_ARRAY);
        }
    }
    gl_.ClientActiveTexture(GL_TEXTURE0);
}

// Tells the target texture which of its levels now holds newly drawn pixels. The back buffer needs
// no such note.
void GlDevice::NoteRendered() {
    if (TargetIsTexture()) target_->texture->core->MarkRendered(target_->level);
}

// The common path of both draw calls. It validates, prepares the target, decides on the shortcuts,
// sends changed state and then draws. The order matters: the shortcut flags must be settled before
// ApplyRenderStates and ApplyStages read them, and the vertex arrays come after the stages.
Result GlDevice::Draw(std::uint32_t type, std::uint32_t count, const void* vertices, std::uint32_t stride,
                      const std::uint16_t* indices, std::uint32_t vertexEnd) {
    const GLenum mode = PrimitiveMode(type);
    const std::uint32_t fvfStride = FvfStride(st_.fvf);
    // A stride larger than the format needs is fine, the rest being padding; a smaller one would
    // make vertices overlap.
    if (mode == GLenum(-1) || !vertices || fvfStride == 0 || stride < fvfStride || count > kMaxPrimitiveCount)
        return result::kInvalidCall;
    // Bad arguments are reported even on a lost device; a valid draw is then accepted and dropped.
    if (lost_ || count == 0) return result::kOk;
    if (!inScene_) return result::kInvalidCall;
    const std::uint32_t n = VerticesForPrimitives(type, count);
    if (indices) {
        // GL reads vertices directly from user memory, and the scans and the copy below stop at
        // vertexEnd, so an index at or beyond it must not get through. For an indexed draw
        // vertexEnd is the first index not allowed; otherwise it is simply n.
        for (std::uint32_t i = 0; i < n; ++i)
            if (indices[i] >= vertexEnd) return result::kInvalidCall;
    } else {
        vertexEnd = n;
    }
    if (Failed(PrepareTarget())) return result::kInvalidCall;
    const bool pretransformed = st_.fvf & fvf::kXyzRhw;
    // The toon program needs a normal and vertices still to be transformed. Other draws use the
    // fixed pipeline even while the toon program is selected.
    const bool toon = st_.program == program::kToon && !pretransformed && (st_.fvf & fvf::kNormal);
    ApplyViewportAndScissor();
    // The three shortcut tests look at all vertices below vertexEnd, including ones no index uses.
    // An unused vertex can only cost the shortcut, never make the picture wrong.
    const bool idle = !toon && BlendCannotChangeAPixel(static_cast<const std::uint8_t*>(vertices), stride,
                                                       vertexEnd, pretransformed);
    if (idle != blendIdle_) {
        blendIdle_ = idle;
        statesDirty_ = true;
    }
    // Depends on idle, which has already ruled out lighting, a second stage and vertex alpha below
    // 1.
    const bool copy = idle && TexelsPassUnchanged(static_cast<const std::uint8_t*>(vertices), stride, vertexEnd,
                                                  pretransformed);
    if (copy != plainCopy_) {
        plainCopy_ = copy;
        stagesDirty_ = true;
    }
    // Needs no flag when it changes, because ApplyStages sends the filters on every draw.
    texelsOnPixels_ = !toon && TexelsLandOnPixels(static_cast<const std::uint8_t*>(vertices), stride,
                                                  vertexEnd, pretransformed);
    ApplyRenderStates();

    const auto* data = static_cast<const std::uint8_t*>(vertices);
    if (pretransformed) {
        // (x, y, z, 1/w) becomes the homogeneous (x w, y w, z w, w).
        scratch_.assign(data, data + std::size_t(vertexEnd) * stride);
        for (std::uint32_t i = 0; i < vertexEnd; ++i) {
            float p[4];
            std::memcpy(p, &scratch_[std::size_t(i) * stride], sizeof p);
            // Restoring w lets GL interpolate with correct perspective. A point at x 100 with 1/w
            // of 0.5 gets w 2 and is sent as 200, which the divide turns back into 100. A stored 0
            // is taken as w 1.
            const float w = p[3] != 0 ? 1.0f / p[3] : 1.0f;
            const float q[4] = {p[0] * w, p[1] * w, p[2] * w, w};
            std::memcpy(&scratch_[std::size_t(i) * stride], q, sizeof q);
        }
        data = scratch_.data();
    }

    if (toon) {
        // The same half-pixel shift and y direction that ClipFix gives the fixed pipeline, which
        // the toon program's vertices do not pass through.
        const float fix[4] = {1.0f / float(std::max<std::uint32_t>(st_.viewport.width, 1)),
                              TargetIsTexture() ? -1.0f : 1.0f,
                              1.0f / float(std::max<std::uint32_t>(st_.viewport.height, 1)), 0};
        toon_.Use(gl_, reinterpret_cast<const float(*)[4]>(st_.vertexConstants.data()),
                  reinterpret_cast<const float(*)[4]>(st_.pixelConstants.data()), fix);
        programActive_ = true;
        ApplyToonTextures();
        unitKnown_.fill(false); // bindings changed under the fixed pipeline's feet
    } else {
        // The fixed pipeline runs only while no program is bound. The flag saves the call on the
        // usual run of draws without one.
        if (programActive_) {
            gl_.UseProgram(0);
            programActive_ = false;
        }
        ApplyMaterial();
        ApplyTransforms(pretransformed);
        ApplyStages();
    }
    SetVertexArrays(data, stride, pretransformed, toon);
    ++counts_.draws;
    counts_.vertices += vertexEnd; // what the vertex stage works through; indices reuse them
    // Begun at the first draw after counting starts and left open across draws until
    // EndPixelCount.
    if (countPixels_ && !queryActive_) {
        gl_.BeginQuery(GL_SAMPLES_PASSED, pixelQuery_);
        queryActive_ = true;
    }
    if (indices)
        gl_.DrawElements(mode, GLsizei(n), GL_UNSIGNED_SHORT, indices);
    else
        gl_.DrawArrays(mode, 0, GLsizei(n));
    NoteRendered();
    return result::kOk;
}

// A fragment of alpha 1 blended by its own alpha over what is there replaces it
// exactly, and passes an alpha test of "at least the reference": drawing it with
// neither gives the same pixels, and the rasteriser fills such fragments without
// reading the target, several times cheaper (a scene's opaque background fills a
// whole screen a frame). Alpha is 1 when the one texture stage takes it only from
// an opaque texture and from vertex colours that are all opaque, without lighting.
bool GlDevice::BlendCannotChangeAPixel(const std::uint8_t* vertices, std::uint32_t stride,
                                       std::uint32_t vertexCount, bool pretransformed) const {
    const auto& r = st_.renderStates;
    // With blending off there is nothing to gain, and an alpha test on its own must stay active.
    if (!r[rs::kAlphaBlendEnable]) return false;
    // With a source alpha of 1 the first pair gives source * 1 + target * 0, and the second pair
    // gives the source at any alpha.
    auto keepsTheSource = [](std::uint32_t src, std::uint32_t dst) {
        return (src == blend::kSrcAlpha && dst == blend::kInvSrcAlpha) || (src == blend::kOne && dst == blend::kZero);
    };
    if (!keepsTheSource(r[rs::kSrcBlend], r[rs::kDestBlend])) return false;
    if (r[rs::kSeparateAlphaBlendEnable] && !keepsTheSource(r[rs::kSrcBlendAlpha], r[rs::kDestBlendAlpha]))
        return false;
    // Alpha 1 passes both of these whatever the reference is, since the reference is at most 255 /
    // 255. Other functions could reject it.
    if (r[rs::kAlphaTestEnable] && r[rs::kAlphaFunc] != cmp::kGreaterEqual && r[rs::kAlphaFunc] != cmp::kAlways)
        return false;
    if (r[rs::kLighting] && !pretransformed) return false;
    if (st_.stageStates[1][tss::kColorOp] != top::kDisable) return false;
    const auto& stage = st_.stageStates[0];
    const std::uint32_t op = stage[tss::kAlphaOp];
    if (op != top::kModulate && op != top::kSelectArg1 && op != top::kSelectArg2) return false;
    // With the first stage disabled or untextured its unit is off, and the vertex colour goes
    // through as it is. The loop below therefore treats a texture argument as vertex alpha.
    TextureCore* core = stage[tss::kColorOp] != top::kDisable ? CoreOf(st_.textures[0]) : nullptr;
    bool vertexAlpha = false;
    // Both arguments are checked even when the operation reads just one, which can miss a chance
    // but never allows a wrong one. Arguments carrying a modifier flag match none of the cases and
    // end in false.
    for (const std::uint32_t arg : {stage[tss::kAlphaArg1], stage[tss::kAlphaArg2]}) {
        if (arg == ta::kTexture) {
            // No texture passes the vertex colour through.
            if (core && !core->IsOpaque()) return false;
            vertexAlpha = vertexAlpha || !core;
        } else if (arg == ta::kDiffuse || arg == ta::kCurrent) {
            vertexAlpha = true;
        } else {
            return false;
        }
    }
    if (!vertexAlpha || !(st_.fvf & fvf::kDiffuse)) return true; // no colours: white
    // The 3 is the alpha byte within the little-endian colour. For position, normal and colour it
    // lies at 12 + 12 + 3 = 27.
    const std::uint32_t alphaAt = (pretransformed ? 16 : 12) + ((st_.fvf & fvf::kNormal) ? 12 : 0) + 3;
    for (std::uint32_t i = 0; i < vertexCount; ++i)
        if (vertices[std::size_t(i) * stride + alphaAt] != 0xFF) return false;
    return true;
}

// Colour modulated by white vertex colours (or none) is the texel itself, with no
// texture transform in the way.
bool GlDevice::TexelsPassUnchanged(const std::uint8_t* vertices, std::uint32_t stride, std::uint32_t vertexCount,
                                   bool pretransformed) const {
    const auto& stage = st_.stageStates[0];
    if (stage[tss::kColorOp] != top::kModulate || stage[tss::kTextureTransformFlags] != ttff::kDisable) return false;
    const std::uint32_t a1 = stage[tss::kColorArg1], a2 = stage[tss::kColorArg2];
    const auto fromVertex = [](std::uint32_t a) { return a == ta::kDiffuse || a == ta::kCurrent; };
    if (!((a1 == ta::kTexture && fromVertex(a2)) || (a2 == ta::kTexture && fromVertex(a1)))) return false;
    TextureCore* core = CoreOf(st_.textures[0]);
    // The shortcut copies the texel's alpha along with its colour, so that alpha has to be 1 as
    // well.
    if (!core || !core->IsOpaque()) return false;
    if (!(st_.fvf & fvf::kDiffuse)) return true;
    const std::uint32_t colourAt = (pretransformed ? 16 : 12) + ((st_.fvf & fvf::kNormal) ? 12 : 0);
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        std::uint32_t colour;
        std::memcpy(&colour, vertices + std::size_t(i) * stride + colourAt, sizeof colour);
        if (colour != 0xFFFFFFFFu) return false;
    }
    return true;
}

// A texture moved by whole pixels, texel for texel (mirrored or not), is read at
// each texel's centre, where a linear filter weighs that texel alone: point
// sampling gives the same pixels at a fraction of the rasteriser's cost. On screen
// pixel centres lie on whole positions and texel centres half a texel in, so at
// every corner u * width -/+ x is the same whole number and a half, and likewise
// for v; an equal w keeps the mapping affine in between.
bool GlDevice::TexelsLandOnPixels(const std::uint8_t* vertices, std::uint32_t stride,
                                  std::uint32_t vertexCount, bool pretransformed) const {
    if (!(st_.fvf & fvf::kTex1) || vertexCount == 0) return false;
    const auto& stage = st_.stageStates[0];
    if (stage[tss::kColorOp] == top::kDisable || stage[tss::kTextureTransformFlags] != ttff::kDisable)
        return false;
    const auto& sampler = st_.samplerStates[0];
    // If both filters already take single texels there is nothing to save.
    if (sampler[samp::kMinFilter] < filter::kLinear && sampler[samp::kMagFilter] < filter::kLinear)
        return false;
    TextureCore* core = CoreOf(st_.textures[0]);
    if (!core || core->Target() != GL_TEXTURE_2D) return false;
    // With mip levels in play the sampler could read a smaller level, whose texels do not match
    // the pixels one to one.
    if (core->store.Levels() > 1 && sampler[samp::kMipFilter] != filter::kNone) return false;
    const double width = core->store.Width(0), height = core->store.Height(0);
    const std::uint32_t uvAt = (pretransformed ? 16 : 12) + ((st_.fvf & fvf::kNormal) ? 12 : 0) +
                               ((st_.fvf & fvf::kDiffuse) ? 4 : 0);
    const Matrix m = Multiply(Multiply(st_.world, st_.view), st_.projection);
    const double vw = std::max<std::uint32_t>(st_.viewport.width, 1),
                 vh = std::max<std::uint32_t>(st_.viewport.height, 1);
    // Far below the filter's weight steps, far above the float rounding of a corner.
    constexpr double kSlack = 1.0 / 4096;
    auto near = [](double a, double b) { return std::abs(a - b) <= kSlack; };
    // Taking the floor first makes this work for negative values too: -0.5 minus -1 is 0.5.
    auto onHalf = [&](double d) { return near(d - std::floor(d), 0.5); };
    double w0 = 0, first[4] = {};
    bool along[4] = {true, true, true, true}; // u - x, u + x, v - y, v + y stay put
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
        const std::uint8_t* v = vertices + std::size_t(i) * stride;
        float p[4] = {0, 0, 0, 1}, uv[2];
        // For untransformed vertices only three floats are copied, and w keeps its starting value
        // of 1. For pre-transformed ones the fourth float is 1/w, which does as well, since it is
        // only tested for being equal at the corners.
        std::memcpy(p, v, pretransformed ? 16 : 12);
        std::memcpy(uv, v + uvAt, sizeof uv);
        double x = p[0], y = p[1], w = p[3];
        if (!pretransformed) {
            // Where the device puts the corner on screen, as a viewport does.
            const double cx = p[0] * m.m[0][0] + p[1] * m.m[1][0] + p[2] * m.m[2][0] + m.m[3][0];
            const double cy = p[0] * m.m[0][1] + p[1] * m.m[1][1] + p[2] * m.m[2][1] + m.m[3][1];
            w = p[0] * m.m[0][3] + p[1] * m.m[1][3] + p[2] * m.m[2][3] + m.m[3][3];
            if (w == 0) return false;
            // The viewport's own x and y are left out. They are whole numbers, so they would shift
            // the differences by whole texels and not change whether these end in a half.
            x = (cx / w + 1) * 0.5 * vw;
            y = (1 - cy / w) * 0.5 * vh;
        }
        // A texture 64 wide drawn from x -0.5 to 63.5 gives 0 + 0.5 at the left and 64 - 63.5 at
        // the right, both 0.5, so it qualifies. Drawn from 0 to 64 both are 0, the texels fall
        // between pixels, and the linear filter stays.
        const double d[4] = {uv[0] * width - x, uv[0] * width + x, uv[1] * height - y, uv[1] * height + y};
        if (i == 0) {
            w0 = w;
            std::copy(std::begin(d), std::end(d), first);
        } else if (w != w0) {
            return false;
        }
        // Corners are compared with the first one and not with their neighbour, so small errors
        // cannot add up along a long strip.
        for (int k = 0; k < 4; ++k)
            along[k] = along[k] && near(d[k], first[k]);
    }
    return ((along[0] && onHalf(first[0])) || (along[1] && onHalf(first[1]))) &&
           ((along[2] && onHalf(first[2])) || (along[3] && onHalf(first[3])));
}

Result GlDevice::DrawPrimitiveUP(std::uint32_t type, std::uint32_t count, const void* vertices,
                                 std::uint32_t stride) {
    return Draw(type, count, vertices, stride, nullptr, 0);
}

Result GlDevice::DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex, std::uint32_t vertexCount,
                                        std::uint32_t count, const std::uint16_t* indices,
                                        const void* vertices, std::uint32_t stride) {
    // Draw takes null indices to mean a draw without indices, so they have to be refused here.
    if (!indices) return result::kInvalidCall;
    // The sum is the first index past the range: a minIndex of 10 with 20 vertices allows indices
    // up to 29.
    return Draw(type, count, vertices, stride, indices, minIndex + vertexCount);
}

// Makes a colour cursor from one level of a 32-bit texture with alpha. The hot spot must lie
// inside the picture. If any step fails, the cursor in use stays as it was.
Result GlDevice::SetCursorProperties(int hotX, int hotY, const std::shared_ptr<Surface>& surface) {
    auto s = std::dynamic_pointer_cast<GlSurface>(surface);
    if (!s || s->kind != GlSurface::Kind::kTextureLevel) return result::kInvalidCall;
    TextureCore& core = *s->texture->core;
    if (core.store.Format() != format::kA8R8G8B8) return result::kInvalidCall;
    // Drawing went to the GL texture, so the pixels have to be fetched into the store before its
    // bits are read.
    if (core.IsRenderTarget() && Failed(core.ReadBack(s->level))) return result::kInvalidCall;
    std::uint8_t* bits = core.store.Bits(0, s->level);
    if (!bits) return result::kDeviceLost;
    const int w = core.store.Width(s->level), h = core.store.Height(s->level);
    if (hotX < 0 || hotY < 0 || hotX >= w || hotY >= h) return result::kInvalidCall;
    // The SDL surface only wraps the texture's memory. It can be freed right after the cursor is
    // made, because SDL keeps its own copy of the picture in the cursor.
    SDL_Surface* image = SDL_CreateRGBSurfaceWithFormatFrom(bits, w, h, 32, core.store.Pitch(s->level),
                                                            SDL_PIXELFORMAT_ARGB8888);
    if (!image) return result::kOutOfMemory;
    SDL_Cursor* c = SDL_CreateColorCursor(image, hotX, hotY);
    SDL_FreeSurface(image);
    if (!c) return result::kNotAvailable; // e.g. a video driver without cursors
    // The new cursor is set before the old one is freed, since freeing the active cursor would
    // make SDL fall back to its default for a moment.
    SDL_SetCursor(c);
    if (cursor_) SDL_FreeCursor(cursor_);
    cursor_ = c;
    return result::kOk;
}

// Takes a position in back-buffer pixels and maps it through a PictureFit, so that it lands on the
// same spot of the scaled picture. Without a window it does nothing.
void GlDevice::SetCursorPosition(int x, int y) {
    if (!window_) return;
    int w = 0, h = 0;
    port::os::GetDrawableSize(window_, w, h);
    const port::os::PictureFit fit(pp_.backBufferWidth, pp_.backBufferHeight, w, h);
    fit.ToDrawable(x, y, x, y);
    SDL_WarpMouseInWindow(window_, x, y);
}

// Returns whether the cursor was visible before the call, so the state must be queried before it
// is changed.
bool GlDevice::ShowCursor(bool show) {
    const bool was = SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
    return was;
}

} // namespace

// Gives the counts of the last presented frame, not of the one being drawn. For a device of
// another class it returns false and leaves counts alone.
bool GetLastFrameCounts(const Device& device, FrameCounts& counts) {
    const auto* gl = dynamic_cast<const GlDevice*>(&device);
    if (gl == nullptr) return false;
    counts = gl->LastCounts();
    return true;
}

// Returns false if the device is not this kind. Counting makes Present wait for the GPU, so it
// suits measuring more than normal running.
bool CountPixels(Device& device, bool on) {
    auto* gl = dynamic_cast<GlDevice*>(&device);
    if (gl == nullptr) return false;
    gl->SetPixelCounting(on);
    return true;
}

// Needs a window with its OpenGL context current on the calling thread, since GL functions are
// loaded and called here and that thread is recorded as the main one. The back buffer starts at
// the window's drawable size. On failure it returns null with the reason in error.
std::shared_ptr<Device> CreateDevice(std::string& error) {
    SDL_Window* window = SDL_GL_GetCurrentWindow();
    if (!window || !SDL_GL_GetCurrentContext()) {
        error = "no current OpenGL context";
        return nullptr;
    }
    auto shared = std::make_shared<Shared>();
    shared->mainThread = std::this_thread::get_id();
    if (!shared->gl.Load(error)) return nullptr;
    int w = 0, h = 0;
    port::os::GetDrawableSize(window, w, h);
    if (w <= 0 || h <= 0) {
        error = "window has no drawable area";
        return nullptr;
    }
    auto device = std::make_shared<GlDevice>(shared, window, w, h);
    // If this fails, the local pointer is the last one to the device, so its destructor runs on
    // return and cleans up what Init had made.
    if (!device->Init(error)) return nullptr;
    return device;
}

} // namespace port::gfx::gl
