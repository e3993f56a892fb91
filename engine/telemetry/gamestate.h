#pragma once

// STAND-IN until the telemetry subsystem lands: the game-state hub with just
// what the runner and the window procedure call. It stores values and offers
// them to its handlers; the handlers themselves (metrics, portals, plug-in
// modules) are the telemetry subsystem's.

#include "engine/platform/tstring.h"

#include <map>
#include <memory>
#include <vector>

namespace ZB50 {

class TGameStateHandler {
public:
    virtual ~TGameStateHandler() = default;
    virtual void OnStateChanged(const TString& key, const TString& value) {
        (void)key;
        (void)value;
    }
};

class TGameState {
public:
    // Made on first use once the platform exists; null before that.
    static TGameState* Instance();
    static void DestroyInstance();
    static bool HasInstance();

    // The list owns the handler from then on.
    void AddHandler(TGameStateHandler* handler);
    std::size_t GetHandlerCount() const { return mHandlers.size(); }
    void SetState(const TString& key, const TString& value);
    void SetStateInt(const TString& key, int value);
    // The stored value, else the default.
    TString GetState(const TString& key, const TString& defaultValue = TString()) const;

private:
    TGameState() = default;
    std::map<TString, TString> mValues;
    std::vector<std::unique_ptr<TGameStateHandler>> mHandlers;
};

// A handler that forwards to a plug-in module (a shared library ending in
// ".qfmod" beside the assets) through its "CreateHandler" and "DestroyHandler"
// exports.
class TDllGameState : public TGameStateHandler {
public:
    TDllGameState() = default;
    ~TDllGameState() override;
    // Resolves the name through the file system and loads the library by its
    // absolute path; true only when both exports exist and a handler came back.
    // Names of the data folders ("user:", "common:") are refused.
    bool Load(const TString& fileName);

private:
    void* mLibrary = nullptr;
    void* mHandler = nullptr;
    void (*mDestroy)(void*) = nullptr;
};

// The suffix a plug-in module's file name must end with.
constexpr char kPluginModuleSuffix[] = ".qfmod";
bool IsPluginModuleName(const TString& name);

} // namespace ZB50
