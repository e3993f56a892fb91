#pragma once

// The framework's models and model instances over the engine's: a model is
// whatever TModel::Get answers (a proxy until its file is loaded), an
// instance one placement of it whose transform game code moves through a
// matrix wrapper.

#include "engine/core/model.h"
#include "engine/core/modelinstance.h"
#include "helix/hxi3dsprite.h"

#include <memory>

class hxCModelQF : public hxIModel {
public:
    // The engine model (may be empty).
    explicit hxCModelQF(ZB50::TModelRef model) : mModel(std::move(model)) {}

    const ZB50::TModelRef& engineModelGet() const { return mModel; }

private:
    ZB50::TModelRef mModel;
};

class hxCModelInstanceQF : public hxIModelInstance {
public:
    // The engine instance (may be empty).
    explicit hxCModelInstanceQF(ZB50::TModelInstanceRef instance) : mInstance(std::move(instance)) {}

    // Over the instance's own transform, keeping the instance alive while the
    // matrix is held; an own identity matrix without an instance.
    std::shared_ptr<hxIMat4> transformGet() override;

    const ZB50::TModelInstanceRef& engineInstanceGet() const { return mInstance; }

private:
    ZB50::TModelInstanceRef mInstance;
};
