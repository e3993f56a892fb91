#pragma once

// The metrics preview handler: the one concrete usage-metrics collector. The
// platform installs it while it is built when the setting "glimmer" is on or
// the metrics server allows collecting.

#include "engine/telemetry/metricsgamestatehandler.h"

namespace ZB50 {

class TGlimmerHandler : public TMetricsGameStateHandler {
public:
    TGlimmerHandler() = default;
    // Writes what fell due and the total play time while the record writer
    // still exists; the collector then adds the hardware report.
    ~TGlimmerHandler() override;

    // One record line: the block's name and its values as they read now.
    void WriteRecord(const TStatusBlock& block, MetricsFile& file) override;
};

} // namespace ZB50
