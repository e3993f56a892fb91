#include "engine/telemetry/gamestate.h"

#include "engine/platform/filesystem.h"
#include "engine/platform/format.h"
#include "engine/platform/pathhelpers.h"
#include "engine/platform/platform.h"
#include "port/os/dynlib.h"

#include <cstring>

namespace ZB50 {
namespace {

TGameState* gGameState = nullptr;

using TCreateHandlerFn = void* (*)();
using TDestroyHandlerFn = void (*)(void*);

} // namespace

TGameState* TGameState::Instance() {
    if (gGameState == nullptr && TPlatform::GetInstance() != nullptr) gGameState = new TGameState();
    return gGameState;
}

bool TGameState::HasInstance() {
    return gGameState != nullptr;
}

void TGameState::DestroyInstance() {
    delete gGameState;
    gGameState = nullptr;
}

void TGameState::AddHandler(TGameStateHandler* handler) {
    if (handler != nullptr) mHandlers.emplace_back(handler);
}

void TGameState::SetState(const TString& key, const TString& value) {
    mValues[key] = value;
    for (const auto& handler : mHandlers)
        handler->OnStateChanged(key, value);
}

void TGameState::SetStateInt(const TString& key, int value) {
    SetState(key, FormatTyped("%d", value));
}

TString TGameState::GetState(const TString& key, const TString& defaultValue) const {
    const auto found = mValues.find(key);
    return found != mValues.end() ? found->second : defaultValue;
}

bool IsPluginModuleName(const TString& name) {
    const std::size_t length = std::strlen(name.c_str());
    const std::size_t suffix = sizeof kPluginModuleSuffix - 1;
    return length >= suffix && std::strcmp(name.c_str() + length - suffix, kPluginModuleSuffix) == 0;
}

TDllGameState::~TDllGameState() {
    if (mHandler != nullptr && mDestroy != nullptr) mDestroy(mHandler);
    if (mLibrary != nullptr) port::CloseLibrary(mLibrary);
}

bool TDllGameState::Load(const TString& fileName) {
    if (!IsPluginModuleName(fileName) || !IsAssetTreeName(fileName)) return false;
    const TString path = FullPathOfString(ResolvePath(fileName));
    if (path.IsEmpty()) return false;
    mLibrary = port::OpenLibrary(path.c_str());
    if (mLibrary == nullptr) return false;
    auto create = reinterpret_cast<TCreateHandlerFn>(port::LibrarySymbol(mLibrary, "CreateHandler"));
    mDestroy = reinterpret_cast<TDestroyHandlerFn>(port::LibrarySymbol(mLibrary, "DestroyHandler"));
    if (create == nullptr || mDestroy == nullptr) return false;
    mHandler = create();
    return mHandler != nullptr;
}

} // namespace ZB50
