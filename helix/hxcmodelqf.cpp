/*
 * Wraps an instance's transform, passing mInstance as owner so the matrix cannot outlive what it
 * points into.
 */
#include "helix/hxcmodelqf.h"

#include "helix/hxcmat4qf.h"

#include <new>

std::shared_ptr<hxIMat4> hxCModelInstanceQF::transformGet() {
    if (!mInstance) return std::shared_ptr<hxIMat4>(new (std::nothrow) hxCMat4QF());
    return std::shared_ptr<hxIMat4>(new (std::nothrow) hxCMat4QF(&mInstance->GetTransform(), mInstance));
}
