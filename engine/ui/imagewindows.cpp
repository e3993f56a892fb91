#include "engine/ui/imagewindows.h"

namespace ZB50 {

namespace {
TImageWindows* gImageWindows = nullptr;
} // namespace

void TImageWindows::Install(TImageWindows* maker) {
    gImageWindows = maker;
}

TImageWindows* TImageWindows::Get() {
    return gImageWindows;
}

} // namespace ZB50
