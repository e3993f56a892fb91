#pragma once

// STAND-INS until the telemetry subsystem lands: the web-portal handler
// installers, the portal hold time, the metrics settings request and the exit
// statistics, each doing the least the runner and the platform need of it.

#include "engine/platform/tstring.h"
#include "engine/telemetry/gamestate.h"

#include <cstdint>

namespace ZB50 {

// Set the portal mode and append a handler (none of them talks to a host yet).
void InstallMsnHandler();
void InstallZylomHandler();
void InstallAolHandler();
// How many times each installer ran (the runner's switch tests read them).
int GetPortalInstallCount(const char* portal);
void ResetPortalInstallCounts();
// The time a portal host held the game; no host holds it here.
uint32_t GetPortalHoldTime();

// The settings request and the exit statistics (engine/telemetry/postsettings.h).
bool PostSettingsRequest(bool atShutdown);
void ExitStatsUpload();

} // namespace ZB50
