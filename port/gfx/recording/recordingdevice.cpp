/*
 * Imitates a graphics device in memory: calls are checked, applied to a plain state object and
 * appended to a log with their arguments and result, while drawing only captures vertex bytes.
 * Most methods pass a lambda to Record, which first looks for a refusal armed through Refuse and
 * runs the lambda only if there is none. The device and its textures share one log, whose mutex
 * also guards the captured vertices. Default-pool textures and depth surfaces are tracked by weak
 * references, so that a simulated loss or a Reset can mark them dropped while callers still hold
 * them. After a loss, only a successful Reset makes the device usable again.
 */
#include "port/gfx/recording/recordingdevice.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace port::gfx::recording {

// Arguments print in decimal and the result in hex, so a call named Clear with arguments 1, 0, 0
// and result 0 reads "Clear(1, 0, 0) = 0x0".
std::string Call::Text() const {
    std::string s = name + "(";
    for (std::size_t i = 0; i < args.size(); ++i)
        s += (i ? ", " : "") + std::to_string(args[i]);
    // The longest tail is six characters, eight hex digits and the terminator, 15 bytes in all, so
    // it is not cut short.
    char code[24];
    std::snprintf(code, sizeof code, ") = 0x%x", unsigned(result));
    return s + code;
}

Profile Profile::Pow2Only() {
    Profile p;
    p.pow2TexturesOnly = true;
    return p;
}

// Sets both flags, so a size has to be square and a power of two: 64x64 meets both rules, while
// 64x32 fails the square one and 100x100 the other.
Profile Profile::SquareOnly() {
    Profile p;
    p.pow2TexturesOnly = true;
    p.squareTexturesOnly = true;
    return p;
}

Profile Profile::NoRenderTargetAlpha() {
    Profile p;
    p.renderTargetAlpha = false;
    return p;
}

Profile Profile::SixteenBit() {
    Profile p;
    p.only16BitTextures = true;
    return p;
}

// State shared by the device and its textures through shared_ptr. The thread that constructs the
// device counts as the main thread. The mutex covers calls, refusals and the device's
// drawnVertices_; it is not recursive, so no method here may be called with it held.
struct RecordingDevice::Log {
    std::thread::id mainThread = std::this_thread::get_id();

    // True (with the code) when a refusal is armed for the name; uses it up.
    bool Refused(const std::string& name, Result& code) {
        std::lock_guard guard(mutex);
        auto it = refusals.find(name);
        if (it == refusals.end()) return false;
        code = it->second.first;
        // A positive count is used up one hit at a time: armed with 2, the first hit leaves 1, the
        // second removes the entry and the third call goes through. A count of -1 is not touched
        // and stays until AllowAll or a replacement.
        if (it->second.second > 0 && --it->second.second == 0) refusals.erase(it);
        return true;
    }
    void Add(Call call) {
        std::lock_guard guard(mutex);
        calls.push_back(std::move(call));
    }
    // A refused call skips its body, so it changes no state, yet it is still logged with the armed
    // code. The body runs without the mutex held, which lets it lock the mutex itself or log
    // further calls. Since the entry is added afterwards, anything the body logs comes before it.
    template <class F> Result Record(const char* name, std::vector<std::int64_t> args, F&& body) {
        Result r;
        if (!Refused(name, r)) r = body();
        Add(Call{name, std::move(args), r});
        return r;
    }

    std::mutex mutex;
    std::vector<Call> calls;
    std::map<std::string, std::pair<Result, int>> refusals;
};

namespace {

// Numbers textures, cube textures and surfaces from one process-wide sequence. The first value is
// 1, which leaves 0 free for SerialOf to mean null or an unknown object. It is atomic so that
// objects created on several threads still get distinct numbers.
std::int64_t NextSerial() {
    static std::atomic<std::int64_t> serial{0};
    return ++serial;
}

// A 2D texture whose levels live in a TextureStore with a single face. It must be owned by a
// shared_ptr, because GetSurfaceLevel calls shared_from_this to let a surface keep its texture
// alive.
class RecTexture final : public Texture, public std::enable_shared_from_this<RecTexture> {
public:
    RecTexture(std::shared_ptr<RecordingDevice::Log> log, std::shared_ptr<TextureStore> store)
        : log(std::move(log)), store(std::move(store)) {}
    std::uint32_t GetType() const override { return resource::kTexture; }
    int GetLevelCount() const override { return store->Levels(); }
    void PreLoad() override {
        // Nothing is loaded; the call only leaves an entry in the log. An armed refusal changes
        // the logged result, but the caller gets no return value to see it by.
        log->Record("PreLoad", {serial}, [] { return result::kOk; });
    }
    // Reads the store directly and leaves no log entry.
    Result GetLevelDesc(int level, SurfaceDesc& desc) const override { return store->LevelDesc(level, desc); }
    Result LockRect(int level, LockedRect& locked, std::uint32_t flags) override {
        // The thread test is part of the body, so a lock turned away for that reason is logged
        // like any other.
        return log->Record("LockRect", {serial, level, flags}, [&] {
            // Render targets hold drawn pixels, which only the main thread may read.
            if ((store->Usage() & usage::kRenderTarget) && std::this_thread::get_id() != log->mainThread)
                return result::kInvalidCall;
            return store->Lock(0, level, flags, locked);
        });
    }
    Result UnlockRect(int level) override {
        return log->Record("UnlockRect", {serial, level}, [&] { return store->Unlock(0, level); });
    }
    Result GetSurfaceLevel(int level, std::shared_ptr<Surface>& surface) override;

    // Shared ownership lets a texture go on recording after the device that made it has been
    // destroyed.
    const std::shared_ptr<RecordingDevice::Log> log;
    const std::shared_ptr<TextureStore> store;
    const std::int64_t serial = NextSerial();
};

// The cube counterpart of RecTexture: the face number selects the store's first index, where the
// 2D texture passes 0. It offers no surfaces for its levels, so a cube face cannot become a render
// target here.
class RecCubeTexture final : public CubeTexture {
public:
    RecCubeTexture(std::shared_ptr<RecordingDevice::Log> log, std::shared_ptr<TextureStore> store)
        : log(std::move(log)), store(std::move(store)) {}
    std::uint32_t GetType() const override { return resource::kCubeTexture; }
    int GetLevelCount() const override { return store->Levels(); }
    void PreLoad() override {
        log->Record("PreLoad", {serial}, [] { return result::kOk; });
    }
    Result GetLevelDesc(int level, SurfaceDesc& desc) const override { return store->LevelDesc(level, desc); }
    Result LockRect(std::uint32_t face, int level, LockedRect& locked, std::uint32_t flags) override {
        return log->Record("LockRect", {serial, face, level, flags}, [&] {
            // Checked while face is still unsigned; a huge value such as 0xFFFFFFFF would turn
            // into -1 in the cast to int below.
            if (face >= cube::kFaceCount) return result::kInvalidCall;
            return store->Lock(int(face), level, flags, locked);
        });
    }
    Result UnlockRect(std::uint32_t face, int level) override {
        return log->Record("UnlockRect", {serial, face, level}, [&] {
            if (face >= cube::kFaceCount) return result::kInvalidCall;
            return store->Unlock(int(face), level);
        });
    }

    const std::shared_ptr<RecordingDevice::Log> log;
    const std::shared_ptr<TextureStore> store;
    const std::int64_t serial = NextSerial();
};

// One class for every surface the device hands out, told apart by kind. A texture level has no
// pixels of its own and reaches them through texture and level; the back buffer's pixels are in
// the device's backPixels_.
class RecSurface final : public Surface {
public:
    enum class Kind { kBackBuffer, kBackDepth, kTextureLevel, kDepth };
    RecSurface(Kind kind, SurfaceDesc desc) : kind(kind), desc(desc) {}
    SurfaceDesc GetDesc() const override { return desc; }

    const Kind kind;
    // Not const, since Reset resizes the back buffer and its depth surface in place.
    SurfaceDesc desc;
    // Set only for kTextureLevel and null for the other kinds, so check kind before following it.
    // The texture holds no reference back to its surfaces, so no ownership cycle arises.
    std::shared_ptr<RecTexture> texture;
    int level = 0;
    // Meaningful for kDepth surfaces, which DropDefaultPool marks. For a texture level, ask the
    // store's Dropped() instead.
    bool dropped = false;
    const std::int64_t serial = NextSerial();
};

// Defined after RecSurface because it needs the complete type. Each success builds a new surface
// with its own serial, so asking twice for level 0 gives two objects over the same pixels. A
// failure leaves the caller's pointer alone.
Result RecTexture::GetSurfaceLevel(int level, std::shared_ptr<Surface>& surface) {
    return log->Record("GetSurfaceLevel", {serial, level}, [&] {
        SurfaceDesc desc;
        if (Failed(store->LevelDesc(level, desc))) return result::kInvalidCall;
        if (store->Dropped()) return result::kDeviceLost;
        auto s = std::make_shared<RecSurface>(RecSurface::Kind::kTextureLevel, desc);
        s->texture = shared_from_this();
        s->level = level;
        surface = std::move(s);
        return result::kOk;
    });
}

// Returns null for a null texture or one from another device implementation. The result points
// into the texture object, so it is valid only while the texture lives.
const std::shared_ptr<TextureStore>* StoreOf(const std::shared_ptr<BaseTexture>& t) {
    if (auto* t2 = dynamic_cast<RecTexture*>(t.get())) return &t2->store;
    if (auto* tc = dynamic_cast<RecCubeTexture*>(t.get())) return &tc->store;
    return nullptr;
}

bool Is16Bit(std::uint32_t f) {
    return f == format::kR5G6B5 || f == format::kX1R5G5B5 || f == format::kA1R5G5B5 ||
           f == format::kA4R4G4B4 || f == format::kX4R4G4B4;
}

} // namespace

// Gives 0 for null and for textures of any other class, so log entries can be built before the
// argument has been checked.
std::int64_t RecordingDevice::SerialOf(const BaseTexture* t) {
    if (auto* t2 = dynamic_cast<const RecTexture*>(t)) return t2->serial;
    if (auto* tc = dynamic_cast<const RecCubeTexture*>(t)) return tc->serial;
    return 0;
}

std::int64_t RecordingDevice::SerialOf(const Surface* s) {
    auto* r = dynamic_cast<const RecSurface*>(s);
    return r ? r->serial : 0;
}

// The profile decides the limits that vary between setups; the other capabilities are fixed. The
// back buffer and its depth surface are not put in the tracking lists, so they survive a loss and
// are not counted as live resources.
RecordingDevice::RecordingDevice(Profile profile, int width, int height)
    : profile_(std::move(profile)), log_(std::make_shared<Log>()) {
    caps_.adapterDescription = profile_.adapterDescription;
    caps_.driverVersion = "recording";
    caps_.maxTextureWidth = caps_.maxTextureHeight = profile_.maxTextureSize;
    caps_.pow2TexturesOnly = profile_.pow2TexturesOnly;
    caps_.squareTexturesOnly = profile_.squareTexturesOnly;
    caps_.maxPrimitiveCount = profile_.maxPrimitiveCount;
    caps_.maxSimultaneousTextures = kMaxTextureStages;
    caps_.maxActiveLights = kMaxLights;
    caps_.alphaCompareGreaterEqual = caps_.separateAlphaBlend = caps_.dynamicTextures = true;
    caps_.scissorTest = caps_.hardwareCursor = true;
    // Both shader versions are 0 when the profile lacks the toon program, in agreement with
    // SetProgram, which then turns down kToon.
    caps_.pixelShaderVersion = profile_.toonProgram ? 0xFFFF0104 : 0;
    caps_.vertexShaderVersion = profile_.toonProgram ? 0xFFFE0101 : 0;
    FillCapBits(caps_);
    pp_ = PresentParameters{width, height};
    backBuffer_ = std::make_shared<RecSurface>(
        RecSurface::Kind::kBackBuffer,
        SurfaceDesc{format::kX8R8G8B8, usage::kRenderTarget, pool::kDefault, width, height});
    backDepth_ = std::make_shared<RecSurface>(
        RecSurface::Kind::kBackDepth,
        SurfaceDesc{format::kD24S8, usage::kDepthStencil, pool::kDefault, width, height});
    target_ = backBuffer_;
    depth_ = backDepth_;
    // One 32-bit value per pixel, row by row with no padding, so pixel (x, y) is at y * width + x.
    backPixels_.assign(std::size_t(width) * height, 0);
    st_.SetDefaults(width, height);
}

RecordingDevice::~RecordingDevice() = default;

template <class F>
Result RecordingDevice::Record(const char* name, std::vector<std::int64_t> args, F&& body) {
    return log_->Record(name, std::move(args), std::forward<F>(body));
}

// Returns a copy taken under the lock, so the caller can walk it while other threads keep
// recording.
std::vector<Call> RecordingDevice::Calls() const {
    std::lock_guard guard(log_->mutex);
    return log_->calls;
}

std::vector<Call> RecordingDevice::CallsNamed(std::string_view name) const {
    std::lock_guard guard(log_->mutex);
    std::vector<Call> out;
    for (const Call& c : log_->calls)
        if (c.name == name) out.push_back(c);
    return out;
}

// Counts failed and refused calls as well as successful ones, because Record logs them all.
std::size_t RecordingDevice::Count(std::string_view name) const {
    return CallsNamed(name).size();
}

// Clears the captured vertices together with the calls, but leaves armed refusals in place.
void RecordingDevice::ClearCalls() {
    std::lock_guard guard(log_->mutex);
    log_->calls.clear();
    drawnVertices_.clear();
}

std::vector<std::uint8_t> RecordingDevice::DrawnVertices() const {
    std::lock_guard guard(log_->mutex);
    return drawnVertices_;
}

// A later call for the same name replaces the earlier refusal. With times 0 nothing changes, even
// if one is armed; any negative value is stored as -1 and lasts until AllowAll. The name must
// equal the one passed to Record, and for textures that name is shared by 2D and cube textures.
void RecordingDevice::Refuse(const std::string& name, Result code, int times) {
    std::lock_guard guard(log_->mutex);
    if (times == 0) return;
    log_->refusals[name] = {code, times < 0 ? -1 : times};
}

void RecordingDevice::AllowAll() {
    std::lock_guard guard(log_->mutex);
    log_->refusals.clear();
}

// Counts a texture once however many levels it has, plus separately created depth surfaces. An
// object counts as long as anyone still holds it, including a texture kept alive by one of its
// surfaces or by being bound to a stage.
int RecordingDevice::LiveDefaultPoolResources() const {
    int n = 0;
    for (const auto& w : defaultStores_)
        if (auto s = w.lock(); s && !s->Dropped()) ++n;
    for (const auto& w : depthSurfaces_)
        if (auto s = w.lock(); s && !static_cast<RecSurface&>(*s).dropped) ++n;
    return n;
}

// Surfaces are accepted only as depth-stencil, and textures only without that usage. The
// render-target test comes before the 16-bit one, so a profile with only16BitTextures set turns
// down a plain kA8R8G8B8 texture but still allows kX8R8G8B8 as a target. The answer is logged
// through Add, so a refusal armed under this name has no effect.
bool RecordingDevice::CheckDeviceFormat(std::uint32_t use, std::uint32_t type, std::uint32_t fmt) const {
    bool ok = false;
    if (type == resource::kSurface) {
        ok = (use & usage::kDepthStencil) &&
             (fmt == format::kD16 || fmt == format::kD24S8 || fmt == format::kD24X8 || fmt == format::kD32);
    } else if ((type == resource::kTexture || type == resource::kCubeTexture) &&
               !(use & usage::kDepthStencil)) {
        if (use & (usage::kRenderTarget | usage::kQueryPostPixelShaderBlending))
            ok = fmt == format::kX8R8G8B8 || (fmt == format::kA8R8G8B8 && profile_.renderTargetAlpha);
        else if (profile_.only16BitTextures)
            ok = Is16Bit(fmt);
        else
            ok = FormatBytesPerPixel(fmt) != 0 && fmt != format::kA8R3G3B2;
    }
    log_->Add(Call{"CheckDeviceFormat", {use, type, fmt}, ok ? result::kOk : result::kNotAvailable});
    return ok;
}

// Goes straight from working to kDeviceNotReset; there is no phase in which a Reset would be too
// early.
Result RecordingDevice::TestCooperativeLevel() {
    return Record("TestCooperativeLevel", {}, [&] { return lost_ ? result::kDeviceNotReset : result::kOk; });
}

// Marks objects as dropped instead of freeing them, so pointers held by callers stay valid and
// later use can report the loss. Emptying the lists brings LiveDefaultPoolResources to 0.
void RecordingDevice::DropDefaultPool() {
    for (auto& w : defaultStores_)
        if (auto s = w.lock()) s->Drop();
    defaultStores_.clear();
    for (auto& w : depthSurfaces_)
        if (auto s = w.lock()) static_cast<RecSurface&>(*s).dropped = true;
    depthSurfaces_.clear();
    // The bound target or depth surface may be among those just dropped, so both go back to the
    // permanent pair.
    target_ = backBuffer_;
    depth_ = backDepth_;
}

// Also ends any open scene, so drawing after the Reset needs a new BeginScene. Managed textures
// are not tracked and keep their contents.
void RecordingDevice::SimulateLoss() {
    log_->Add(Call{"SimulateLoss", {}, result::kOk});
    lost_ = true;
    inScene_ = false;
    DropDefaultPool();
}

Result RecordingDevice::Reset(const PresentParameters& p) {
    return Record("Reset", {p.backBufferWidth, p.backBufferHeight}, [&] {
        // The size is checked before anything is dropped, so a rejected Reset leaves the device,
        // its resources and a lost state as they were.
        if (p.backBufferWidth <= 0 || p.backBufferHeight <= 0) return result::kInvalidCall;
        DropDefaultPool();
        pp_ = p;
        // The two surfaces are changed in place rather than replaced, so pointers from
        // GetBackBuffer stay current: the same serial, with the new size.
        for (auto* s : {&backBuffer_, &backDepth_}) {
            auto& r = static_cast<RecSurface&>(**s);
            r.desc.width = p.backBufferWidth;
            r.desc.height = p.backBufferHeight;
        }
        // The pixel array has to be resized along with the surfaces, because Clear and
        // ReadRenderTarget index it by the new width.
        backPixels_.assign(std::size_t(p.backBufferWidth) * p.backBufferHeight, 0);
        st_.SetDefaults(p.backBufferWidth, p.backBufferHeight);
        lost_ = inScene_ = false;
        return result::kOk;
    });
}

Result RecordingDevice::BeginScene() {
    return Record("BeginScene", {}, [&] {
        if (lost_) return result::kDeviceLost;
        if (inScene_) return result::kInvalidCall;
        inScene_ = true;
        return result::kOk;
    });
}

Result RecordingDevice::EndScene() {
    return Record("EndScene", {}, [&] {
        // SimulateLoss has already closed the scene, so a frame cut off by a loss can end without
        // an error. The loss shows up in Present or the next BeginScene.
        if (lost_) return result::kOk;
        if (!inScene_) return result::kInvalidCall;
        inScene_ = false;
        return result::kOk;
    });
}

// A lost device is reported before an open scene is. Success changes nothing, so the back buffer
// keeps its pixels from frame to frame.
Result RecordingDevice::Present() {
    return Record("Present", {}, [&] {
        if (lost_) return result::kDeviceLost;
        return inScene_ ? result::kInvalidCall : result::kOk;
    });
}

// target_ is never null: it starts as the back buffer, returns to it on a drop, and
// SetRenderTarget rejects null.
int RecordingDevice::TargetWidth() const {
    return target_->GetDesc().width;
}
int RecordingDevice::TargetHeight() const {
    return target_->GetDesc().height;
}

// Only the colour part has an effect, and only inside the viewport. Depth and stencil flags are
// validated but no such values are stored, and z is neither used nor logged. While the device is
// lost, even bad flags give kOk.
Result RecordingDevice::Clear(std::uint32_t flags, std::uint32_t color, float z, std::uint32_t stencil) {
    (void)z;
    return Record("Clear", {flags, color, stencil}, [&] {
        if (lost_) return result::kOk;
        if (flags == 0 || (flags & ~(clear::kTarget | clear::kZBuffer | clear::kStencil)))
            return result::kInvalidCall;
        if ((flags & (clear::kZBuffer | clear::kStencil)) && !depth_) return result::kInvalidCall;
        if (!(flags & clear::kTarget)) return result::kOk;
        const Viewport& v = st_.viewport;
        auto& t = static_cast<RecSurface&>(*target_);
        if (t.kind == RecSurface::Kind::kBackBuffer) {
            // The start of each row is worked out from the full buffer width: with 640 pixels per
            // row and a viewport at x 10, y 2, filling starts at 2 * 640 + 10 = 1290. SetViewport
            // and SetRenderTarget keep the viewport within the target, and so this write within
            // the array.
            for (std::uint32_t y = v.y; y < v.y + v.height; ++y)
                std::fill_n(&backPixels_[std::size_t(y) * pp_.backBufferWidth + v.x], v.width, color);
        } else if (auto* bits = t.texture->store->Bits(0, t.level)) {
            // The pitch is in bytes, so the row offset is added before the cast to 32-bit pixels.
            // The cast relies on render targets having 32-bit formats, the only ones
            // CheckDeviceFormat offers for that use.
            const int pitch = t.texture->store->Pitch(t.level);
            for (std::uint32_t y = v.y; y < v.y + v.height; ++y)
                std::fill_n(reinterpret_cast<std::uint32_t*>(bits + std::size_t(y) * pitch) + v.x, v.width,
                            color);
        }
        return result::kOk;
    });
}

Result RecordingDevice::GetBackBuffer(std::shared_ptr<Surface>& surface) {
    return Record("GetBackBuffer", {}, [&] {
        surface = backBuffer_;
        return result::kOk;
    });
}

Result RecordingDevice::GetRenderTarget(int index, std::shared_ptr<Surface>& surface) {
    return Record("GetRenderTarget", {index}, [&] {
        if (index != 0) return result::kInvalidCall;
        surface = target_;
        return result::kOk;
    });
}

// Accepts the back buffer or a level of a texture created with render-target usage. A null,
// foreign or depth surface is an invalid call, and a dropped texture reports the loss. On failure
// the current target stays bound.
Result RecordingDevice::SetRenderTarget(int index, const std::shared_ptr<Surface>& surface) {
    return Record("SetRenderTarget", {index, SerialOf(surface.get())}, [&] {
        auto* s = dynamic_cast<RecSurface*>(surface.get());
        if (index != 0 || !s) return result::kInvalidCall;
        if (s->kind == RecSurface::Kind::kTextureLevel) {
            if (!(s->texture->store->Usage() & usage::kRenderTarget)) return result::kInvalidCall;
            if (s->texture->store->Dropped()) return result::kDeviceLost;
        } else if (s->kind != RecSurface::Kind::kBackBuffer) {
            return result::kInvalidCall;
        }
        target_ = surface;
        // Must follow the change of target_, which TargetWidth and TargetHeight read. Without it,
        // a 640x480 viewport would stay in force on a 128x128 level and Clear would write past its
        // rows.
        st_.viewport = Viewport{0, 0, std::uint32_t(TargetWidth()), std::uint32_t(TargetHeight()), 0, 1};
        st_.scissor = Rect{0, 0, TargetWidth(), TargetHeight()};
        return result::kOk;
    });
}

Result RecordingDevice::CreateDepthStencilSurface(int width, int height, std::uint32_t fmt,
                                                  std::shared_ptr<Surface>& surface) {
    return Record("CreateDepthStencilSurface", {width, height, fmt}, [&] {
        if (lost_) return result::kDeviceLost;
        if (width <= 0 || height <= 0 || width > caps_.maxTextureWidth || height > caps_.maxTextureHeight)
            return result::kInvalidCall;
        if (fmt != format::kD16 && fmt != format::kD24S8 && fmt != format::kD24X8 && fmt != format::kD32)
            return result::kInvalidCall;
        auto s = std::make_shared<RecSurface>(
            RecSurface::Kind::kDepth, SurfaceDesc{fmt, usage::kDepthStencil, pool::kDefault, width, height});
        // Forgets surfaces that callers have already released, so repeated creation does not make
        // the list grow without end. The device keeps only a weak reference; the caller owns the
        // surface.
        std::erase_if(depthSurfaces_, [](const auto& w) { return w.expired(); });
        depthSurfaces_.push_back(s);
        surface = std::move(s);
        return result::kOk;
    });
}

// With no depth surface bound, the caller's pointer is set to null as well as kNotFound being
// returned.
Result RecordingDevice::GetDepthStencilSurface(std::shared_ptr<Surface>& surface) {
    return Record("GetDepthStencilSurface", {}, [&] {
        surface = depth_;
        return depth_ ? result::kOk : result::kNotFound;
    });
}

// Null is allowed and unbinds depth, after which a Clear with depth or stencil flags is invalid.
// The back buffer's own depth surface can be bound again after another one has been in use.
Result RecordingDevice::SetDepthStencilSurface(const std::shared_ptr<Surface>& surface) {
    return Record("SetDepthStencilSurface", {SerialOf(surface.get())}, [&] {
        if (surface) {
            auto* s = dynamic_cast<RecSurface*>(surface.get());
            if (!s || (s->kind != RecSurface::Kind::kDepth && s->kind != RecSurface::Kind::kBackDepth))
                return result::kInvalidCall;
            if (s->dropped) return result::kDeviceLost;
        }
        depth_ = surface;
        return result::kOk;
    });
}

// Since drawing does not touch pixels, the image shows what Clear wrote and, for textures, what
// was written through locks.
Result RecordingDevice::ReadRenderTarget(const std::shared_ptr<Surface>& surface, Image& image) {
    return Record("ReadRenderTarget", {SerialOf(surface.get())}, [&] {
        if (lost_) return result::kDeviceLost;
        auto* s = dynamic_cast<RecSurface*>(surface.get());
        if (!s) return result::kInvalidCall;
        if (s->kind == RecSurface::Kind::kBackBuffer) {
            image.width = pp_.backBufferWidth;
            image.height = pp_.backBufferHeight;
            image.pixels = backPixels_;
            // The back buffer's format has no alpha, so the copy is made opaque: a stored
            // 0x00102030 reads as 0xFF102030. Pixels of a texture target are returned with their
            // top byte unchanged.
            for (auto& p : image.pixels)
                p |= 0xFF000000u;
            return result::kOk;
        }
        if (s->kind != RecSurface::Kind::kTextureLevel ||
            !(s->texture->store->Usage() & usage::kRenderTarget))
            return result::kInvalidCall;
        TextureStore& store = *s->texture->store;
        const auto* bits = store.Bits(0, s->level);
        if (!bits) return result::kDeviceLost;
        image.width = store.Width(s->level);
        image.height = store.Height(s->level);
        image.pixels.resize(std::size_t(image.width) * image.height);
        // Copies row by row because the store's pitch may differ from width * 4, while the image
        // is tightly packed.
        for (int y = 0; y < image.height; ++y)
            std::copy_n(reinterpret_cast<const std::uint32_t*>(bits + std::size_t(y) * store.Pitch(s->level)),
                        image.width, &image.pixels[std::size_t(y) * image.width]);
        return result::kOk;
    });
}

// Checked against the current target, so bind the target first; SetRenderTarget would overwrite an
// earlier viewport anyway. The log entry holds position and size but not the depth range.
Result RecordingDevice::SetViewport(const Viewport& v) {
    return Record("SetViewport", {v.x, v.y, v.width, v.height}, [&] {
        if (!DeviceState::ViewportFits(v, TargetWidth(), TargetHeight())) return result::kInvalidCall;
        st_.viewport = v;
        return result::kOk;
    });
}

Result RecordingDevice::GetViewport(Viewport& v) {
    return Record("GetViewport", {}, [&] {
        v = st_.viewport;
        return result::kOk;
    });
}

Result RecordingDevice::SetScissorRect(const Rect& r) {
    return Record("SetScissorRect", {r.left, r.top, r.right, r.bottom}, [&] {
        // An empty rectangle with equal edges passes and only reversed edges are rejected. Unlike
        // the viewport, the rectangle is not compared with the target size.
        if (r.left > r.right || r.top > r.bottom) return result::kInvalidCall;
        st_.scissor = r;
        return result::kOk;
    });
}

Result RecordingDevice::GetScissorRect(Rect& r) {
    return Record("GetScissorRect", {}, [&] {
        r = st_.scissor;
        return result::kOk;
    });
}

// Only the transform type is logged; to check the matrix itself, read it back with GetTransform.
Result RecordingDevice::SetTransform(std::uint32_t type, const Matrix& m) {
    return Record("SetTransform", {type}, [&] { return st_.SetTransform(type, m); });
}

Result RecordingDevice::GetTransform(std::uint32_t type, Matrix& m) {
    return Record("GetTransform", {type}, [&] { return st_.GetTransform(type, m); });
}

// The log gets the values as passed in, whether or not the state object accepts them; the result
// in the same entry tells which.
Result RecordingDevice::SetRenderState(std::uint32_t state, std::uint32_t value) {
    return Record("SetRenderState", {state, value}, [&] { return st_.SetRenderState(state, value); });
}

Result RecordingDevice::GetRenderState(std::uint32_t state, std::uint32_t& value) {
    return Record("GetRenderState", {state}, [&] { return st_.GetRenderState(state, value); });
}

Result RecordingDevice::SetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t value) {
    return Record("SetTextureStageState", {stage, type, value},
                  [&] { return st_.SetTextureStageState(stage, type, value); });
}

Result RecordingDevice::GetTextureStageState(std::uint32_t stage, std::uint32_t type, std::uint32_t& value) {
    return Record("GetTextureStageState", {stage, type},
                  [&] { return st_.GetTextureStageState(stage, type, value); });
}

Result RecordingDevice::SetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t value) {
    return Record("SetSamplerState", {sampler, type, value},
                  [&] { return st_.SetSamplerState(sampler, type, value); });
}

Result RecordingDevice::GetSamplerState(std::uint32_t sampler, std::uint32_t type, std::uint32_t& value) {
    return Record("GetSamplerState", {sampler, type},
                  [&] { return st_.GetSamplerState(sampler, type, value); });
}

// The log entry carries the light's index and type; the remaining fields can be read only through
// GetLight.
Result RecordingDevice::SetLight(std::uint32_t index, const Light& l) {
    return Record("SetLight", {index, l.type}, [&] { return st_.SetLight(index, l); });
}

Result RecordingDevice::GetLight(std::uint32_t index, Light& l) {
    return Record("GetLight", {index}, [&] { return st_.GetLight(index, l); });
}

Result RecordingDevice::LightEnable(std::uint32_t index, bool enable) {
    return Record("LightEnable", {index, enable}, [&] { return st_.LightEnable(index, enable); });
}

Result RecordingDevice::GetLightEnable(std::uint32_t index, bool& enable) {
    return Record("GetLightEnable", {index}, [&] { return st_.GetLightEnable(index, enable); });
}

// Takes any material, and the log shows only that the call was made.
Result RecordingDevice::SetMaterial(const Material& m) {
    return Record("SetMaterial", {}, [&] {
        st_.material = m;
        return result::kOk;
    });
}

Result RecordingDevice::GetMaterial(Material& m) {
    return Record("GetMaterial", {}, [&] {
        m = st_.material;
        return result::kOk;
    });
}

// The request is checked before the loss, so bad arguments get the same error on a lost device.
// Only default-pool textures fail while lost; those for other pools can still be created. The
// caller's pointer is set on success alone.
Result RecordingDevice::CreateTexture(int width, int height, int levels, std::uint32_t use, std::uint32_t fmt,
                                      std::uint32_t where, std::shared_ptr<Texture>& texture) {
    return Record("CreateTexture", {width, height, levels, use, fmt, where}, [&] {
        // Receives the level count from CheckTextureRequest, and the store is built with it rather
        // than with the requested levels.
        int resolved = 0;
        const Result r =
            CheckTextureRequest(*this, resource::kTexture, width, height, levels, use, fmt, where, resolved);
        if (Failed(r)) return r;
        if (lost_ && where == pool::kDefault) return result::kDeviceLost;
        auto store = std::make_shared<TextureStore>(width, height, resolved, 1, fmt, use, where);
        if (where == pool::kDefault) {
            // The store is tracked rather than the texture, so one list serves 2D and cube
            // textures. Entries whose textures are gone are removed first.
            std::erase_if(defaultStores_, [](const auto& w) { return w.expired(); });
            defaultStores_.push_back(store);
        }
        texture = std::make_shared<RecTexture>(log_, std::move(store));
        return result::kOk;
    });
}

Result RecordingDevice::CreateCubeTexture(int edge, int levels, std::uint32_t use, std::uint32_t fmt,
                                          std::uint32_t where, std::shared_ptr<CubeTexture>& texture) {
    return Record("CreateCubeTexture", {edge, levels, use, fmt, where}, [&] {
        // Cube textures cannot be render targets here, whatever CheckDeviceFormat says about the
        // format.
        if (use & usage::kRenderTarget) return result::kInvalidCall;
        int resolved = 0;
        // The edge is passed as both width and height, so a square-only profile does not get in
        // the way.
        const Result r =
            CheckTextureRequest(*this, resource::kCubeTexture, edge, edge, levels, use, fmt, where, resolved);
        if (Failed(r)) return r;
        if (lost_ && where == pool::kDefault) return result::kDeviceLost;
        auto store =
            std::make_shared<TextureStore>(edge, edge, resolved, int(cube::kFaceCount), fmt, use, where);
        if (where == pool::kDefault) {
            std::erase_if(defaultStores_, [](const auto& w) { return w.expired(); });
            defaultStores_.push_back(store);
        }
        texture = std::make_shared<RecCubeTexture>(log_, std::move(store));
        return result::kOk;
    });
}

Result RecordingDevice::SetTexture(std::uint32_t stage, const std::shared_ptr<BaseTexture>& texture) {
    return Record("SetTexture", {stage, SerialOf(texture.get())}, [&] {
        if (stage >= kMaxTextureStages) return result::kInvalidCall;
        // Null unbinds the stage. A texture must come from this implementation and be in the
        // default or managed pool; any other pool is rejected. The stage shares ownership, so a
        // bound texture outlives the caller's last pointer.
        if (texture) {
            const auto* store = StoreOf(texture);
            if (!store || ((*store)->Pool() != pool::kDefault && (*store)->Pool() != pool::kManaged))
                return result::kInvalidCall;
        }
        st_.textures[stage] = texture;
        return result::kOk;
    });
}

Result RecordingDevice::GetTexture(std::uint32_t stage, std::shared_ptr<BaseTexture>& texture) {
    return Record("GetTexture", {stage}, [&] {
        if (stage >= kMaxTextureStages) return result::kInvalidCall;
        texture = st_.textures[stage];
        return result::kOk;
    });
}

Result RecordingDevice::SetProgram(std::uint32_t program) {
    return Record("SetProgram", {program}, [&] {
        // Tested before the state object is touched, so the previously set program stays selected
        // when kToon is not available.
        if (program == program::kToon && !profile_.toonProgram) return result::kNotAvailable;
        return st_.SetProgram(program);
    });
}

// The log holds the first register and the count, not the float values.
Result RecordingDevice::SetVertexShaderConstantF(std::uint32_t start, const float* data,
                                                 std::uint32_t count) {
    return Record("SetVertexShaderConstantF", {start, count},
                  [&] { return st_.SetVertexConstants(start, data, count); });
}

Result RecordingDevice::SetPixelShaderConstantF(std::uint32_t start, const float* data, std::uint32_t count) {
    return Record("SetPixelShaderConstantF", {start, count},
                  [&] { return st_.SetPixelConstants(start, data, count); });
}

Result RecordingDevice::SetFVF(std::uint32_t fvf) {
    return Record("SetFVF", {fvf}, [&] { return st_.SetFVF(fvf); });
}

Result RecordingDevice::GetFVF(std::uint32_t& fvf) {
    return Record("GetFVF", {}, [&] {
        fvf = st_.fvf;
        return result::kOk;
    });
}

// The shared body of both draw calls, which do the logging. Bad arguments fail even on a lost
// device; after that, a loss or a count of 0 succeeds with nothing captured, and only then is an
// open scene required. vertexEnd is used only when there are indices.
Result RecordingDevice::Draw(std::uint32_t type, std::uint32_t count, const void* vertices,
                             std::uint32_t stride, const std::uint16_t* indices, std::uint32_t vertexEnd) {
    const std::uint32_t fvfStride = FvfStride(st_.fvf);
    // Asking for the vertices of one primitive tests the type itself, apart from the count. The
    // stride may be larger than the vertex format needs, but not smaller.
    if (VerticesForPrimitives(type, 1) == 0 || !vertices || fvfStride == 0 || stride < fvfStride ||
        count > profile_.maxPrimitiveCount)
        return result::kInvalidCall;
    if (lost_ || count == 0) return result::kOk;
    if (!inScene_) return result::kInvalidCall;
    const std::uint32_t n = VerticesForPrimitives(type, count);
    if (indices) {
        // All indices are checked before any vertex is copied, so a bad one leaves the capture as
        // it was.
        for (std::uint32_t i = 0; i < n; ++i)
            if (indices[i] >= vertexEnd) return result::kInvalidCall;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(vertices);
    // Record does not hold the mutex while running this body, so locking here cannot deadlock.
    // DrawnVertices and ClearCalls take the same lock.
    std::lock_guard guard(log_->mutex);
    for (std::uint32_t i = 0; i < n; ++i) {
        // Indexed vertices are written out in draw order, repeats included: a list of two
        // triangles with indices 0 1 2 2 1 3 and a stride of 24 adds six vertices, 144 bytes. The
        // whole stride is copied, with any bytes beyond the vertex format.
        const std::uint8_t* v = bytes + std::size_t(indices ? indices[i] : i) * stride;
        drawnVertices_.insert(drawnVertices_.end(), v, v + stride);
    }
    return result::kOk;
}

Result RecordingDevice::DrawPrimitiveUP(std::uint32_t type, std::uint32_t count, const void* vertices,
                                        std::uint32_t stride) {
    return Record("DrawPrimitiveUP", {type, count, stride},
                  [&] { return Draw(type, count, vertices, stride, nullptr, 0); });
}

Result RecordingDevice::DrawIndexedPrimitiveUP(std::uint32_t type, std::uint32_t minIndex,
                                               std::uint32_t vertexCount, std::uint32_t count,
                                               const std::uint16_t* indices, const void* vertices,
                                               std::uint32_t stride) {
    return Record("DrawIndexedPrimitiveUP", {type, minIndex, vertexCount, count, stride}, [&] {
        // Draw takes null indices to mean a plain, unindexed draw, so they have to be stopped
        // here.
        if (!indices) return result::kInvalidCall;
        // Indices count from the start of the vertex array, and the sum is the first one not
        // allowed: with minIndex 4 and vertexCount 10, index 13 passes and 14 fails.
        return Draw(type, count, vertices, stride, indices, minIndex + vertexCount);
    });
}

// Validates the request and stores nothing. The surface has to be a level of a kA8R8G8B8 texture
// and the hot spot must lie inside it, so a 32-pixel-wide image takes hotX from 0 to 31.
Result RecordingDevice::SetCursorProperties(int hotX, int hotY, const std::shared_ptr<Surface>& surface) {
    return Record("SetCursorProperties", {hotX, hotY, SerialOf(surface.get())}, [&] {
        auto* s = dynamic_cast<RecSurface*>(surface.get());
        if (!s || s->kind != RecSurface::Kind::kTextureLevel) return result::kInvalidCall;
        const TextureStore& store = *s->texture->store;
        if (store.Format() != format::kA8R8G8B8) return result::kInvalidCall;
        if (store.Dropped()) return result::kDeviceLost;
        if (hotX < 0 || hotY < 0 || hotX >= store.Width(s->level) || hotY >= store.Height(s->level))
            return result::kInvalidCall;
        return result::kOk;
    });
}

// Logged through Add, so it cannot be refused, and it works on a lost device too.
void RecordingDevice::SetCursorPosition(int x, int y) {
    log_->Add(Call{"SetCursorPosition", {x, y}, result::kOk});
    cursorX_ = x;
    cursorY_ = y;
}

// Returns the visibility from before the call. The log entry shows the requested value and kOk,
// not what is returned.
bool RecordingDevice::ShowCursor(bool show) {
    log_->Add(Call{"ShowCursor", {show}, result::kOk});
    const bool was = cursorShown_;
    cursorShown_ = show;
    return was;
}

} // namespace port::gfx::recording
