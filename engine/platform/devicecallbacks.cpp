/*
 * Connects the window framework's device and frame events to the platform data, the renderer and
 * the asset manager. A device is made during the acceptance test, kept in TPlatformData, handed to
 * the renderer on creation, and let go by both on destruction. Creation therefore depends on an
 * acceptance test that succeeded before it. Each frame delivers messages and events before the
 * game update, while drawing and presenting have callbacks of their own. The set-up rules take
 * plain values or query functions, so they can run without a real device.
 */
#include "engine/platform/devicecallbacks.h"

#include "engine/graphics/dxtexturedata.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererimpl.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/enginemain.h"
#include "engine/platform/format.h"
#include "engine/platform/log.h"
#include "engine/platform/platformdata.h"
#include "engine/platform/settings.h"
#include "port/gfx/gl/gldevice.h"
#include "port/os/appframework.h"
#include "port/os/windowevent.h"

namespace ZB50 {

namespace gfx = port::gfx;

namespace {

// The 64-bit type keeps -1 apart from all 32-bit versions; as a uint32_t it would equal
// 0xFFFFFFFF.
constexpr int64_t kNoVersionLogged = -1;
int64_t gLoggedPixelShader = kNoVersionLogged;

TPlatformData* DataOf(void* userContext) {
    return static_cast<TPlatformData*>(userContext);
}

// With no renderer implementation in place the event is dropped, not queued.
void TellRenderer(int kind) {
    if (TRendererImpl* impl = TRendererImpl::GetInstance()) impl->HandleDeviceEvent(kind);
}

void PurgeAssets() {
    if (TAssetManager* assets = GetAssetManager()) assets->PurgeExpired();
}

bool Refuse(const char* message) {
    LogLine(message);
    return false;
}

} // namespace

// Widens or heightens the back buffer to the desktop's shape and keeps the game's other dimension.
// An 800x600 game on a 1920x1080 desktop differs by about 0.44, so the width becomes 1920 * 600 /
// 1080 = 1066. On 1280x1024 the difference is about -0.08, and the height becomes 1024 * 800 /
// 1280 = 640. Sizes of zero or below leave the game's size as it is, which also keeps the
// divisions from a zero divisor.
void ComputeLetterboxBackBuffer(int desktopWidth, int desktopHeight, int width, int height, int& backWidth,
                                int& backHeight) {
    backWidth = width;
    backHeight = height;
    if (desktopWidth <= 0 || desktopHeight <= 0 || width <= 0 || height <= 0) return;
    const float d = float(desktopWidth) / float(desktopHeight) - float(width) / float(height);
    const unsigned w = unsigned(width), h = unsigned(height), dw = unsigned(desktopWidth),
                   dh = unsigned(desktopHeight);
    // Multiplying before dividing matters: the integer quotient of the desktop sizes alone would
    // lose the fraction.
    if (d > kLetterboxAspectTolerance)
        backWidth = int(dw * h / dh);
    else if (d < -kLetterboxAspectTolerance)
        backHeight = int(dh * w / dw);
}

int MultisampleTypeFor(int count) {
    return count == 2 || count == 4 || count == 6 ? count : 0;
}

int CreateDeviceWithFallback(int count, const std::function<bool(int type, int& obtained)>& tryCreate,
                             bool& created) {
    for (;;) {
        // Starts at 0 in each round, so a count from an earlier try cannot pass for this one's.
        int obtained = 0;
        created = tryCreate(MultisampleTypeFor(count), obtained);
        // A device with the wrong sample count does not end the loop, so tryCreate must cope with
        // being called again after a success. From 4 the tries are 4, 2 and 0; from an odd count
        // such as 3 they are 3, 1 and -1, and -1 is returned if neither 3 nor 1 is met.
        if ((created && obtained == count) || count <= 0) return count;
        count -= 2;
    }
}

bool CheckDeviceAcceptable(const gfx::Caps& caps, const TFormatCheck& checkFormat, uint32_t backBufferFormat,
                           bool) {
    if (!GetSettingBool("disablealphatest") && !caps.alphaCompareGreaterEqual)
        return Refuse("Device failed: No support for alpha test D3DCMP_GREATEREQUAL");
    // SelectTextureFormats asks by usage and format; the lambda adds the resource type that
    // checkFormat also wants.
    if (!SelectTextureFormats([&checkFormat](uint32_t usage, uint32_t format) {
            return checkFormat(usage, gfx::resource::kTexture, format);
        }))
        return false;
    if (!checkFormat(gfx::usage::kQueryPostPixelShaderBlending, gfx::resource::kTexture, backBufferFormat))
        return Refuse("Device failed: No support for alpha blending.");
    if (!checkFormat(gfx::usage::kQueryWrapAndMip, gfx::resource::kTexture, backBufferFormat))
        return Refuse("Device failed: No support for texture wrapping and mipmapping.");
    if (!checkFormat(gfx::usage::kRenderTarget, gfx::resource::kTexture, backBufferFormat))
        return Refuse("Device failed: No support for render target textures.");
    if (!caps.dynamicTextures) return Refuse("Device failed: No support for dynamic textures.");
    // The test can run many times, so the version is logged only when it differs from the last one
    // logged.
    if (int64_t(caps.pixelShaderVersion) != gLoggedPixelShader) {
        LogLine(FormatTyped("Pixel Shader Version: %x", caps.pixelShaderVersion));
        gLoggedPixelShader = int64_t(caps.pixelShaderVersion);
    }
    if (GetSettingBool("needshaders")) {
        // The high half marks the shader kind and the low half holds the version, so a plain
        // comparison orders them: 0xFFFF0200 passes and 0xFFFF0101 fails.
        if (caps.pixelShaderVersion < kPixelShader14)
            return Refuse("Device failed: No support for pixel shader 1.4.");
        if (caps.vertexShaderVersion < kVertexShader11)
            return Refuse("Device failed: No support for vertex shader 1.1.");
    }
    // Even with all capabilities present, just this one format is accepted; A8R8G8B8 and the
    // 16-bit formats are turned down here without a log line.
    return backBufferFormat == gfx::format::kX8R8G8B8;
}

bool CheckDeviceAcceptable(const gfx::Device& device, uint32_t backBufferFormat, bool windowed) {
    return CheckDeviceAcceptable(
        device.GetCaps(),
        [&device](uint32_t usage, uint32_t type, uint32_t format) {
            return device.CheckDeviceFormat(usage, type, format);
        },
        backBufferFormat, windowed);
}

void ResetLoggedPixelShaderVersion() {
    gLoggedPixelShader = kNoVersionLogged;
}

// The alpha bits choose between two formats of the same colour layout: 8-8-8 with 8 alpha bits is
// A8R8G8B8, and with any other alpha count X8R8G8B8.
uint32_t BackBufferFormatOf(const port::os::BackBufferDesc& desc) {
    if (desc.redBits == 8 && desc.greenBits == 8 && desc.blueBits == 8)
        return desc.alphaBits == 8 ? gfx::format::kA8R8G8B8 : gfx::format::kX8R8G8B8;
    if (desc.redBits == 5 && desc.greenBits == 6 && desc.blueBits == 5) return gfx::format::kR5G6B5;
    if (desc.redBits == 5 && desc.greenBits == 5 && desc.blueBits == 5)
        return desc.alphaBits == 1 ? gfx::format::kA1R5G5B5 : gfx::format::kX1R5G5B5;
    return gfx::format::kUnknown;
}

// The framework asks for acceptance with the new context current: the device
// is made here so the test can ask it, and kept for device creation.
bool IsDeviceAcceptable(const port::os::BackBufferDesc& desc, void* userContext) {
    TPlatformData* data = DataOf(userContext);
    if (data == nullptr) return false;
    // A device kept from an earlier acceptance is tested again instead of being replaced.
    std::shared_ptr<gfx::Device> device = data->GetDevice();
    if (!device) {
        std::string error;
        device = gfx::gl::CreateDevice(error);
        if (!device) {
            LogLine(FormatTyped("ERROR: no graphics device: %s", error.c_str()));
            return false;
        }
    }
    if (!CheckDeviceAcceptable(*device, BackBufferFormatOf(desc), desc.windowed)) {
        // Dropping the refused device makes the next call create a new one.
        data->SetDevice(nullptr);
        return false;
    }
    data->SetDevice(device);
    return true;
}

bool ModifyDeviceSettings(port::os::DeviceSettings&, void*) {
    // Multithreaded creation and a lockable back buffer have no GL counterpart:
    // textures upload on the main thread and the back buffer always reads back.
    return true;
}

bool OnCreateDevice(const port::os::BackBufferDesc&, void* userContext) {
    TPlatformData* data = DataOf(userContext);
    if (data == nullptr || !data->GetDevice()) return false;
    if (!SelectTextureFormats(*data->GetDevice())) return false;
    // The renderer must hold the device before it hears of the creation, since its handler may use
    // it.
    if (TRendererImpl* impl = TRendererImpl::GetInstance()) impl->SetDevice(data->GetDevice());
    TellRenderer(kDeviceCreated);
    return true;
}

bool OnResetDevice(const port::os::BackBufferDesc& desc, void* userContext) {
    TPlatformData* data = DataOf(userContext);
    if (data == nullptr) return false;
    // The device takes the new size before RestoreDevice runs. A missing device is no failure at
    // this point; RestoreDevice alone decides the result.
    if (const auto device = data->GetDevice())
        device->Reset(
            gfx::PresentParameters{desc.width, desc.height}); // the game's size, scaled onto the surface
    return data->RestoreDevice(desc);
}

void OnLostDevice(void* userContext) {
    if (TPlatformData* data = DataOf(userContext)) {
        // Lifts the mute that the device-lost hook set when the loss was noticed.
        data->SetMuted(false);
        if (const auto device = data->GetDevice()) device->SimulateLoss();
    }
    TellRenderer(kDeviceLost);
    PurgeAssets();
}

void OnDestroyDevice(void* userContext) {
    // Teardown runs against the order of creation: the renderer hears of it while it still holds
    // the device, then expired assets are purged, and then both references to the device are given
    // up.
    TellRenderer(kDeviceDestroyed);
    PurgeAssets();
    if (TRendererImpl* impl = TRendererImpl::GetInstance()) impl->SetDevice(nullptr);
    if (TPlatformData* data = DataOf(userContext)) data->SetDevice(nullptr);
}

void OnFrameMove(double, float elapsedSeconds, void* userContext) {
    TPlatformData* data = DataOf(userContext);
    if (data == nullptr) return;
    // Messages and events go first, so the update sees their effects in the same frame.
    // CallGameUpdate also runs the sound callbacks on every second call, even without an update
    // function.
    data->DeliverHostMessages();
    data->DeliverQueuedEvents();
    CallGameUpdate(data->GetUpdateCallback(), elapsedSeconds);
}

void OnFrameRender(double, float, void* userContext) {
    TPlatformData* data = DataOf(userContext);
    if (data == nullptr) return;
    if (const auto device = data->GetDevice()) {
        gfx::Viewport saved;
        device->GetViewport(saved);
        const gfx::PresentParameters pp = device->GetPresentParameters();
        gfx::Viewport whole;
        whole.width = std::uint32_t(pp.backBufferWidth);
        whole.height = std::uint32_t(pp.backBufferHeight);
        // In the Direct3D model Clear stays inside the viewport, so the viewport must span the
        // whole back buffer for the bars at the edges to be cleared. The saved one is put back
        // before the game draws.
        device->SetViewport(whole);
        if (!data->GetFramework().IsWindowed() && data->GetLetterbox()) {
            const gfx::Result r = device->Clear(gfx::clear::kTarget | gfx::clear::kZBuffer, 0, 1.0f, 0);
            if (gfx::Failed(r)) LogLine(FormatDxError(GetDxErrorText(r), r, "devicecallbacks.cpp", __LINE__));
        }
        device->SetViewport(saved);
    }
    // Outside the device check, so the game's draw function is called even when there is no
    // device.
    if (data->GetDrawCallback()) data->GetDrawCallback()();
}

bool MsgProc(const port::os::WindowEvent& event, void* userContext) {
    TPlatformData* data = DataOf(userContext);
    return data != nullptr && data->WindowProc(event);
}

// The framework and both lambdas keep the raw data pointer, so the platform data must outlive
// their last call.
void InstallFrameworkCallbacks(port::os::AppFramework& framework, TPlatformData* data) {
    framework.SetCallbackDeviceAcceptable(&IsDeviceAcceptable, data);
    framework.SetCallbackDeviceCreated(&OnCreateDevice, data);
    framework.SetCallbackDeviceReset(&OnResetDevice, data);
    framework.SetCallbackFrameRender(&OnFrameRender, data);
    framework.SetCallbackDeviceLost(&OnLostDevice, data);
    framework.SetCallbackDeviceDestroyed(&OnDestroyDevice, data);
    framework.SetCallbackMsgProc(&MsgProc, data);
    framework.SetCallbackFrameMove(&OnFrameMove, data);
    framework.SetCallbackModifyDeviceSettings(&ModifyDeviceSettings, nullptr);
    // The device shows the frame: it scales the back buffer onto a larger full-screen surface.
    framework.SetPresenter([data] {
        const auto device = data != nullptr ? data->GetDevice() : nullptr;
        if (!device) return false;
        const gfx::Result r = device->Present();
        // A lost device counts as presented; other failures, and having no device, report false.
        return gfx::Succeeded(r) || r == gfx::result::kDeviceLost;
    });
    // The device-lost mark: sound stops from the moment of the loss while the window is active.
    framework.SetDeviceLostHook([data] {
        if (data != nullptr && data->IsActive()) data->SetMuted(true);
    });
}

} // namespace ZB50
