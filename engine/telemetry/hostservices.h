#pragma once

// What the runner and the platform call of the telemetry subsystem: the
// web-portal bridge's installers and hold time (msnzylomhandler.h), the
// metrics settings request and the exit statistics (postsettings.h).

#include "engine/platform/tstring.h"
#include "engine/telemetry/gamestate.h"
#include "engine/telemetry/msnzylomhandler.h"

namespace ZB50 {

bool PostSettingsRequest(bool atShutdown);
void ExitStatsUpload();
// At exit: the settings request and the exit statistics when metrics are
// posted, then the HTTP client's end (waiting, bounded, for its transfers).
void SendExitTelemetry();

} // namespace ZB50
