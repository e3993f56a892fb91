#pragma once

// A 4x4 matrix as game code sees it: its own matrix, or an outside one (a
// model instance's transform) that it then changes in place. The own matrix
// of a wrapper over an outside one is the copy made when it was created.

#include "engine/platform/matrix.h"
#include "helix/hximat4.h"

#include <memory>

class hxCMat4QF : public hxIMat4 {
public:
    // An identity matrix of its own.
    hxCMat4QF();
    // Works on the outside matrix, which must outlive the wrapper.
    explicit hxCMat4QF(ZB50::TMat4* outside);
    // Works on the outside matrix and keeps its owner alive while it does.
    hxCMat4QF(ZB50::TMat4* outside, std::shared_ptr<const void> owner);

    void identitySet() override;
    void translationSet(const hxV3d& offset) override;
    void yRotationSet(float angle) override;
    void lookAtSet(const hxV3d& eye, const hxV3d& target, const hxV3d& up) override;
    const ZB50::TMat4& ownMatrixGet() const override;

private:
    ZB50::TMat4& Target() { return mOutside != nullptr ? *mOutside : mOwn; }

    ZB50::TMat4 mOwn;
    ZB50::TMat4* mOutside = nullptr;
    std::shared_ptr<const void> mOwner;
};
