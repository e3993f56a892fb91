#pragma once

// The nine callbacks the runner installs in the window-and-device framework,
// and the rules of device set-up they and the display code share: the
// letterbox back buffer, the multisample fall-back and the device test.

#include "port/gfx/device.h"

#include <cstdint>
#include <functional>

namespace port::os {
class AppFramework;
struct BackBufferDesc;
struct DeviceSettings;
struct WindowEvent;
} // namespace port::os

namespace ZB50 {

class TPlatformData;

// Aspect difference beyond which full screen letterboxes (single precision).
constexpr float kLetterboxAspectTolerance = 0.05f;
// Pixel shader 1.4 and vertex shader 1.1 in the device's version encoding.
constexpr uint32_t kPixelShader14 = 0xFFFF0104u;
constexpr uint32_t kVertexShader11 = 0xFFFE0101u;
constexpr uint32_t kFrameTimerIntervalMs = 250;

// The back buffer for a w x h game on a W x H desktop in letterboxed full screen.
void ComputeLetterboxBackBuffer(int desktopWidth, int desktopHeight, int width, int height, int& backWidth,
                                int& backHeight);

// The multisample type asked of the device for a count: the count when it is
// 2, 4 or 6, else none.
int MultisampleTypeFor(int count);

// Tries device creation from the count down by 2 until a device comes with
// the count asked for; the try with a count of 0 or below is the last.
// tryCreate gets the multisample type and reports whether a device came and
// with how many samples. Answers the count of the last try; created says
// whether that try gave a device.
int CreateDeviceWithFallback(int count, const std::function<bool(int type, int& obtained)>& tryCreate,
                             bool& created);

// The device test, with its log lines. checkFormat answers the device's
// CheckDeviceFormat(usage, resource type, format).
using TFormatCheck = std::function<bool(uint32_t usage, uint32_t resourceType, uint32_t format)>;
bool CheckDeviceAcceptable(const port::gfx::Caps& caps, const TFormatCheck& checkFormat,
                           uint32_t backBufferFormat, bool windowed);
bool CheckDeviceAcceptable(const port::gfx::Device& device, uint32_t backBufferFormat, bool windowed);
// Forgets the pixel shader version logged last (tests).
void ResetLoggedPixelShaderVersion();

// The back-buffer format the framework's surface stands for.
uint32_t BackBufferFormatOf(const port::os::BackBufferDesc& desc);

// The callbacks; the user context is the platform data where one is given.
bool IsDeviceAcceptable(const port::os::BackBufferDesc& desc, void* userContext);
bool ModifyDeviceSettings(port::os::DeviceSettings& settings, void* userContext);
bool OnCreateDevice(const port::os::BackBufferDesc& desc, void* userContext);
bool OnResetDevice(const port::os::BackBufferDesc& desc, void* userContext);
void OnLostDevice(void* userContext);
void OnDestroyDevice(void* userContext);
void OnFrameMove(double time, float elapsedSeconds, void* userContext);
void OnFrameRender(double time, float elapsedSeconds, void* userContext);
bool MsgProc(const port::os::WindowEvent& event, void* userContext);

// Installs the nine, in the runner's order.
void InstallFrameworkCallbacks(port::os::AppFramework& framework, TPlatformData* data);

} // namespace ZB50
