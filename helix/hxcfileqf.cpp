/*
 * Passes file calls to the held engine file; read answers 0 for a null buffer or a count of zero
 * or less without touching the file.
 */
#include "helix/hxcfileqf.h"

hxCFileQF::~hxCFileQF() {
    heldGet().Close();
}

bool hxCFileQF::open(const hxStr& name, int32_t mode) {
    return heldGet().Open(name, mode);
}

int32_t hxCFileQF::sizeGet() {
    return heldGet().GetSize();
}

int32_t hxCFileQF::read(void* buffer, int32_t count) {
    if (buffer == nullptr || count <= 0) return 0;
    return heldGet().Read(buffer, count);
}
