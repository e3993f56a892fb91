/*
 * Sends every change through Target, which picks the outside matrix when there is one and mOwn
 * otherwise.
 */
#include "helix/hxcmat4qf.h"

using namespace ZB50;

hxCMat4QF::hxCMat4QF() = default;

// A null outside leaves mOutside null, so the wrapper then works on its own matrix.
hxCMat4QF::hxCMat4QF(TMat4* outside) : mOwn(outside != nullptr ? *outside : TMat4()), mOutside(outside) {}

hxCMat4QF::hxCMat4QF(TMat4* outside, std::shared_ptr<const void> owner)
    : mOwn(outside != nullptr ? *outside : TMat4()), mOutside(outside), mOwner(std::move(owner)) {}

void hxCMat4QF::identitySet() {
    Target().SetIdentity();
}

void hxCMat4QF::translationSet(const hxV3d& offset) {
    Target().Translate(TVec3(offset.x, offset.y, offset.z));
}

void hxCMat4QF::yRotationSet(float angle) {
    // RotationY multiplies into the matrix: start from the identity so the
    // result is a pure rotation.
    TMat4& m = Target();
    m.SetIdentity();
    m.RotationY(angle);
}

// Replaces the whole matrix, so whatever was set before is lost.
void hxCMat4QF::lookAtSet(const hxV3d& eye, const hxV3d& target, const hxV3d& up) {
    Target() = TMat4::LookAt(TVec3(eye.x, eye.y, eye.z), TVec3(target.x, target.y, target.z),
                             TVec3(up.x, up.y, up.z));
}

const TMat4& hxCMat4QF::ownMatrixGet() const {
    return mOwn;
}
