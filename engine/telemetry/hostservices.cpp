/*
 * Counts portal installs and adds one handler to the game state for each, whose OnSetState returns
 * false for every key. The installers, the lookup and the reset share three counters.
 */
#include "engine/telemetry/hostservices.h"

#include <cstring>

namespace ZB50 {
namespace {

int gMsnInstalls = 0;
int gZylomInstalls = 0;
int gAolInstalls = 0;

class TPortalHandler : public TGameStateHandler {
public:
    bool OnSetState(const char*, const char*) override { return false; }
};

// Before the platform exists the handler waits in the list for the hub.
void AppendPortalHandler() {
    TGameState::AddHandler(new TPortalHandler());
}

} // namespace

void InstallMsnHandler() {
    ++gMsnInstalls;
    AppendPortalHandler();
}

void InstallZylomHandler() {
    ++gZylomInstalls;
    AppendPortalHandler();
}

void InstallAolHandler() {
    ++gAolInstalls;
    AppendPortalHandler();
}

// The name must match exactly, in lower case; another gives 0.
int GetPortalInstallCount(const char* portal) {
    if (std::strcmp(portal, "msn") == 0) return gMsnInstalls;
    if (std::strcmp(portal, "zylom") == 0) return gZylomInstalls;
    if (std::strcmp(portal, "aol") == 0) return gAolInstalls;
    return 0;
}

// Handlers already added stay in place; only the counts restart.
void ResetPortalInstallCounts() {
    gMsnInstalls = gZylomInstalls = gAolInstalls = 0;
}

uint32_t GetPortalHoldTime() {
    return 0;
}

} // namespace ZB50
