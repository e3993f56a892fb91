/*
 * Finds the optional comparison library once, on first use, and keeps its handler in an atomic
 * pointer that may be null. A handler owns its library handle, and the function it calls lives in
 * that library.
 */
#include "engine/platform/collate.h"

#include "port/os/dynlib.h"

#include <atomic>
#include <mutex>

namespace ZB50 {

namespace {
std::once_flag gLookupOnce;
std::atomic<TDllCollateHandler*> gHandler{nullptr};
} // namespace

// Closing the library can leave mCompare dangling, so no thread may still be comparing through
// this handler.
TDllCollateHandler::~TDllCollateHandler() { port::CloseLibrary(mModule); }

TDllCollateHandler* TDllCollateHandler::LoadFrom(const std::string& folder) {
    void* module = port::OpenLibrary(folder + "qflocale.so");
    if (!module) module = port::OpenLibrary(folder + "assets/qflocale.so");
    if (!module) return nullptr;
    auto compare = reinterpret_cast<TCollateFunction>(port::LibrarySymbol(module, "qfCollate"));
    if (!compare) {
        port::CloseLibrary(module);
        return nullptr;
    }
    return new TDllCollateHandler(module, compare);
}

TDllCollateHandler* TDllCollateHandler::Load() {
    std::string path = port::ProgramPath();
    size_t slash = path.rfind('/');
    // The slash is kept because LoadFrom appends file names directly: "/opt/game/run" gives
    // "/opt/game/".
    return LoadFrom(slash == std::string::npos ? path : path.substr(0, slash + 1));
}

TDllCollateHandler* TDllCollateHandler::Get() {
    std::call_once(gLookupOnce, [] {
        // An installed test handler wins over the lookup.
        TDllCollateHandler* expected = nullptr;
        TDllCollateHandler* found = Load();
        if (!gHandler.compare_exchange_strong(expected, found)) delete found;
    });
    return gHandler.load(std::memory_order_acquire);
}

TDllCollateHandler* TDllCollateHandler::Install(TDllCollateHandler* handler) {
    // With the lookup done first, a null installed here is not filled in by a later Get. The
    // previous handler is handed back undeleted.
    Get();
    return gHandler.exchange(handler);
}

} // namespace ZB50
