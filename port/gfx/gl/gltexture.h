#pragma once
// Textures and surfaces of the OpenGL device. Internal to port/gfx/gl.

#include "port/gfx/device.h"
#include "port/gfx/gl/glfunctions.h"
#include "port/gfx/texturestore.h"

#include <array>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace port::gfx::gl {

// What the device shares with its resources: the entry points, the thread that may
// call them, and the names of objects released on other threads, deleted later on
// the main thread.
struct Shared {
    Functions gl;
    std::thread::id mainThread;

    bool OnMainThread() const { return std::this_thread::get_id() == mainThread; }
    void BuryTexture(GLuint name);
    void BuryRenderbuffer(GLuint name);
    void Collect(); // main thread
    void Kill();    // the context is going away: forget everything

private:
    std::mutex mutex_;
    bool alive_ = true;
    std::vector<GLuint> textures_, renderbuffers_;
};

struct GlFormat {
    GLint internalFormat;
    GLenum format, type;
};
// The upload format of a device format; false for formats OpenGL cannot take.
bool GlFormatOf(std::uint32_t format, GlFormat& out);

// Storage and OpenGL object of a 2D or cube texture.
class TextureCore {
public:
    TextureCore(std::shared_ptr<Shared> shared, int width, int height, int levels, int faces,
                std::uint32_t format, std::uint32_t usage, std::uint32_t pool);
    ~TextureCore();

    TextureStore store;

    GLenum Target() const { return store.Faces() == 6 ? GL_TEXTURE_CUBE_MAP : GL_TEXTURE_2D; }
    bool Bindable() const { return store.Pool() == pool::kDefault || store.Pool() == pool::kManaged; }
    bool IsRenderTarget() const { return store.Usage() & usage::kRenderTarget; }
    // Every texel reads alpha 1: a 2D format without an alpha channel.
    bool IsOpaque() const {
        const GLint f = glFormat_.internalFormat;
        return Target() == GL_TEXTURE_2D && (f == GL_RGB8 || f == GL_RGB5 || f == GL_RGB4);
    }
    // Main thread: makes the OpenGL object, uploads dirty levels and binds it to the
    // active unit. False when the texture cannot be drawn with (dropped, memory only).
    bool Prepare();
    // Main thread, texture bound: filters and address modes as the sampler asks.
    void ApplySampler(const std::array<std::uint32_t, samp::kCount>& sampler);
    GLuint Name() const { return name_; }
    // Main thread: something was drawn into the level.
    void MarkRendered(int level);
    // Main thread: copies what was drawn into a level back into the store.
    Result ReadBack(int level);
    void DropForLoss();
    // Main thread: uploads pending pixels now (binds the texture to the active unit).
    void PreLoad();

private:
    void Upload(int face, int level, bool allocate);

    std::shared_ptr<Shared> shared_;
    GlFormat glFormat_{};
    GLuint name_ = 0;
    int glLevels_ = 1;
    bool mipsStale_ = false;
    std::vector<bool> gpuNewer_;
    GLint minFilter_ = -1, magFilter_ = -1, wrapS_ = -1, wrapT_ = -1;
};

class GlTexture final : public Texture, public std::enable_shared_from_this<GlTexture> {
public:
    explicit GlTexture(std::shared_ptr<TextureCore> core) : core(std::move(core)) {}
    std::uint32_t GetType() const override { return resource::kTexture; }
    int GetLevelCount() const override { return core->store.Levels(); }
    void PreLoad() override;
    Result GetLevelDesc(int level, SurfaceDesc& desc) const override {
        return core->store.LevelDesc(level, desc);
    }
    Result LockRect(int level, LockedRect& locked, std::uint32_t flags) override;
    Result UnlockRect(int level) override;
    Result GetSurfaceLevel(int level, std::shared_ptr<Surface>& surface) override;

    const std::shared_ptr<TextureCore> core;
};

class GlCubeTexture final : public CubeTexture {
public:
    explicit GlCubeTexture(std::shared_ptr<TextureCore> core) : core(std::move(core)) {}
    std::uint32_t GetType() const override { return resource::kCubeTexture; }
    int GetLevelCount() const override { return core->store.Levels(); }
    void PreLoad() override;
    Result GetLevelDesc(int level, SurfaceDesc& desc) const override {
        return core->store.LevelDesc(level, desc);
    }
    Result LockRect(std::uint32_t face, int level, LockedRect& locked, std::uint32_t flags) override;
    Result UnlockRect(std::uint32_t face, int level) override;

    const std::shared_ptr<TextureCore> core;
};

class GlSurface final : public Surface {
public:
    enum class Kind { kBackBuffer, kBackDepth, kTextureLevel, kDepth };
    GlSurface(Kind kind, SurfaceDesc desc) : kind(kind), desc(desc) {}
    ~GlSurface() override;
    SurfaceDesc GetDesc() const override { return desc; }

    const Kind kind;
    SurfaceDesc desc;
    std::shared_ptr<GlTexture> texture; // kTextureLevel
    int level = 0;
    GLuint renderbuffer = 0; // kDepth
    bool dropped = false;
    std::shared_ptr<Shared> shared;
};

} // namespace port::gfx::gl
