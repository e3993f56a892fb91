#pragma once

// The reporter of errors that particle expressions find while they run. One
// process-wide reporter serves every particle system; tests and tools may
// install their own.

#include "engine/platform/tstring.h"

#include <cstdint>

namespace ZB50 {

class TFailure {
public:
    virtual ~TFailure() = default;
    // Logs "<file>(<line>): <message>".
    virtual void Report(const TString& message, std::int32_t line, const char* file);
    // Logs the message as it is.
    virtual void Report(const TString& message);
};

// The installed reporter; never null.
TFailure* GetFailureReporter();
// Installs a reporter; null puts the built-in one back. The caller keeps ownership.
void SetFailureReporter(TFailure* reporter);

// The file part of a path, so reports name a source file without the build's folders.
const char* SourceFileName(const char* path);

} // namespace ZB50
