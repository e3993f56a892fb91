#pragma once

// The usage-metrics collector: a game-state handler that turns the game's
// state traffic into records of the metrics file. The game defines, once at
// start-up, blocks of values by commands sent as state keys:
//
//   begin-status / begin-session / begin-elapsed(<minutes>)   value: the name
//   add-state <key>, add-timer <timer>, add-value <text>      fill the block
//   end-<anything>                                            closes it
//
// A status block is written when it closes, session blocks when the hub is
// torn down, an elapsed block once the installation's total play time
// reaches its minutes (skipped when earlier runs already passed them). Every
// other key updates its latest value and its timer of the same name: any
// value but "0" starts it, "0" stops it, "restart..." starts it from zero.
// "elapsed-time?<timer>" reads (and sets) a timer in milliseconds.
//
// The record writer is the concrete collector's.

#include "engine/platform/tstring.h"
#include "engine/telemetry/gamestate.h"
#include "engine/telemetry/metricsfile.h"
#include "engine/telemetry/statusblock.h"

#include <cstdint>
#include <map>
#include <memory>

namespace ZB50 {

constexpr char kBeginStatus[] = "begin-status";
constexpr char kBeginSession[] = "begin-session";
constexpr char kBeginElapsed[] = "begin-elapsed";
// The minutes of "begin-elapsed(" start at this character.
constexpr int32_t kElapsedMinutesIndex = 14;
constexpr char kEndPrefix[] = "end-";
constexpr char kAddState[] = "add-state";
constexpr char kAddTimer[] = "add-timer";
constexpr char kAddValue[] = "add-value";
constexpr char kElapsedTimePrefix[] = "elapsed-time";
// A timer's name follows the prefix and one separator character.
constexpr int32_t kElapsedTimeNameIndex = 13;
constexpr char kIncorrectTimeMessage[] = "Incorrect time value in: ";

class TMetricsGameStateHandler : public TGameStateHandler {
public:
    TMetricsGameStateHandler();
    ~TMetricsGameStateHandler() override;
    TMetricsGameStateHandler(const TMetricsGameStateHandler&) = delete;
    TMetricsGameStateHandler& operator=(const TMetricsGameStateHandler&) = delete;

    // Consumes block commands and everything sent while a block is open.
    bool OnSetState(const char* key, const char* value) override;
    // "elapsed-time?<timer>": the timer's milliseconds as "%12d" (the text
    // lives until the next such call on this handler); other keys unchanged.
    const char* OnGetState(const char* key, const char* value) override;
    bool QueryRestartMode() override;
    bool QueryJumpToMenu() override;
    bool QueryMuteGame() override;
    bool IsPaused() override;
    // Writes every session block, in name order.
    void Disable() override;

    virtual void WriteRecord(const TStatusBlock& block, MetricsFile& file) = 0;

    // Writes the elapsed blocks that have fallen due, fewest minutes first.
    void UpdateTimers();
    MetricsFile& GetMetricsFile() { return mFile; }
    bool IsOutputReady() const { return mOutputReady; }

protected:
    void ReportError(const TString& message);

private:
    enum class TBlockState { kNone, kSession, kStatus, kElapsed, kSkippedElapsed };

    bool BeginBlock(const TString& key, const TString& value);
    void BeginElapsed(const TString& key, const TString& value);
    void FillBlock(const TString& key, const TString& value);
    void CloseBlock();
    void HandleStateKey(const TString& key, const TString& value);
    void ApplyTimerRule(const TString& key, const TString& value);

    MetricsFile mFile;
    TBlockState mState = TBlockState::kNone;
    bool mOutputReady = false;
    // The block the "add-" commands fill; null for a refused elapsed block.
    TStatusBlock* mOpenBlock = nullptr;
    std::unique_ptr<TStatusBlock> mStatusBlock;
    std::map<TString, std::unique_ptr<TStatusBlock>> mSessionBlocks;
    std::map<int32_t, std::unique_ptr<TStatusBlock>> mElapsedBlocks;
    // Takes a skipped elapsed block's place; never written.
    TStatusBlock mSkipBlock;
    TString mElapsedAnswer;
};

} // namespace ZB50
