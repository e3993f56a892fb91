#pragma once

// What the metrics collector keeps and writes: the latest value of every
// state key, the play-time timers, the installation's total play time
// ("/time.dat": 4 bytes, milliseconds, little-endian) and the metrics file,
// to which records are only ever appended, one line each:
//
//   name,dd.mm.yyyy,hh:mm:ss,total play seconds,field,field...\r\n
//
// A field is written bare when it starts with a digit and holds nothing that
// would end or split it; otherwise in double quotes, with inner quotes
// doubled. Both files live in the user data folder and are reached through
// the engine's file layer; until that folder is known, nothing is written.
// The metrics file stays open from its first record until the collector goes
// or the path changes, and each record is flushed as it is written: a record
// is on disk for the uploader and for a crash the moment it is appended.
// Records reach the file at its name: one deleted or moved meanwhile is made
// again there, and a symbolic link or anything but a regular file in its
// place is refused (one log line until it is gone), never written through.
//
// Times are engine milliseconds (GetEngineTimer) and the local calendar time
// (GetLocalTime), so tests step both by hand.

#include "engine/platform/tstring.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ZB50 {

class TFile;

constexpr char kDefaultMetricsFileName[] = "/metrics.txt";
constexpr char kPlayTimeFileName[] = "/time.dat";
constexpr int kPlayTimeFileBytes = 4;
constexpr uint32_t kMillisecondsPerSecond = 1000;
constexpr uint32_t kMillisecondsPerMinute = 60000;
constexpr char kErrorRecordName[] = "TGlimmerHandlerError";
constexpr char kSpecFieldsRecordName[] = "ComputerSpecFields";
constexpr char kSpecsRecordName[] = "ComputerSpecs";

class MetricsFile {
public:
    // The start of this run's play time is the engine time now.
    MetricsFile();
    ~MetricsFile();
    MetricsFile(const MetricsFile&) = delete;
    MetricsFile& operator=(const MetricsFile&) = delete;

    // --- Latest state values
    void SetValue(const TString& key, const TString& value);
    // Empty when the key was never seen.
    TString GetValue(const TString& key) const;

    // --- Timers: stopped ones hold their accumulated time, running ones
    // count on from when they were last started.
    void StartTimer(const TString& name);
    void StopTimer(const TString& name);
    void RestartTimer(const TString& name);
    // Stops the timer at the given time.
    void SetTimerTime(const TString& name, int32_t milliseconds);
    // Creates the timer, stopped at 0, unless it exists.
    void TouchTimer(const TString& name);
    bool HasTimer(const TString& name) const;
    // Milliseconds up to now; 0 for a timer that does not exist.
    int32_t GetTimerTime(const TString& name) const;

    // --- Play time
    uint32_t GetPlayTimeThisRun() const;
    // The stored play time of earlier runs plus this run's.
    uint32_t GetTotalPlayTime() const;
    uint32_t GetStoredPlayTime() const { return mStoredPlayTime; }
    // Reads "/time.dat"; a missing or short file leaves the stored time alone.
    void ReadStoredPlayTime();
    void WriteTotalPlayTime();

    // --- Output
    void SetOutputFolder(const TString& folder);
    const TString& GetOutputFolder() const { return mOutputFolder; }
    // A name without a leading "/" gets one. False (with a log line, nothing
    // changed) for a name that would leave the folder: "..", a separator
    // after the leading "/", or no name at all.
    bool SetOutputFileName(const TString& name);
    const TString& GetOutputFileName() const { return mOutputFileName; }
    // The file layer's names of the two files; empty while the folder is not known.
    TString GetOutputPath() const;
    TString GetPlayTimePath() const;

    // The date, time and total play time in seconds at this moment.
    TString FormatHeader() const;
    // One field as the record line holds it.
    static TString FormatField(const TString& text);
    // Appends one record line; dropped when the file cannot be opened (the
    // next record tries again).
    void AppendRecord(const TString& name, const std::vector<TString>& fields);
    // Has the platform gather the hardware report ("getspecs") and
    // appends their names and values as two records.
    void WriteComputerSpecs();

private:
    struct TTimer {
        // Stopped: the accumulated time. Running: the accumulated time less
        // the engine time at the last start, modulo 2^32.
        uint32_t value = 0;
        // Kept apart from the value: the engine clock starts near 0 here, so
        // the sign cannot tell a running timer from a stopped one.
        bool running = false;
    };

    std::map<TString, TString> mValues;
    std::map<TString, TTimer> mTimers;
    uint32_t mStartTime = 0;
    uint32_t mStoredPlayTime = 0;
    TString mOutputFolder;
    TString mOutputFileName = kDefaultMetricsFileName;
    // The metrics file as last opened, and the path it was opened by.
    std::unique_ptr<TFile> mOutput;
    std::string mOutputOpenPath;
    // The file's place was refused and said so: no line again until it opens.
    bool mOutputRefusalLogged = false;
};

} // namespace ZB50
