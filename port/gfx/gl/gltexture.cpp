/*
 * Keeps each texture twice, as pixels in a store that callers lock and as an OpenGL object made on
 * first use, and moves data between the two only when needed. Locks change the store; Prepare, on
 * the main thread, uploads the levels marked dirty, rebuilds generated mipmaps and binds the
 * texture, after which ApplySampler may set its filters. Drawing into a texture goes the other
 * way: MarkRendered notes that the OpenGL side is newer and ReadBack copies it into the store
 * before a lock. Objects released on any thread wait in Shared until Collect deletes them.
 */
#include "port/gfx/gl/gltexture.h"

#include <algorithm>

namespace port::gfx::gl {

// Makes no OpenGL call, so destructors may use it on any thread. Name 0 means no object was ever
// made, and after Kill the name is dropped because it went with its context.
void Shared::BuryTexture(GLuint name) {
    std::lock_guard guard(mutex_);
    if (alive_ && name) textures_.push_back(name);
}

void Shared::BuryRenderbuffer(GLuint name) {
    std::lock_guard guard(mutex_);
    if (alive_ && name) renderbuffers_.push_back(name);
}

void Shared::Collect() {
    std::vector<GLuint> t, r;
    {
        // The lists are swapped out under the lock and deleted after it is released, so a thread
        // burying a name never waits for the driver.
        std::lock_guard guard(mutex_);
        t.swap(textures_);
        r.swap(renderbuffers_);
    }
    if (!t.empty()) gl.DeleteTextures(GLsizei(t.size()), t.data());
    if (!r.empty()) gl.DeleteRenderbuffers(GLsizei(r.size()), r.data());
}

// Resources share ownership of this object and may outlive the device; clearing alive_ makes their
// later burials do nothing.
void Shared::Kill() {
    std::lock_guard guard(mutex_);
    alive_ = false;
    textures_.clear();
    renderbuffers_.clear();
}

bool GlFormatOf(std::uint32_t f, GlFormat& out) {
    switch (f) {
    case format::kA8R8G8B8:
        // With a _REV type the first component listed takes the lowest bits, so BGRA puts blue
        // lowest: 0x80FF4020 has alpha 0x80, red 0xFF, green 0x40 and blue 0x20.
        out = {GL_RGBA8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
        return true;
    case format::kX8R8G8B8:
        // The pixels are laid out as above, but an internal format without alpha discards the top
        // byte and samples alpha as 1, which IsOpaque relies on.
        out = {GL_RGB8, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV};
        return true;
    case format::kA8B8G8R8:
        out = {GL_RGBA8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV};
        return true;
    case format::kX8B8G8R8:
        out = {GL_RGB8, GL_RGBA, GL_UNSIGNED_INT_8_8_8_8_REV};
        return true;
    case format::kR8G8B8:
        out = {GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE};
        return true;
    case format::kR5G6B5:
        out = {GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5};
        return true;
    case format::kX1R5G5B5:
        out = {GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        return true;
    case format::kA1R5G5B5:
        out = {GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV};
        return true;
    case format::kA4R4G4B4:
        out = {GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        return true;
    case format::kX4R4G4B4:
        out = {GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV};
        return true;
    case format::kA2R10G10B10:
        out = {GL_RGB10_A2, GL_BGRA, GL_UNSIGNED_INT_2_10_10_10_REV};
        return true;
    case format::kA2B10G10R10:
        out = {GL_RGB10_A2, GL_RGBA, GL_UNSIGNED_INT_2_10_10_10_REV};
        return true;
    default:
        return false;
    }
}

// Makes no OpenGL call; the object is created by the first Prepare.
TextureCore::TextureCore(std::shared_ptr<Shared> shared, int width, int height, int levels, int faces,
                         std::uint32_t format, std::uint32_t usage, std::uint32_t pool)
    : store(width, height, levels, faces, format, usage, pool), shared_(std::move(shared)) {
    GlFormatOf(format, glFormat_);
    // Generated mipmaps live only on the OpenGL side; the store has level 0.
    glLevels_ = (usage & usage::kAutoGenMipMap) ? FullMipChainLevels(width, height) : levels;
    gpuNewer_.assign(std::size_t(levels), false);
}

TextureCore::~TextureCore() {
    if (name_) shared_->BuryTexture(name_);
}

void TextureCore::Upload(int face, int level, bool allocate) {
    const auto& gl = shared_->gl;
    // The six face targets have consecutive values, so face 2 gives
    // GL_TEXTURE_CUBE_MAP_POSITIVE_Y. The texture must already be bound.
    const GLenum target =
        Target() == GL_TEXTURE_CUBE_MAP ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face) : GL_TEXTURE_2D;
    const int w = store.Width(level), h = store.Height(level);
    const void* bits = store.Bits(face, level);
    if (allocate)
        gl.TexImage2D(target, level, glFormat_.internalFormat, w, h, 0, glFormat_.format, glFormat_.type,
                      bits);
    else
        gl.TexSubImage2D(target, level, 0, 0, w, h, glFormat_.format, glFormat_.type, bits);
}

bool TextureCore::Prepare() {
    // A dropped store has no pixels to upload, so the caller has to draw without this texture.
    if (!Bindable() || store.Dropped()) return false;
    const auto& gl = shared_->gl;
    const GLenum target = Target();
    const bool created = name_ == 0;
    if (created) {
        gl.GenTextures(1, &name_);
        gl.BindTexture(target, name_);
        // Every level the sampler may reach exists, so the texture is never incomplete.
        gl.TexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
        // The default maximum level is 1000, and a mipmapping filter would then treat a shorter
        // chain as incomplete.
        gl.TexParameteri(target, GL_TEXTURE_MAX_LEVEL, glLevels_ - 1);
        for (int f = 0; f < store.Faces(); ++f)
            for (int l = 0; l < glLevels_; ++l) {
                if (l < store.Levels()) {
                    Upload(f, l, true);
                } else {
                    const GLenum t = target == GL_TEXTURE_CUBE_MAP
                                         ? GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f)
                                         : GL_TEXTURE_2D;
                    // Reserves a level the store does not hold, to be filled by GenerateMipmap
                    // below. Sizes halve down to 1: level 5 of a 64 by 16 texture is 2 by 1, where
                    // the shift alone would give height 0.
                    gl.TexImage2D(t, l, glFormat_.internalFormat, std::max(1, store.Width(0) >> l),
                                  std::max(1, store.Height(0) >> l), 0, glFormat_.format, glFormat_.type,
                                  nullptr);
                }
            }
        // Every stored level has just been uploaded, so the pending marks are thrown away.
        store.TakeDirty();
        // A new object has OpenGL's default sampler state; -1 matches no real value, so
        // ApplySampler sends all four settings again.
        minFilter_ = magFilter_ = wrapS_ = wrapT_ = -1;
        mipsStale_ = glLevels_ > store.Levels();
    } else {
        gl.BindTexture(target, name_);
        if (store.AnyDirty()) {
            const std::vector<bool> dirty = store.TakeDirty();
            // The flags run level by level within each face: with 4 levels, face 1 level 2 is
            // entry 6.
            for (int f = 0; f < store.Faces(); ++f)
                for (int l = 0; l < store.Levels(); ++l)
                    if (dirty[std::size_t(f) * store.Levels() + l]) {
                        Upload(f, l, false);
                        // The upload replaced whatever was drawn into the level, so ReadBack has
                        // nothing left to fetch.
                        gpuNewer_[l] = false;
                        if (l == 0 && glLevels_ > store.Levels()) mipsStale_ = true;
                    }
        }
    }
    // Comes after the uploads because the smaller levels are computed from level 0. Waiting until
    // the texture is used lets many changes cost one rebuild.
    if (mipsStale_) {
        gl.GenerateMipmap(target);
        mipsStale_ = false;
    }
    return true;
}

void TextureCore::ApplySampler(const std::array<std::uint32_t, samp::kCount>& s) {
    const auto& gl = shared_->gl;
    const GLenum target = Target();
    // Filter values above kLinear count as linear too.
    const bool linearMin = s[samp::kMinFilter] >= filter::kLinear;
    // Without a second level, or with mip filtering off, a plain filter is chosen and only level 0
    // is sampled.
    const bool mips = glLevels_ > 1 && s[samp::kMipFilter] != filter::kNone;
    GLint minFilter = linearMin ? GL_LINEAR : GL_NEAREST;
    if (mips) {
        const bool linearMip = s[samp::kMipFilter] >= filter::kLinear;
        minFilter = linearMin ? (linearMip ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                              : (linearMip ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    }
    const GLint magFilter = s[samp::kMagFilter] >= filter::kLinear ? GL_LINEAR : GL_NEAREST;
    auto wrap = [](std::uint32_t a) -> GLint {
        if (a == address::kWrap) return GL_REPEAT;
        if (a == address::kMirror) return GL_MIRRORED_REPEAT;
        return GL_CLAMP_TO_EDGE;
    };
    const GLint wrapS = wrap(s[samp::kAddressU]), wrapT = wrap(s[samp::kAddressV]);
    // In OpenGL 2.1 these settings belong to the texture object and not to the unit, so the last
    // values are remembered per texture and only changes are sent.
    if (minFilter != minFilter_) gl.TexParameteri(target, GL_TEXTURE_MIN_FILTER, minFilter_ = minFilter);
    if (magFilter != magFilter_) gl.TexParameteri(target, GL_TEXTURE_MAG_FILTER, magFilter_ = magFilter);
    if (wrapS != wrapS_) gl.TexParameteri(target, GL_TEXTURE_WRAP_S, wrapS_ = wrapS);
    if (wrapT != wrapT_) gl.TexParameteri(target, GL_TEXTURE_WRAP_T, wrapT_ = wrapT);
}

// Only sets flags; the mipmaps are rebuilt by the next Prepare and the pixels are copied by the
// next ReadBack.
void TextureCore::MarkRendered(int level) {
    if (level >= 0 && level < int(gpuNewer_.size())) gpuNewer_[level] = true;
    if (level == 0 && glLevels_ > 1) mipsStale_ = true;
}

Result TextureCore::ReadBack(int level) {
    if (!shared_->OnMainThread()) return result::kInvalidCall;
    if (store.Dropped()) return result::kDeviceLost;
    if (level < 0 || level >= store.Levels()) return result::kInvalidCall;
    // A level not drawn into since the last copy is already current in the store, so this returns
    // at once.
    if (!gpuNewer_[level] || !name_) return result::kOk;
    const auto& gl = shared_->gl;
    gl.BindTexture(Target(), name_);
    // Waits until the pending drawing into the texture is finished, which makes locking a freshly
    // drawn level slow. The texture also stays bound to the active unit afterwards.
    gl.GetTexImage(Target(), level, glFormat_.format, glFormat_.type, store.Bits(0, level));
    gpuNewer_[level] = false;
    return result::kOk;
}

void TextureCore::DropForLoss() {
    store.Drop();
    if (name_) shared_->BuryTexture(name_);
    // Clearing the name keeps the destructor from burying it a second time.
    name_ = 0;
}

void TextureCore::PreLoad() {
    // On another thread this does nothing, and the pixels stay pending until the main thread calls
    // Prepare.
    if (shared_->OnMainThread()) Prepare();
}

void GlTexture::PreLoad() {
    core->PreLoad();
}

Result GlTexture::LockRect(int level, LockedRect& locked, std::uint32_t flags) {
    // The store must hold what was drawn before the caller sees it. ReadBack refuses other
    // threads, so a render target can be locked on the main thread only.
    if (core->IsRenderTarget()) {
        const Result r = core->ReadBack(level);
        if (Failed(r)) return r;
    }
    return core->store.Lock(0, level, flags, locked);
}

Result GlTexture::UnlockRect(int level) {
    return core->store.Unlock(0, level);
}

Result GlTexture::GetSurfaceLevel(int level, std::shared_ptr<Surface>& surface) {
    SurfaceDesc desc;
    if (Failed(core->store.LevelDesc(level, desc))) return result::kInvalidCall;
    if (core->store.Dropped()) return result::kDeviceLost;
    auto s = std::make_shared<GlSurface>(GlSurface::Kind::kTextureLevel, desc);
    // The surface shares ownership of the texture, so it stays usable after the caller lets go of
    // the texture itself.
    s->texture = shared_from_this();
    s->level = level;
    surface = std::move(s);
    return result::kOk;
}

void GlCubeTexture::PreLoad() {
    core->PreLoad();
}

Result GlCubeTexture::LockRect(std::uint32_t face, int level, LockedRect& locked, std::uint32_t flags) {
    // Checked while still unsigned, so a huge value cannot turn into a negative face in the cast
    // below.
    if (face >= cube::kFaceCount) return result::kInvalidCall;
    return core->store.Lock(int(face), level, flags, locked);
}

Result GlCubeTexture::UnlockRect(std::uint32_t face, int level) {
    if (face >= cube::kFaceCount) return result::kInvalidCall;
    return core->store.Unlock(int(face), level);
}

GlSurface::~GlSurface() {
    if (renderbuffer && shared) shared->BuryRenderbuffer(renderbuffer);
}

} // namespace port::gfx::gl
