/*
 * Writes each status block as one record, reading its values as text at that moment, and flushes
 * due blocks and play time on destruction.
 */
#include "engine/telemetry/glimmerhandler.h"

#include <vector>

namespace ZB50 {

TGlimmerHandler::~TGlimmerHandler() {
    UpdateTimers();
    GetMetricsFile().WriteTotalPlayTime();
}

void TGlimmerHandler::WriteRecord(const TStatusBlock& block, MetricsFile& file) {
    std::vector<TString> fields;
    fields.reserve(block.GetValues().size());
    for (const auto& value : block.GetValues())
        fields.push_back(value->GetText(file));
    file.AppendRecord(block.GetName(), fields);
}

} // namespace ZB50
