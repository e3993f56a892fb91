#pragma once

// The engine's one text log, "logfile.txt" in the user data folder. Every
// failure report goes through LogLine. Lines are written whole (opened,
// written, flushed and closed each time) and the file wraps between 51200
// and 102400 bytes.

#include "engine/platform/tstring.h"

namespace ZB50 {

// A folder for "logfile.txt" (created one level deep, old log deleted), null
// for no log, or "__MEMORYMAX__=<n>" to record the memory limit.
void SetLogDirectory(const char* folder);
TString GetLogFilePath();
int GetRecordedMemoryLimit();

// Appends "<ctime>: <message>\n"; the message is written as it is.
void LogLine(const TString& message);

} // namespace ZB50
