/*
 * Writes particle errors to the log through one process-wide reporter, which a subclass can
 * replace to send them elsewhere.
 */
#include "engine/graphics/particles/failure.h"

#include "engine/platform/format.h"
#include "engine/platform/log.h"

#include <cstring>

namespace ZB50 {

namespace {

TFailure gBuiltInFailure;
TFailure* gFailure = &gBuiltInFailure;

} // namespace

void TFailure::Report(const TString& message, std::int32_t line, const char* file) {
    LogLine(FormatTyped("%s(%d): %s", file != nullptr ? file : "", line, message));
}

void TFailure::Report(const TString& message) {
    LogLine(message);
}

TFailure* GetFailureReporter() {
    return gFailure;
}

// Only the pointer is kept, so a custom reporter must be uninstalled before it is destroyed.
void SetFailureReporter(TFailure* reporter) {
    gFailure = reporter != nullptr ? reporter : &gBuiltInFailure;
}

// The result points into the given path and lives no longer than it.
const char* SourceFileName(const char* path) {
    if (path == nullptr) return "";
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

} // namespace ZB50
