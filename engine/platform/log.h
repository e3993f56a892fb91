#pragma once

// The engine's one text log, "logfile.txt" in the user data folder. Every
// failure report goes through LogLine. Lines are written whole (opened,
// written, flushed and closed each time) and the file wraps between 51200
// and 102400 bytes.

#include "engine/platform/tstring.h"

#include <cstddef>
#include <cstdint>
#include <functional>

namespace ZB50 {

// A folder for "logfile.txt" (created one level deep, old log deleted), null
// for no log, or "__MEMORYMAX__=<n>" to record the memory limit.
void SetLogDirectory(const char* folder);
TString GetLogFilePath();
int GetRecordedMemoryLimit();

// The most of a message a log line keeps: a long traceback fits, and one
// line never fills the log's wrapping part alone.
constexpr size_t kMostLogMessageBytes = 8192;

// Appends "<ctime>: <message>\n"; the message is written as it is, up to
// kMostLogMessageBytes: a longer one is cut there (CutForLog). Observers
// see the line as written. False when no log file took the line whole (none
// set, or one that cannot be opened or written: a read-only folder, a full
// disk).
bool LogLine(const TString& message);
// LogLine, and the message on standard error when no log file took it: for
// failures the player must hear of even then.
void LogLineOrStderr(const TString& message);

// The text, or about `most` bytes of it: its first three quarters and last
// quarter of that, never half a character, around "... [cut: <n> bytes] ...".
// Copies no more than it keeps, so a message of any length makes a line
// cheaply.
TString CutForLog(const char* text, size_t bytes, size_t most = kMostLogMessageBytes);

// Sees every message given to LogLine (cut as it is written), with or
// without a log file, on the logging thread and under the log's lock: an
// observer must not log itself.
// Tests read the log through one; a program may mirror it elsewhere.
using TLogObserver = std::function<void(const TString& message)>;
// Answers a handle for RemoveLogObserver; once that returns, the observer is
// never called again.
int AddLogObserver(TLogObserver observer);
void RemoveLogObserver(int handle);

// Result codes of the graphics device and the audio stand-in, as 32 bits.
using TDxResult = uint32_t;

// "<name>: <description>" of a graphics device or audio result code; an
// unknown code gets a text that shows its number. Valid until the calling
// thread's next call.
const char* GetDxErrorText(TDxResult code);

// "DX Error: <text> (0x<code>), File <file>, Line <line>".
TString FormatDxError(const char* text, TDxResult code, const char* file, int line);

} // namespace ZB50
