/*
 * Readies the renderer from GetInstance for drawing: it installs the timer hook, hands over the
 * device, sends the device events, then gives one width and height to the screen size, options,
 * viewport and clip.
 */
#pragma once

// The renderer on a real device for the benchmarks: wall-clock timer, the
// device events of a fresh window, and a full-screen viewport and clip.

#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererhooks.h"
#include "engine/graphics/rendererimpl.h"
#include "port/gfx/device.h"

#include <chrono>
#include <memory>

inline ZB50::TRenderer* StartBenchRenderer(std::shared_ptr<port::gfx::Device> device, int width, int height) {
    using namespace ZB50;
    const auto start = std::chrono::steady_clock::now();
    // start is captured by value because the hook outlives this call. The count wraps after 2^32
    // ms, about 49 days.
    RendererHooks().getTimer = [start] {
        return std::uint32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count());
    };
    TRenderer* renderer = TRenderer::GetInstance();
    TRendererImpl& impl = renderer->GetImpl();
    impl.SetDevice(std::move(device));
    // The device is set before these events, so their handlers can find it.
    impl.HandleDeviceEvent(kDeviceCreated);
    impl.HandleDeviceEvent(kDeviceReset);
    impl.HandleDeviceEvent(kDeviceRestored);
    impl.SetScreenSize(width, height);
    renderer->SetOption("width", TString::Format("%d", width));
    renderer->SetOption("height", TString::Format("%d", height));
    renderer->SetOption("initcache", "");
    renderer->SetViewport(TRect(0, 0, width, height));
    renderer->SetClipRect(TRect(0, 0, width, height));
    return renderer;
}
