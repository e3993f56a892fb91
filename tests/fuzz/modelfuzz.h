#pragma once

// Shared by the model-file fuzz targets: loads one container from the input
// through its load step, then uses everything it built the way the engine
// does: every animation sampled over its length, every model posed and
// skinned through an instance playing each animation and drawn on the
// recording device, and every item saved back to messages.

#include "engine/core/camera.h"
#include "engine/core/containerfile.h"
#include "engine/core/mesh.h"
#include "engine/core/model.h"
#include "engine/core/modelinstance.h"
#include "engine/core/skeletalanimation.h"
#include "engine/core/skinmesh.h"
#include "engine/core/y3dfile.pb.h"
#include "engine/graphics/renderer.h"
#include "engine/graphics/rendererhooks.h"
#include "engine/graphics/rendererimpl.h"
#include "engine/platform/assetmanager.h"
#include "engine/platform/clock.h"
#include "port/gfx/recording/recordingdevice.h"
#include "tests/fuzz/allocmeter.h"
#include "tests/fuzz/fuzzinput.h"

#include <functional>
#include <memory>
#include <vector>

namespace zbfuzz {

constexpr int kScreenWidth = 64;
constexpr int kScreenHeight = 48;
// Times an animation is sampled at, as parts of its duration.
constexpr float kSampleParts[] = {-0.5f, 0.0f, 0.3f, 1.0f, 2.0f};

inline const std::shared_ptr<port::gfx::recording::RecordingDevice>& Device() {
    static const auto device = std::make_shared<port::gfx::recording::RecordingDevice>(
        port::gfx::recording::Profile{}, kScreenWidth, kScreenHeight);
    return device;
}

inline ZB50::TRenderer& RecordingRenderer() {
    static ZB50::TRenderer* renderer = [] {
        ZB50::RendererHooks().getRootWindowSize = [](int& w, int& h) {
            w = kScreenWidth;
            h = kScreenHeight;
            return true;
        };
        ZB50::TRenderer* r = ZB50::TRenderer::GetInstance();
        ZB50::TRendererImpl& impl = r->GetImpl();
        impl.SetDevice(Device());
        impl.HandleDeviceEvent(ZB50::kDeviceCreated);
        impl.HandleDeviceEvent(ZB50::kDeviceReset);
        impl.HandleDeviceEvent(ZB50::kDeviceRestored);
        impl.SetScreenSize(kScreenWidth, kScreenHeight);
        r->SetViewport(ZB50::TRect(0, 0, kScreenWidth, kScreenHeight));
        return r;
    }();
    return *renderer;
}

template <class T> std::vector<T> Items(const ZB50::TQfLinkList<T>& list) {
    std::vector<T> items;
    for (auto it = list.Begin(), end = list.End(); !it.Equals(end); it.Next())
        items.push_back(it.Get());
    return items;
}

inline void SampleAnimation(const std::shared_ptr<ZB50::TAnimation>& animation) {
    ZbProtoBuf::SkeletalAnimation message;
    animation->SaveToMessage(message);
    auto skeletal = std::dynamic_pointer_cast<ZB50::TSkeletalAnimation>(animation);
    if (!skeletal) return;
    for (const auto& channel : skeletal->GetChannels())
        for (float part : kSampleParts) {
            ZB50::TVec4 rotation;
            ZB50::TVec3 translation, scale;
            skeletal->Sample(channel.key, part * skeletal->GetDuration(), rotation, translation, scale);
        }
}

inline void DrawModel(const std::shared_ptr<ZB50::TModel>& model,
                      const std::vector<std::shared_ptr<ZB50::TAnimation>>& animations) {
    ZB50::TRenderer& renderer = RecordingRenderer();
    const auto clock = ZB50::CreateClock();
    const ZB50::TModelInstanceRef instance = ZB50::TModelInstance::Create(model);
    for (const auto& animation : animations)
        instance->GetAnimationInstances().PushBack(
            ZB50::T3dAnimationInstance::Create(animation, clock, 1.0f));
    for (float part : kSampleParts) {
        clock->SetTime(static_cast<int32_t>(part * 1000.0f));
        if (!renderer.BeginDraw()) return;
        if (renderer.Begin3d()) {
            instance->Draw();
            renderer.End3d();
        }
        renderer.EndDraw();
        // Nothing reads the calls back: a model of many parts need not keep
        // every frame's draws and their vertices.
        Device()->ClearCalls();
    }
    ZbProtoBuf::Model message;
    model->SaveToMessage(message);
}

// Loads the container of that name from the memory file and uses its items.
// afterLoad, when given, sees the container right after its load step, with
// the allocation meter counting from just before it.
template <class TFile>
void LoadAndUse(const char* name, const uint8_t* data, size_t size,
                const std::function<void(const TFile&)>& afterLoad = nullptr) {
    RecordingRenderer();
    // The device records every call; only this input's are of interest.
    Device()->ClearCalls();
    TFuzzFile input(name, data, size);
    ZB50::TAssetManager manager;
    auto container = std::make_shared<TFile>(input.GetName());
    BeginMeasure();
    container->Process();
    if (afterLoad) afterLoad(*container);
    const auto animations = Items(container->GetAnimations());
    for (const auto& animation : animations)
        if (animation) SampleAnimation(animation);
    for (const auto& model : Items(container->GetModels()))
        if (model) DrawModel(model, animations);
    for (const auto& mesh : Items(container->GetMeshes())) {
        if (!mesh) continue;
        ZbProtoBuf::Mesh message;
        mesh->SaveToMessage(message);
        if (auto skin = std::dynamic_pointer_cast<ZB50::TSkinMesh>(mesh)) {
            ZbProtoBuf::Skin skinMessage;
            skin->SaveToSkinMessage(skinMessage);
        }
    }
    for (const auto& camera : Items(container->GetCameras()))
        if (camera) {
            ZbProtoBuf::Camera message;
            camera->SaveToMessage(message);
        }
}

} // namespace zbfuzz
